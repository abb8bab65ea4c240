#include "dsp/Constantes.h"
#include "dsp/FiltreSvf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// Steady-state amplitude of a sine at f after a filter chain, over whole periods.
template <typename Filtre>
double gainMesure (double f, double fs, Filtre&& filtre)
{
    const int attente = (int) (fs * 0.5);
    const int mesure = (int) std::lround (fs / f * std::ceil (f * 0.2));
    double e = 0.0, s = 0.0;
    for (int n = 0; n < attente + mesure; ++n)
    {
        const double x = std::sin (2.0 * pi * f * n / fs);
        const double y = filtre (x);
        if (n >= attente)
        {
            e += x * x;
            s += y * y;
        }
    }
    return std::sqrt (s / e);
}
} // namespace

TEST (FiltreSvf, MoinsTroisDecibelsALaCoupure)
{
    const double fs = 48000.0;
    for (double fc : { 100.0, 1000.0, 8000.0 })
    {
        FiltreSvf bas, haut;
        const auto c = coefficientsSvf (std::tan (pi * fc / fs));
        EXPECT_NEAR (gainMesure (fc, fs, [&] (double x) { return passeBas (bas, c, x); }), std::sqrt (0.5), 2e-3) << fc;
        EXPECT_NEAR (gainMesure (fc, fs, [&] (double x) { return passeHaut (haut, c, x); }), std::sqrt (0.5), 2e-3) << fc;
    }
}

TEST (FiltreSvf, PentesDeButterworth)
{
    const double fs = 48000.0;
    const auto c = coefficientsSvf (std::tan (pi * 1000.0 / fs));
    FiltreSvf a, b, d, e;
    // Two octaves into the stop band, a 2nd-order Butterworth is down about 24 dB.
    EXPECT_NEAR (gainMesure (4000.0, fs, [&] (double x) { return passeBas (a, c, x); }), 0.0588, 0.01);
    EXPECT_NEAR (gainMesure (250.0, fs, [&] (double x) { return passeHaut (b, c, x); }), 0.0624, 0.01);
    EXPECT_NEAR (gainMesure (50.0, fs, [&] (double x) { return passeBas (d, c, x); }), 1.0, 1e-3);
    EXPECT_NEAR (gainMesure (12000.0, fs, [&] (double x) { return passeHaut (e, c, x); }), 1.0, 1e-3);
}

TEST (FiltreSvf, PasseBasOuvertLaissePasser)
{
    const auto c = coefficientsSvf (std::numeric_limits<double>::infinity());
    FiltreSvf f;
    for (double x : { 0.3, -0.7, 1e-3, 0.0, 0.99 })
        EXPECT_NEAR (passeBas (f, c, x), x, 1e-15);
}

// Wide open, the filter follows its input: no component at Nyquist stays behind
// after the sound (it would never decay, and would burst out when the cut-off
// comes down).
TEST (FiltreSvf, PasseBasOuvertNeGardeRienApresLeSon)
{
    const auto ouvert = coefficientsSvf (std::numeric_limits<double>::infinity());
    FiltreSvf f;
    for (double x : { 0.0, 1.0, 1.0, -0.5, 0.25 })
        passeBas (f, ouvert, x);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (passeBas (f, ouvert, 0.0), 0.0);
    EXPECT_EQ (f.ic1eq, 0.0);
    EXPECT_EQ (f.ic2eq, 0.0);

    // Closing it then starts from the input's level, without a burst.
    passeBas (f, ouvert, 0.5);
    const auto ferme = coefficientsSvf (std::tan (pi * 8000.0 / 48000.0));
    double plusGrand = 0.0;
    for (int n = 0; n < 64; ++n)
        plusGrand = std::max (plusGrand, std::abs (passeBas (f, ferme, 0.5)));
    EXPECT_LE (plusGrand, 0.5 + 1e-9);
}

TEST (FiltreSvf, EtatsMinusculesRemisAZero)
{
    const auto c = coefficientsSvf (std::tan (pi * 150.0 / 48000.0));
    FiltreSvf f;
    passeHaut (f, c, 1.0);
    for (int n = 0; n < 200000 && (f.ic1eq != 0.0 || f.ic2eq != 0.0); ++n)
        passeHaut (f, c, 0.0);
    EXPECT_EQ (f.ic1eq, 0.0);
    EXPECT_EQ (f.ic2eq, 0.0);
}

