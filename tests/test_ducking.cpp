#include "dsp/Ducking.h"

#include <gtest/gtest.h>

#include <cmath>

using korvane::Ducking;

namespace
{
constexpr double frequence = 48000.0;

double decibels (double amplitude) { return 20.0 * std::log10 (amplitude); }
double amplitude (double db) { return std::pow (10.0, db / 20.0); }

// Feeds `secondes` of a constant level in blocks of 512; the last gain.
double nourrir (Ducking& d, double niveau, double profondeur, double secondes)
{
    double gain = 1.0;
    const int n = (int) (secondes * frequence);
    for (int i = 0; i < n; ++i)
    {
        if (i % 512 == 0)
            d.debutBloc();
        gain = d.traiter (niveau, profondeur);
    }
    return gain;
}
} // namespace

TEST (Ducking, ReductionSelonNiveauEtProfondeur)
{
    // None at −54 dBFS, all 24 dB × depth from −36 dBFS, linear in dB between.
    const struct { double niveauDb, profondeur, reductionDb; } cas[] = {
        { -6.0, 1.0, 24.0 }, { -36.0, 1.0, 24.0 }, { -45.0, 1.0, 12.0 }, { -50.0, 1.0, 16.0 / 3.0 },
        { -45.0, 0.5, 6.0 }, { -12.0, 0.25, 6.0 }, { -60.0, 1.0, 0.0 },
    };
    for (const auto& c : cas)
    {
        Ducking d;
        d.preparer (frequence);
        const double gain = nourrir (d, amplitude (c.niveauDb), c.profondeur, 2.0);
        EXPECT_NEAR (d.reductionDb(), c.reductionDb, 1e-3) << c.niveauDb << " dBFS at " << c.profondeur;
        EXPECT_NEAR (decibels (gain), -c.reductionDb, 1e-3);
    }
}

TEST (Ducking, MonteeEnQuinzeMillisecondesDescenteEnCent)
{
    Ducking d;
    d.preparer (frequence);
    // The envelope follows in 1 ms; the reduction takes 15 ms per e-fold: at
    // 15 ms it has covered about 1 − 1/e of its way, less the follower's lag.
    nourrir (d, 0.5, 1.0, 0.015);
    EXPECT_NEAR (d.reductionDb(), 24.0 * (1.0 - std::exp (-1.0)), 0.6);

    nourrir (d, 0.5, 1.0, 1.0);
    // Silence: the follower falls 50 ms per e-fold, below −54 dBFS within
    // 0.3 s; from then on the reduction falls by e every 100 ms.
    nourrir (d, 0.0, 1.0, 0.4);
    const double avant = d.reductionDb();
    EXPECT_GT (avant, 1.0);
    nourrir (d, 0.0, 1.0, 0.1);
    EXPECT_NEAR (d.reductionDb() / avant, std::exp (-1.0), 1e-6);
    nourrir (d, 0.0, 1.0, 4.0);
    EXPECT_EQ (d.reductionDb(), 0.0);
    EXPECT_TRUE (d.auRepos());
}

TEST (Ducking, LeGainPasAPasResteExact)
{
    // Within a block the gain is stepped by a series, not recomputed: over a
    // whole block of a rising then falling reduction it must match 10^(−r ÷ 20).
    Ducking d;
    d.preparer (frequence);
    double pire = 0.0;
    for (int bloc = 0; bloc < 100; ++bloc)
    {
        d.debutBloc();
        for (int i = 0; i < 1024; ++i)
        {
            const double niveau = bloc < 40 ? 0.3 * (1.0 + std::sin (i * 0.01)) : 0.0;
            const double gain = d.traiter (niveau, 0.8);
            pire = std::max (pire, std::abs (gain / amplitude (-d.reductionDb()) - 1.0));
        }
    }
    EXPECT_LT (pire, 1e-9);
}

TEST (Ducking, SansProfondeurNiReductionRienNeBouge)
{
    Ducking d;
    d.preparer (frequence);
    d.debutBloc();
    EXPECT_EQ (d.traiter (1.0, 0.0), 1.0);
    EXPECT_TRUE (d.auRepos());

    // Depth returning after loud input starts from an empty follower: one
    // sample cannot reach full reduction.
    d.traiter (1.0, 1.0);
    EXPECT_LT (d.reductionDb(), 0.1);

    // Silence after release is the same whether or not the gain is wanted.
    Ducking a, b;
    a.preparer (frequence);
    b.preparer (frequence);
    nourrir (a, 0.5, 1.0, 0.5);
    nourrir (b, 0.5, 1.0, 0.5);
    for (int i = 0; i < 48000; ++i)
    {
        a.traiter (0.0, 1.0);
        b.traiterSilence (1.0);
    }
    EXPECT_EQ (a.reductionDb(), b.reductionDb());
}
