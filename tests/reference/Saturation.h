#pragma once

#include <cmath>

namespace korvane::reference
{

namespace korvane
{
// Saturation ceiling: −1 dB. The feedback loop never exceeds it by much.
inline constexpr double plafondSaturation = 0.891250938;
inline constexpr double genouLimiteur = 0.9;
inline constexpr double largeurLimiteur = 0.09999999999999998; // 1 − 0.9 in double
} // namespace korvane

// Tape-style curve: nearly linear below the ceiling, approaching ±T; `drive`
// (0…1) blends towards T·tanh(u/T).
inline double saturer (double u, double drive) noexcept
{
    constexpr double T = korvane::plafondSaturation;
    const double c = u / T;
    const double c2 = c * c;
    double v = u / std::sqrt (std::sqrt (1.0 + c2 * c2));

    if (drive > 0.0)
        v += (T * std::tanh (c) - v) * drive;

    return v;
}

// Soft output limiter: transparent up to 0.9, never above 1 in magnitude.
inline double limiterDoux (double x) noexcept
{
    const double a = std::abs (x);
    if (a <= korvane::genouLimiteur)
        return x;
    const double y = korvane::genouLimiteur + korvane::largeurLimiteur * std::tanh ((a - korvane::genouLimiteur) / korvane::largeurLimiteur);
    return x < 0.0 ? -y : y;
}

} // namespace korvane::reference
