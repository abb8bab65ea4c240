#pragma once

#include <cmath>

namespace korvane
{
inline constexpr double pi = 3.141592653589793;
inline constexpr double deuxPi = 2.0 * pi;

// One-pole smoothing coefficient for a time constant of t seconds at f Hz.
inline double coefTemps (double t, double f) noexcept { return 1.0 - std::exp (-1.0 / (t * f)); }
} // namespace korvane
