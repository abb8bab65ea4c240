#include "dsp/Saturation.h"
#include "dsp/Surechantillonneur.h"
#include "reference/Surechantillonneur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

struct Banc
{
    DemiBandesSurechantillonnage filtres;
    std::unique_ptr<Surechantillonneur> s = std::make_unique<Surechantillonneur>();
    Banc() { s->preparer (filtres); }
};

// Amplitude and phase of the fundamental over whole periods (single-bin DFT).
std::pair<double, double> fondamental (const std::vector<double>& y, int debut, int longueur, double w)
{
    double re = 0.0, im = 0.0;
    for (int n = debut; n < debut + longueur; ++n)
    {
        re += y[(size_t) n] * std::cos (w * n);
        im += y[(size_t) n] * std::sin (w * n);
    }
    return { 2.0 * std::hypot (re, im) / longueur, std::atan2 (-im, re) };
}
} // namespace

TEST (Surechantillonneur, ImpulsionA78Echantillons)
{
    Banc b;
    int pic = -1;
    double maxi = 0.0;
    for (int n = 0; n < 400; ++n)
    {
        const double y = std::abs (b.s->traiter (n == 0 ? 0.001 : 0.0, 0.0, 1.0));
        if (y > maxi)
        {
            maxi = y;
            pic = n;
        }
    }
    EXPECT_EQ (pic, Surechantillonneur::latence);
    EXPECT_EQ (pic, 78);
    EXPECT_NEAR (maxi, 0.001, 0.0002);
}

TEST (Surechantillonneur, SinusLentRetardeDe78)
{
    Banc b;
    const double w = 2.0 * pi * 50.0 / 48000.0;
    std::vector<double> y;
    for (int n = 0; n < 48000; ++n)
        y.push_back (b.s->traiter (0.01 * std::sin (w * n), 0.0, 1.0));

    const auto [amplitude, phase] = fondamental (y, 9600, 38400, w);   // 40 periods
    EXPECT_NEAR (amplitude, 0.01, 1e-6);
    // A sine delayed by D samples has phase −ω·(D) − π/2 against the cosine reference.
    const double retard = -(phase + pi / 2.0) / w;
    EXPECT_NEAR (retard, 78.0, 0.01);
}

TEST (Surechantillonneur, BandePassantePlate)
{
    for (double f : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0 })
    {
        Banc b;
        const double w = 2.0 * pi * f / 48000.0;
        std::vector<double> y;
        for (int n = 0; n < 9600; ++n)
            y.push_back (b.s->traiter (0.01 * std::sin (w * n), 0.0, 1.0));
        const int periodes = (int) std::floor (8000 * f / 48000.0);
        const int longueur = (int) std::lround (periodes * 48000.0 / f);
        const double gainDb = 20.0 * std::log10 (fondamental (y, 9600 - longueur, longueur, w).first / 0.01);
        EXPECT_NEAR (gainDb, 0.0, 0.05) << f << " Hz";
    }
}

// The curve holds ±T at its input; dividing by the drive gain afterwards keeps
// the level, so a loud sine comes out near T ÷ G, never above T.
TEST (Surechantillonneur, PlafondAvecDrive)
{
    constexpr double T = 0.891250938;
    for (double gain : { 1.0, std::pow (10.0, 12.0 / 20.0) })
    {
        Banc b;
        double maxi = 0.0;
        for (int n = 0; n < 48000; ++n)
            maxi = std::max (maxi, std::abs (b.s->traiter (4.0 * std::sin (2.0 * pi * 220.0 * n / 48000.0), 1.0, gain)));
        // The down-sampling filters may ring a little above the curve.
        EXPECT_GT (maxi, 0.95 * T / gain) << gain;
        EXPECT_LT (maxi, 1.05 * T / gain) << gain;
    }
}

TEST (Surechantillonneur, BlocEgalAuCalculScalaire)
{
    for (double drive : { 0.0, 0.4, 1.0 })
        for (double gain : { 1.0, 2.5, 3.98 })
        {
            double u[16] = { 0.0, 0.05, -0.3, 0.8, -1.2, 3.0, -7.5, 1e-12,
                             -1e-9, 0.01, -0.02, 0.2, 17.0, -40.0, 1e6, -0.6 };
            double attendu[16];
            for (int k = 0; k < 16; ++k)
                attendu[k] = saturer (u[k] * gain, drive) / gain;
            saturerBloc (u, 16, drive, gain);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR (u[k], attendu[k], 1e-15 + 1e-14 * std::abs (attendu[k])) << drive << " " << gain << " " << k;
        }
}

