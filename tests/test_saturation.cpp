#include "dsp/Saturation.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (Saturation, Courbe)
{
    constexpr double T = 0.891250938;
    EXPECT_NEAR (std::pow (10.0, -1.0 / 20.0), T, 1e-9);

    EXPECT_NEAR (saturer (0.1, 0.0), 0.1, 0.1 * 1e-4);
    EXPECT_LT (saturer (10.0, 0.0), T);
    EXPECT_GT (saturer (10.0, 0.0), T * 0.9999);
    EXPECT_DOUBLE_EQ (saturer (0.5, 1.0), T * std::tanh (0.5 / T));
    EXPECT_DOUBLE_EQ (saturer (0.5, 0.25), saturer (0.5, 0.0) + (T * std::tanh (0.5 / T) - saturer (0.5, 0.0)) * 0.25);
    EXPECT_EQ (saturer (0.0, 0.7), 0.0);

    // Odd, increasing (until double precision reaches the ceiling) and bounded by it, for any drive.
    for (double drive : { 0.0, 0.3, 1.0 })
    {
        double precedent = -1.0;
        for (double u = 0.0; u < 50.0; u += 0.01)
        {
            const double v = saturer (u, drive);
            EXPECT_EQ (saturer (-u, drive), -v);
            if (u < 3.0)
                EXPECT_GT (v, precedent);
            else
                EXPECT_GE (v, precedent);
            EXPECT_LE (v, T);
            precedent = v;
        }
    }
    EXPECT_LE (saturer (1e300, 0.0), T);
}

TEST (Saturation, LimiteurDoux)
{
    EXPECT_EQ (limiterDoux (0.9), 0.9);
    EXPECT_EQ (limiterDoux (-0.5), -0.5);
    EXPECT_NEAR (limiterDoux (0.95), 0.9 + 0.1 * std::tanh (0.5), 1e-12);
    EXPECT_NEAR (limiterDoux (0.95), 0.946, 5e-4);
    EXPECT_LE (limiterDoux (100.0), 1.0);
    EXPECT_GT (limiterDoux (100.0), 0.9999);
    EXPECT_EQ (limiterDoux (-100.0), -limiterDoux (100.0));
    EXPECT_LE (limiterDoux (1e300), 1.0);
    // Slope 1 on both sides of the knee: no kink.
    EXPECT_NEAR ((limiterDoux (0.9 + 1e-7) - limiterDoux (0.9)) / 1e-7, 1.0, 1e-5);
}