TEST (FiltreSvf, CoupeHautSOuvreVersVingtKilohertz)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const double lim = std::min (0.45 * fs, 16000.0);
        const double auLim = coefCoupeHaut (lim, fs);
        EXPECT_DOUBLE_EQ (auLim, std::tan (pi * lim / fs)) << fs;
        // Continuous at lim, then growing without bound.
        EXPECT_NEAR (coefCoupeHaut (lim * 1.0001, fs), auLim, auLim * 1e-3) << fs;
        double precedent = auLim;
        for (double f = lim + 250.0; f < 20000.0; f += 250.0)
        {
            const double g = coefCoupeHaut (f, fs);
            EXPECT_GT (g, precedent) << f;
            precedent = g;
        }
        EXPECT_GT (coefCoupeHaut (19999.9, fs), 1e6 * auLim);
        EXPECT_TRUE (std::isinf (coefCoupeHaut (20000.0, fs)));
        EXPECT_TRUE (std::isinf (coefCoupeHaut (25000.0, fs)));
    }

    // Below lim: the plain bilinear mapping, cut-offs clamped to 1 Hz.
    EXPECT_DOUBLE_EQ (coefCoupeHaut (8000.0, 48000.0), std::tan (pi * 8000.0 / 48000.0));
    EXPECT_DOUBLE_EQ (coefCoupeHaut (0.0, 48000.0), std::tan (pi / 48000.0));
    // At 32 kHz lim is 0.45 fs = 14.4 kHz.
    EXPECT_DOUBLE_EQ (coefCoupeHaut (14400.0, 32000.0), std::tan (pi * 0.45));
    EXPECT_DOUBLE_EQ (coefCoupeBas (5000.0, 8000.0), std::tan (pi * 0.45));
}

TEST (FiltreSvf, ReponseDesFiltres)
{
    const double fs = 48000.0;
    // High cut off: the low-pass factor is exactly 1.
    EXPECT_DOUBLE_EQ (reponseFiltres (150.0, 150.0, 20000.0, fs), std::sqrt (0.5));
    const double x = std::tan (pi * 1000.0 / fs), gB = std::tan (pi * 150.0 / fs);
    const double s = x / gB;
    EXPECT_DOUBLE_EQ (reponseFiltres (1000.0, 150.0, 20000.0, fs), s * s / std::sqrt (1.0 + s * s * s * s));

    // It describes what the two filters in series actually do.
    for (double f : { 60.0, 150.0, 700.0, 3000.0, 8000.0, 15000.0 })
    {
        FiltreSvf h, b;
        const auto ch = coefficientsSvf (coefCoupeBas (150.0, fs));
        const auto cb = coefficientsSvf (coefCoupeHaut (5000.0, fs));
        const double mesure = gainMesure (f, fs, [&] (double v) { return passeBas (b, cb, passeHaut (h, ch, v)); });
        EXPECT_NEAR (mesure, reponseFiltres (f, 150.0, 5000.0, fs), 3e-3) << f;
    }
}

// Smoothing designs a run of cut-offs at once without libm's exp2 and tan:
// every design must match the one-at-a-time design, across both filters'
// ranges (1 Hz … 20 kHz and beyond, the opening region of the high cut
// included) and the rates the engine meets.
TEST (FiltreSvf, DesignsParSuiteCommeUnParUn)
{
    for (double fs : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        std::vector<double> l;
        for (double x = -1.0; x <= 15.0; x += 0.0137)
            l.push_back (x);
        for (double hz : { 1.0, 20.0, 2000.0, 9922.5, 16000.0, 17000.0, 19999.0, 20000.0, 21000.0, 0.45 * fs })
            l.push_back (std::log2 (hz));
        const int n = (int) l.size();
        std::vector<CoefficientsSvf> bas ((size_t) n), haut ((size_t) n);
        coefficientsCoupeBasSuite (l.data(), n, fs, bas.data());
        coefficientsCoupeHautSuite (l.data(), n, fs, haut.data());

        const auto proche = [] (double a, double b) { return std::abs (a - b) <= 1e-13 * std::abs (b) + 1e-300; };
        for (int i = 0; i < n; ++i)
        {
            const double f = std::exp2 (l[(size_t) i]);
            const CoefficientsSvf attenduBas = coefficientsSvf (coefCoupeBas (f, fs));
            const CoefficientsSvf attenduHaut = coefficientsSvf (coefCoupeHaut (f, fs));
            for (const auto& [obtenu, attendu, nom] : { std::tuple { bas[(size_t) i], attenduBas, "low cut" },
                                                        std::tuple { haut[(size_t) i], attenduHaut, "high cut" } })
            {
                ASSERT_EQ (obtenu.ouvert, attendu.ouvert) << nom << " " << f << " Hz at " << fs;
                if (attendu.ouvert)
                    continue;
                EXPECT_TRUE (proche (obtenu.g, attendu.g) && proche (obtenu.a1, attendu.a1) && proche (obtenu.a2, attendu.a2)
                             && proche (obtenu.a3, attendu.a3))
                    << nom << " " << f << " Hz at " << fs << ": g " << obtenu.g << " against " << attendu.g;
            }
        }
    }
}

// The series behind the designs and the drive gain: 2^l to an ulp or two,
// across the range they meet and at the points where the rounding of l changes.
TEST (FiltreSvf, PuissanceDeDeuxParSerie)
{
    std::vector<double> l;
    for (double x = -30.0; x <= 30.0; x += 0.0123)
        l.push_back (x);
    for (double x : { 0.0, 0.5, -0.5, 1.5, 4.321928094887362, 14.287712379549449, 7.2, 0.4999999999999999, 1e-300 })
        l.push_back (x);
    double pire = 0.0;
    for (double x : l)
        pire = std::max (pire, std::abs (korvane::exp2Serie (x) - std::exp2 (x)) / std::exp2 (x));
    EXPECT_LT (pire, 5e-16);
}