// The engine runs both lines in vector lanes: each lane must be the mono chain.
TEST (Surechantillonneur, StereoEgalDeuxLignes)
{
    DemiBandesSurechantillonnage filtres;
    auto stereo = std::make_unique<SurechantillonneurStereo>();
    stereo->preparer (filtres);
    Banc gauche, droite;

    for (double drive : { 0.0, 0.7 })
        for (int n = 0; n < 2000; ++n)
        {
            const double xg = 0.9 * std::sin (n * 0.05), xd = n % 97 == 0 ? 1.5 : 0.0;
            double g = xg, d = xd;
            stereo->traiter (g, d, drive, 2.0);
            ASSERT_NEAR (g, gauche.s->traiter (xg, drive, 2.0), 1e-13) << n;
            ASSERT_NEAR (d, droite.s->traiter (xd, drive, 2.0), 1e-13) << n;
        }
}

TEST (Surechantillonneur, ReinitialiserEfface)
{
    Banc b, neuf;
    for (int n = 0; n < 1000; ++n)
        b.s->traiter (std::sin (n * 0.37), 0.5, 2.0);
    b.s->reinitialiser();
    for (int n = 0; n < 300; ++n)
    {
        const double x = n == 3 ? 0.25 : 0.0;
        ASSERT_EQ (b.s->traiter (x, 0.5, 2.0), neuf.s->traiter (x, 0.5, 2.0)) << n;
    }
}

// Each build of the chain the processor can run, against the plain one-line
// chain as it was before the vector work: same arithmetic to rounding.
TEST (Surechantillonneur, ChaqueJeuEgalAuCalculDeReference)
{
    using korvane::JeuInstructions;
    const auto meilleur = korvane::meilleurJeuInstructions();
    for (auto jeu : { JeuInstructions::simple, JeuInstructions::avx2, JeuInstructions::avx512 })
    {
        if (jeu > meilleur)
            continue;
        korvane::choisirJeuInstructions (jeu);
        for (double drive : { 0.0, 0.6, 1.0 })
        {
            const double gain = std::pow (10.0, 12.0 * drive / 20.0);
            korvane::reference::DemiBandesSurechantillonnage filtresRef;
            auto g = std::make_unique<korvane::reference::Surechantillonneur>(), d = std::make_unique<korvane::reference::Surechantillonneur>();
            g->preparer (filtresRef);
            d->preparer (filtresRef);
            DemiBandesSurechantillonnage filtres;
            auto stereo = std::make_unique<SurechantillonneurStereo>();
            stereo->preparer (filtres);

            double ecart = 0.0;
            for (int n = 0; n < 3000; ++n)
            {
                const double xg = 1.3 * std::sin (n * 0.05) * std::sin (n * 0.0031), xd = n % 97 == 0 ? 2.0 : 0.1 * std::sin (n * 1.9);
                double yg = xg, yd = xd;
                stereo->traiter (yg, yd, drive, gain);
                ecart = std::max ({ ecart, std::abs (yg - g->traiter (xg, drive, gain)), std::abs (yd - d->traiter (xd, drive, gain)) });
            }
            EXPECT_LT (ecart, 1e-13) << "build " << (int) jeu << ", drive " << drive;
        }
    }
    korvane::choisirJeuInstructions (meilleur);
}

