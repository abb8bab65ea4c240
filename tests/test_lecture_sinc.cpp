#include "dsp/LectureSinc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

const tableSinc& table()
{
    static const auto t = []
    {
        auto p = std::make_unique<tableSinc>();
        remplirTableSinc (*p);
        return p;
    }();
    return *t;
}
} // namespace

TEST (LectureSinc, Table)
{
    const auto& t = table();
    for (const auto& ligne : t)
        EXPECT_NEAR (std::accumulate (ligne.begin(), ligne.end(), 0.0), 1.0, 1e-14);
    for (int j = 0; j < 16; ++j)
    {
        EXPECT_NEAR (t[0][(size_t) j], j == 8 ? 1.0 : 0.0, 1e-15);
        EXPECT_NEAR (t[256][(size_t) j], j == 7 ? 1.0 : 0.0, 1e-15);
    }
    // Half a sample: the kernel is symmetric about 7.5.
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR (t[128][(size_t) j], t[128][(size_t) (15 - j)], 1e-15);
}

TEST (LectureSinc, RetardEntierExact)
{
    std::vector<float> ligne (64);
    for (size_t i = 0; i < ligne.size(); ++i)
        ligne[i] = std::sin ((float) i * 1.7f) * 0.8f;

    for (int p : { 0, 5, 40, 63 })
        for (int d : { 9, 10, 33, 50 })
            EXPECT_EQ (lireLigne (ligne.data(), 63, p, table(), d), (double) ligne[(size_t) ((p - d) & 63)]) << p << " " << d;
}

TEST (LectureSinc, LigneConstante)
{
    std::vector<float> ligne (128, 0.3f);
    for (double d : { 9.5, 20.5, 31.25, 100.999 })
        for (int p : { 0, 3, 120 })   // p = 0 and 3 read across the end of the ring
            EXPECT_NEAR (lireLigne (ligne.data(), 127, p, table(), d), 0.3f, 1e-9) << d;
}

TEST (LectureSinc, SinusInterpole)
{
    // A sine read between samples lands on the sine itself, to about −80 dB
    // (kernel ripple and the interpolation between 257 phases).
    const int taille = 1024;
    const double w = 2.0 * pi * 1000.0 / 48000.0;
    std::vector<float> ligne (taille);
    const int p = 500;
    for (int i = 0; i < taille; ++i)
        ligne[(size_t) i] = (float) std::sin (w * (i - p));

    for (double d : { 9.1, 20.25, 47.5, 100.875, 300.0625 })
        EXPECT_NEAR (lireLigne (ligne.data(), taille - 1, p, table(), d), std::sin (-w * d), 1e-4) << d;
}

TEST (LectureSinc, BouclageIdentiqueAuContigu)
{
    const int taille = 256;
    std::vector<float> ligne (taille);
    for (int i = 0; i < taille; ++i)
        ligne[(size_t) i] = std::cos ((float) i * 0.21f);

    // The same samples, rotated so the kernel falls across the end of the ring.
    std::vector<float> tourne (taille);
    const int decalage = 200;
    for (int i = 0; i < taille; ++i)
        tourne[(size_t) ((i + decalage) & (taille - 1))] = ligne[(size_t) i];

    for (double d : { 12.3, 40.7 })
        EXPECT_NEAR (lireLigne (tourne.data(), taille - 1, (100 + decalage) & (taille - 1), table(), d),
                     lireLigne (ligne.data(), taille - 1, 100, table(), d), 1e-15);
}
