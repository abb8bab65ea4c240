/*
 * Checks the numerical building blocks of a half-band filter: the Bessel function against
 * reference values, then complete designs of three lengths. A design comes as two branches, the
 * even and the odd taps, which are examined separately and then interleaved again to measure the
 * gain of the whole filter.
 */
#include "dsp/DemiBande.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

TEST (DemiBande, Bessel)
{
    EXPECT_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520084, 1e-15);
    EXPECT_NEAR (besselI0 (7.0), 168.59390851028968, 1e-10);
    EXPECT_NEAR (besselI0 (10.0), 2815.716628466254, 1e-8);
    EXPECT_EQ (besselI0 (-3.0), besselI0 (3.0));
}

TEST (DemiBande, Conceptions)
{
    // k follows from the length: the centre tap of 139 is number 69 = 2 × 34 + 1, so it is entry
    // 34 of the odd branch. Likewise 15 gives 7 and 9 gives 4.
    const struct { int longueur, pairs, k; } cas[] = { { 139, 70, 34 }, { 31, 16, 7 }, { 19, 10, 4 } };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.longueur);
        const auto f = concevoirDemiBande (c.longueur, 10.0);
        EXPECT_EQ (f.longueur, c.longueur);
        ASSERT_EQ ((int) f.pairs.size(), c.pairs);
        ASSERT_EQ ((int) f.impairs.size(), c.longueur / 2);

        EXPECT_NEAR (std::accumulate (f.pairs.begin(), f.pairs.end(), 0.0), 0.5, 1e-15);
        for (size_t j = 0; j < f.pairs.size(); ++j)
        {
            EXPECT_DOUBLE_EQ (f.pairs[j], f.pairs[f.pairs.size() - 1 - j]);
            EXPECT_NE (f.pairs[j], 0.0);
        }
        // The centre tap sits K steps into the second branch; the rest of it is zero.
        for (int j = 0; j < (int) f.impairs.size(); ++j)
            EXPECT_EQ (f.impairs[(size_t) j], j == c.k ? 0.5 : 0.0);

        // Half-band: unity at DC, one half at a quarter of the rate, and a deep stop band.
        const auto gain = [&] (double w)
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < c.longueur; ++i)
            {
                // Tap i is entry i / 2 of the branch matching its parity.
                const double h = i % 2 == 0 ? f.pairs[(size_t) i / 2] : f.impairs[(size_t) i / 2];
                re += h * std::cos (w * i);
                im -= h * std::sin (w * i);
            }
            return std::hypot (re, im);
        };
        EXPECT_NEAR (gain (0.0), 1.0, 1e-14);
        EXPECT_NEAR (gain (M_PI / 2.0), 0.5, 1e-12);
        EXPECT_LT (gain (0.9 * M_PI), 1e-4);
    }
}
