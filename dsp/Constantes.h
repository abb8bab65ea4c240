#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace korvane
{
inline constexpr double pi = 3.141592653589793;
inline constexpr double deuxPi = 2.0 * pi;

// One-pole smoothing coefficient for a time constant of t seconds at f Hz.
inline double coefTemps (double t, double f) noexcept { return 1.0 - std::exp (-1.0 / (t * f)); }

// 2^l for |l| < 1000, within an ulp or two: l = k + r with |r| ≤ 1/2, e^(r·ln 2)
// by its Taylor series to the 13th power, then 2^k put in the exponent.
inline double exp2Serie (double l) noexcept
{
    constexpr double magique = 6755399441055744.0;   // 1.5·2^52: adding it rounds to an integer
    const double t = l + magique;
    const double k = t - magique;
    const double y = (l - k) * 0.6931471805599453;
    double p = 1.0 / 6227020800.0;
    for (double f : { 479001600.0, 39916800.0, 3628800.0, 362880.0, 40320.0, 5040.0, 720.0, 120.0, 24.0, 6.0, 2.0, 1.0, 1.0 })
        p = p * y + 1.0 / f;
    int64_t bits, bitsMagique;
    std::memcpy (&bits, &t, sizeof (bits));
    std::memcpy (&bitsMagique, &magique, sizeof (bitsMagique));
    const int64_t e = (bits - bitsMagique + 1023) << 52;
    double deuxK;
    std::memcpy (&deuxK, &e, sizeof (deuxK));
    return p * deuxK;
}
} // namespace korvane