// The engine runs the chain a run of samples at a time where its loop allows,
// and a sample at a time elsewhere: runs of any length, switches between the
// two forms and a drive that moves from sample to sample must all give the
// sample-by-sample output, in every build the processor can run.
TEST (Surechantillonneur, ParSuitesEgalEchantillonParEchantillon)
{
    using korvane::JeuInstructions;
    using korvane::Paire;
    const auto meilleur = korvane::meilleurJeuInstructions();
    // Run lengths in turn; 0 stands for one sample through the per-sample form.
    const std::vector<int> longueurs = { 64, 1, 17, 0, 0, 3, 64, 64, 0, 2, 33, 15, 16, 0, 64, 5, 48, 0, 63, 64 };
    for (auto jeu : { JeuInstructions::simple, JeuInstructions::avx2, JeuInstructions::avx512 })
    {
        if (jeu > meilleur)
            continue;
        korvane::choisirJeuInstructions (jeu);
        for (bool driveQuiBouge : { false, true })
        {
            DemiBandesSurechantillonnage filtres;
            auto suites = std::make_unique<SurechantillonneurStereo>(), seul = std::make_unique<SurechantillonneurStereo>();
            suites->preparer (filtres);
            seul->preparer (filtres);

            int n = 0;
            double ecart = 0.0, crete = 0.0;
            for (int tour = 0; tour < 6; ++tour)
                for (int longueur : longueurs)
                {
                    const int m = std::max (longueur, 1);
                    Paire x[SurechantillonneurStereo::runMax];
                    double drive[SurechantillonneurStereo::runMax], gain[SurechantillonneurStereo::runMax];
                    for (int t = 0; t < m; ++t, ++n)
                    {
                        // Loud enough to reach the curve, with a step now and then.
                        x[t] = Paire { 1.4 * std::sin (n * 0.043) + (n % 211 == 0 ? 2.0 : 0.0), 0.7 * std::sin (n * 0.71) * std::cos (n * 0.002) };
                        drive[t] = driveQuiBouge ? 0.5 + 0.5 * std::sin (n * 0.01) : 0.6;
                        gain[t] = std::pow (10.0, 12.0 * drive[t] / 20.0);
                    }
                    Paire attendu[SurechantillonneurStereo::runMax];
                    for (int t = 0; t < m; ++t)
                    {
                        double g = x[t][0], d = x[t][1];
                        seul->traiter (g, d, drive[t], gain[t]);
                        attendu[t] = Paire { g, d };
                    }
                    if (longueur == 0)
                    {
                        double g = x[0][0], d = x[0][1];
                        suites->traiter (g, d, drive[0], gain[0]);
                        x[0] = Paire { g, d };
                    }
                    else
                        suites->traiterRun (x, m, drive, gain);
                    for (int t = 0; t < m; ++t)
                        for (int c = 0; c < 2; ++c)
                        {
                            ecart = std::max (ecart, std::abs (x[t][c] - attendu[t][c]));
                            crete = std::max (crete, std::abs (attendu[t][c]));
                        }
                }
            EXPECT_GT (crete, 0.5) << (int) jeu;
            EXPECT_LT (ecart, 1e-13) << "build " << (int) jeu << (driveQuiBouge ? ", drive moving" : ", drive held");
            // What can still come out of the chain is what idle detection looks at, in either form.
            EXPECT_NEAR (suites->plusGrandeValeur(), seul->plusGrandeValeur(), 0.6 * seul->plusGrandeValeur() + 1e-12);
        }
    }
    korvane::choisirJeuInstructions (meilleur);
}

// Values far beyond what the echo loop lets through (a corrupt host buffer, a
// runaway filter upstream) must still come out finite and bounded by the curve,
// the same in both forms and every build (c⁴ overflows past |u| ≈ 1e77). The
// bound leaves room for the filters' ringing; anything unsaturated is far above it.
TEST (Surechantillonneur, ParSuitesValeursExtremes)
{
    using korvane::JeuInstructions;
    using korvane::Paire;
    const auto meilleur = korvane::meilleurJeuInstructions();
    const double extremes[] = { 0.0, -0.0, 1e-300, 4.9e-324, 1e6, -1e6, 1e77, -3e100, 1e300, -1e300, 0.5, 1e300 };
    for (auto jeu : { JeuInstructions::simple, JeuInstructions::avx2, JeuInstructions::avx512 })
    {
        if (jeu > meilleur)
            continue;
        korvane::choisirJeuInstructions (jeu);
        for (double driveFixe : { 0.0, 1.0 })
        {
            DemiBandesSurechantillonnage filtres;
            auto suites = std::make_unique<SurechantillonneurStereo>(), seul = std::make_unique<SurechantillonneurStereo>();
            suites->preparer (filtres);
            seul->preparer (filtres);
            const double gain = std::pow (10.0, 12.0 * driveFixe / 20.0);
            double drive[SurechantillonneurStereo::runMax], gains[SurechantillonneurStereo::runMax];
            for (int t = 0; t < SurechantillonneurStereo::runMax; ++t)
            {
                drive[t] = driveFixe;
                gains[t] = gain;
            }

            int n = 0;
            for (int longueur : { 12, 64, 5, 64 })
            {
                Paire x[SurechantillonneurStereo::runMax];
                for (int t = 0; t < longueur; ++t, ++n)
                    x[t] = Paire { extremes[n % 12], n % 3 == 0 ? -extremes[(n + 5) % 12] : 0.01 * n };
                Paire attendu[SurechantillonneurStereo::runMax];
                for (int t = 0; t < longueur; ++t)
                {
                    double g = x[t][0], d = x[t][1];
                    seul->traiter (g, d, driveFixe, gain);
                    attendu[t] = Paire { g, d };
                }
                suites->traiterRun (x, longueur, drive, gains);
                for (int t = 0; t < longueur; ++t)
                    for (int c = 0; c < 2; ++c)
                    {
                        ASSERT_TRUE (std::isfinite (x[t][c])) << "build " << (int) jeu << ", sample " << t;
                        EXPECT_LT (std::abs (x[t][c]), 4.0) << "build " << (int) jeu << ", sample " << t;
                        EXPECT_NEAR (x[t][c], attendu[t][c], 1e-13) << "build " << (int) jeu << ", sample " << t;
                    }
            }
        }
    }
    korvane::choisirJeuInstructions (meilleur);
}
