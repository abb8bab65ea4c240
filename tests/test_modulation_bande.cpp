#include "dsp/ModulationBande.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using korvane::ModulationBande;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double frequence = 48000.0;

double ecart (const ModulationBande::Phaseurs& a, const ModulationBande::Phaseurs& b)
{
    return std::max ({ std::abs (a.wowC - b.wowC), std::abs (a.wowS - b.wowS), std::abs (a.flGC - b.flGC),
                       std::abs (a.flGS - b.flGS), std::abs (a.flDC - b.flDC), std::abs (a.flDS - b.flDS),
                       std::abs (a.derC - b.derC), std::abs (a.derS - b.derS) });
}
} // namespace

TEST (ModulationBande, FrequencesDesOscillateurs)
{
    // From phase 0: sin(2π f k ÷ rate) for the wow (0.55 Hz) and both flutters (6.1, 7.3 Hz).
    ModulationBande m;
    m.preparer (frequence);
    for (int k = 1; k <= 40000; ++k)
    {
        auto p = m.debutBloc();
        m.avancer (p);
    }
    const auto p = m.debutBloc();
    const double t = 40000.0 / frequence;
    EXPECT_NEAR (p.wowS, std::sin (2.0 * pi * 0.55 * t), 1e-9);
    EXPECT_NEAR (p.wowC, std::cos (2.0 * pi * 0.55 * t), 1e-9);
    EXPECT_NEAR (p.flGS, std::sin (std::fmod (2.0 * pi * 6.1 * t, 2.0 * pi)), 1e-9);
    EXPECT_NEAR (p.flDS, std::sin (std::fmod (2.0 * pi * 7.3 * t, 2.0 * pi)), 1e-9);
}

TEST (ModulationBande, LaRotationSuitLesPhases)
{
    // Rotated sample by sample through a whole block (across drift draws at
    // every rate), the oscillators still match their exact values.
    for (double f : { 44100.0, 48000.0, 96000.0 })
    {
        ModulationBande m;
        m.preparer (f);
        double pire = 0.0;
        for (int bloc = 0; bloc < 400; ++bloc)
        {
            auto p = m.debutBloc();
            for (int i = 0; i < 1024; ++i)
                m.avancer (p);
            pire = std::max (pire, ecart (p, m.debutBloc()));
        }
        EXPECT_LT (pire, 1e-10) << f;
    }
}

TEST (ModulationBande, UnBlocSauteVautSesEchantillons)
{
    // The idle path moves on a whole block at once; it must land where the
    // sample-by-sample path does, drift targets included.
    ModulationBande a, b;
    a.preparer (frequence);
    b.preparer (frequence);
    for (int bloc = 0; bloc < 200; ++bloc)
    {
        const int n = 1 + (bloc * 337) % 1024;
        auto p = a.debutBloc();
        for (int i = 0; i < n; ++i)
            a.avancer (p);
        b.avancerBloc (n);
    }
    EXPECT_LT (ecart (a.debutBloc(), b.debutBloc()), 1e-9);
    double aG, aD, bG, bD;
    a.decalages (a.debutBloc(), 1.0, 10000.0, aG, aD);
    b.decalages (b.debutBloc(), 1.0, 10000.0, bG, bD);
    EXPECT_NEAR (aG, bG, 1e-9);
    EXPECT_NEAR (aD, bD, 1e-9);
}

TEST (ModulationBande, ProfondeurBorneeEtSansSaut)
{
    // Full modulation: 1 ms of depth, offsets within ±2 ms (1.4 + 0.5 + 0.1);
    // a 40-sample period: at most an eighth of it, ±10 samples. The drift
    // glides between targets: from one sample to the next an offset moves by
    // far less than one sample (a missed turn of its phase would jump by ~48).
    const struct { double periode, borne; } cas[] = { { 10000.0, 96.0 }, { 40.0, 10.0 } };
    for (const auto& c : cas)
    {
        ModulationBande m;
        m.preparer (frequence);
        double plusGrand = 0.0, plusGrandPas = 0.0, avantG = 0.0, avantD = 0.0;
        for (int bloc = 0; bloc < 300; ++bloc)
        {
            auto p = m.debutBloc();
            for (int i = 0; i < 512; ++i)
            {
                m.avancer (p);
                double g, d;
                m.decalages (p, 1.0, c.periode, g, d);
                plusGrand = std::max ({ plusGrand, std::abs (g), std::abs (d) });
                if (bloc + i > 0)
                    plusGrandPas = std::max ({ plusGrandPas, std::abs (g - avantG), std::abs (d - avantD) });
                avantG = g;
                avantD = d;
            }
        }
        EXPECT_LE (plusGrand, c.borne) << c.periode;
        EXPECT_GT (plusGrand, 0.5 * c.borne) << c.periode;
        EXPECT_LT (plusGrandPas, 0.02) << c.periode;
    }
}
