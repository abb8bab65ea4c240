// The engine against a frozen copy of itself taken before the CPU work
// (tests/reference/): every setting must render within −120 dBFS (1e−6) of it,
// sample by sample, including the idle path after the echoes have died.
#include "dsp/MoteurEcho.h"
#include "dsp/Surechantillonneur.h"
#include "reference/MoteurEcho.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double ecartMax = 1e-6;   // −120 dBFS

// Voice-like material: bursts of coloured noise and decaying tones, loud enough
// to reach the saturator, with short gaps; then `silence` seconds of zeros;
// then the first `reprise` seconds of the sound again.
void remplir (std::vector<float>& g, std::vector<float>& d, double f, double son, double silence, double reprise)
{
    const int nSon = (int) (son * f), nSilence = (int) (silence * f), nReprise = std::min ((int) (reprise * f), nSon);
    const int n = nSon + nSilence + nReprise;
    g.assign ((size_t) n, 0.0f);
    d.assign ((size_t) n, 0.0f);
    uint32_t graine = 12345u;
    double rose = 0.0;
    for (int i = 0; i < nSon; ++i)
    {
        graine = graine * 1664525u + 1013904223u;
        const double blanc = (double) (graine >> 8) / 8388608.0 - 1.0;
        rose += (blanc - rose) * 0.2;
        const double t = (double) (i % (int) (0.4 * f)) / f;          // a syllable every 0.4 s
        const double enveloppe = t < 0.3 ? std::sin (3.14159 * t / 0.3) : 0.0;
        const double ton = std::sin (2.0 * 3.14159 * (220.0 + 40.0 * (i / (int) (0.4 * f) % 5)) * i / f);
        g[(size_t) i] = (float) (enveloppe * (0.6 * ton + 0.5 * rose));
        d[(size_t) i] = (float) (enveloppe * (0.45 * ton - 0.4 * rose));
    }
    std::copy (g.begin(), g.begin() + nReprise, g.begin() + nSon + nSilence);
    std::copy (d.begin(), d.begin() + nReprise, d.begin() + nSon + nSilence);
}

struct Cas
{
    std::string nom;
    double frequence = 48000.0;
    Reglages reglages;
    double son = 2.0, silence = 2.0;
    bool repos = false;   // the engine must have gone idle by the end
    bool stereo = true;
    int bloc = 512;
    // Settings moved during the render: called before each block with its first sample.
    std::function<void (int, Reglages&)> automation {};
    double reprise = 0.0;   // seconds of sound again after the silence
};

Reglages avec (std::function<void (Reglages&)> changer)
{
    Reglages r;
    changer (r);
    return r;
}

struct Ecarts
{
    double sortie = 0.0, echos = 0.0, ducking = 0.0;
};

Ecarts comparer (const Cas& c, int64_t* raccourcis)
{
    std::vector<float> g, d;
    remplir (g, d, c.frequence, c.son, c.silence, c.reprise);
    std::vector<float> g2 = g, d2 = d;
    const size_t n = g.size();
    std::vector<float> e1 (n), e2 (n), u1 (n), u2 (n);

    auto nouveau = std::make_unique<MoteurEcho>();
    auto ancien = std::make_unique<korvane::reference::MoteurEcho>();
    nouveau->preparer (c.frequence);
    ancien->preparer (c.frequence);

    Reglages r = c.reglages;
    for (size_t i = 0; i < n; i += (size_t) c.bloc)
    {
        const int m = (int) std::min ((size_t) c.bloc, n - i);
        if (c.automation)
            c.automation ((int) i, r);
        float* const a[2] = { g.data() + i, c.stereo ? d.data() + i : nullptr };
        float* const b[2] = { g2.data() + i, c.stereo ? d2.data() + i : nullptr };
        SortiesMesure sa { e1.data() + i, u1.data() + i };
        korvane::reference::SortiesMesure sb { e2.data() + i, u2.data() + i };
        nouveau->traiter (a, c.stereo ? 2 : 1, m, r, &sa);
        ancien->traiter (b, c.stereo ? 2 : 1, m, r, &sb);
    }

    Ecarts e;
    for (size_t i = 0; i < n; ++i)
    {
        e.sortie = std::max (e.sortie, (double) std::abs (g[i] - g2[i]));
        if (c.stereo)
            e.sortie = std::max (e.sortie, (double) std::abs (d[i] - d2[i]));
        e.echos = std::max (e.echos, (double) std::abs (e1[i] - e2[i]));
        e.ducking = std::max (e.ducking, (double) std::abs (u1[i] - u2[i]));
    }
    if (raccourcis != nullptr)
        *raccourcis = nouveau->echantillonsRaccourcis();
    return e;
}
} // namespace

TEST (Equivalence, ChaqueReglageResteAMoinsDe120Decibels)
{
    const Cas cas[] = {
        { "defauts 48k", 48000.0, Reglages {}, 2.0, 8.0, true },
        { "defauts 44.1k", 44100.0, Reglages {}, 2.0, 3.0 },
        { "defauts 96k", 96000.0, Reglages {}, 2.0, 8.0, true },
        { "tout actif", 48000.0, avec ([] (Reglages& r) { r.drive = 60; r.modulation = 30; r.ducking = 60; r.feedback = 80; r.largeur = 70; }), 2.0, 3.0 },
        { "tout actif 96k", 96000.0, avec ([] (Reglages& r) { r.drive = 100; r.modulation = 100; r.ducking = 100; r.feedback = 70; r.largeur = 30; r.sortie = 6; }), 1.5, 2.0 },
        { "mono", 48000.0, avec ([] (Reglages& r) { r.mode = 0; r.feedback = 60; }), 2.0, 2.0 },
        { "stereo", 48000.0, avec ([] (Reglages& r) { r.mode = 1; r.feedback = 60; r.coupeHaut = 20000; r.coupeBas = 20; }), 2.0, 2.0 },
        { "voie mono", 48000.0, avec ([] (Reglages& r) { r.feedback = 50; r.modulation = 50; r.note = 1; }), 2.0, 5.0, true, false, 500 },
        { "sync off, glissements", 48000.0, avec ([] (Reglages& r) { r.sync = false; r.temps = 250; r.feedback = 60; }), 3.0, 2.0, true, true, 480,
          [] (int i, Reglages& r) { r.temps = i < 48000 ? 250.0f : (i < 96000 ? 251.5f : (i < 150000 ? 400.0f : 7.0f)); } },
        { "drive", 48000.0, avec ([] (Reglages& r) { r.drive = 100; r.feedback = 90; r.sortie = -3; }), 2.0, 2.0 },
        { "modulation", 48000.0, avec ([] (Reglages& r) { r.modulation = 100; r.note = 0; }), 2.0, 2.0, true },
        { "ducking", 48000.0, avec ([] (Reglages& r) { r.ducking = 100; r.mix = 80; }), 2.0, 8.0, true },
        { "feedback 80", 48000.0, avec ([] (Reglages& r) { r.feedback = 80; }), 1.0, 30.0, true },
        { "feedback 99", 48000.0, avec ([] (Reglages& r) { r.feedback = 99; r.note = 2; }), 2.0, 4.0 },
        { "feedback 105", 48000.0, avec ([] (Reglages& r) { r.feedback = 105; r.note = 2; }), 1.0, 4.0 },
        { "reglages qui bougent", 44100.0, Reglages {}, 2.0, 6.0, false, true, 333,
          [] (int i, Reglages& r) { r.mix = i < 60000 ? 25.0f : 100.0f; r.mode = i < 90000 ? 2 : 1; r.coupeHaut = i < 120000 ? 8000.0f : 3000.0f;
                                    r.sortie = i < 150000 ? 0.0f : 4.0f; r.feedback = i < 200000 ? 35.0f : 50.0f; } },
        // Delays short enough that the loop's runs shrink, or stop, and start again.
        { "retards courts", 48000.0, avec ([] (Reglages& r) { r.sync = false; r.temps = 3; r.feedback = 70; r.modulation = 40; r.drive = 30; }), 2.0, 1.0, false, true, 96,
          [] (int i, Reglages& r)
          {
              static constexpr float temps[] = { 3.0f, 5.0f, 3.4f, 8.0f, 3.0f, 4.1f };
              r.temps = temps[(i / 9600) % 6];
              r.modulation = i < 48000 ? 40.0f : 0.0f;
          } },
        { "retards courts 22.05k", 22050.0, avec ([] (Reglages& r) { r.sync = false; r.temps = 3; r.feedback = 90; r.modulation = 100; r.mode = 1; }), 1.0, 0.5, false, true, 256,
          [] (int i, Reglages& r) { r.temps = i % 10000 < 5000 ? 3.0f : 12.0f; } },
        // Odd small blocks whose settings keep moving: smoothing in runs of 13 samples and in one-sample blocks.
        { "petits blocs qui bougent", 44100.0, avec ([] (Reglages& r) { r.drive = 30; r.modulation = 50; r.ducking = 40; }), 1.5, 0.5, false, true, 13,
          [] (int i, Reglages& r)
          {
              const int phase = (i / 11025) % 4;
              r.coupeHaut = phase == 1 ? 3000.0f : 17500.0f;
              r.coupeBas = phase == 2 ? 600.0f : 120.0f;
              r.drive = phase == 3 ? 90.0f : 30.0f;
              r.mode = phase % 3;
          } },
        { "blocs d'un echantillon", 48000.0, avec ([] (Reglages& r) { r.drive = 50; r.feedback = 60; }), 0.5, 0.3, false, true, 1,
          [] (int i, Reglages& r) { r.mix = i < 12000 ? 25.0f : 70.0f; } },
        // Sound, a pause long enough to go idle, and sound again, in small blocks.
        { "pause puis reprise 96k", 96000.0, avec ([] (Reglages& r) { r.feedback = 20; r.note = 1; r.drive = 40; }), 1.0, 2.5, true, true, 64, nullptr, 1.0 },
        { "pause puis reprise 192k", 192000.0, avec ([] (Reglages& r) { r.feedback = 20; r.note = 1; r.modulation = 60; }), 0.6, 2.0, true, true, 128, nullptr, 0.6 },
    };

    for (const auto& c : cas)
    {
        int64_t raccourcis = 0;
        const Ecarts e = comparer (c, &raccourcis);
        if (c.repos)
        {
            EXPECT_GT (raccourcis, 0) << c.nom << ": never idle";
        }
        if (c.reglages.feedback >= 100.0f)
        {
            EXPECT_EQ (raccourcis, 0) << c.nom << ": echoes held by the loop went idle";
        }
        EXPECT_LE (e.sortie, ecartMax) << c.nom;
        EXPECT_LE (e.echos, ecartMax) << c.nom;
        EXPECT_LE (e.ducking, ecartMax) << c.nom;
    }
}

// Every build of the oversampled chain (plain, x86-64-v3, x86-64-v4) holds the
// same bound on the settings that stress the curve most. A build this processor
// cannot run is skipped, and the test says so: ctest lists it as not run.
static void comparerSurLeJeu (korvane::JeuInstructions jeu, const char* nom)
{
    const auto meilleur = korvane::meilleurJeuInstructions();
    if (jeu > meilleur)
        GTEST_SKIP() << "SKIPPED: the " << nom << " build of the chain was NOT compared: this processor cannot run it";

    const Cas cas[] = {
        { "tout actif", 48000.0, avec ([] (Reglages& r) { r.drive = 60; r.modulation = 30; r.ducking = 60; r.feedback = 80; r.largeur = 70; }), 1.5, 0.5 },
        { "drive 105", 44100.0, avec ([] (Reglages& r) { r.drive = 100; r.feedback = 105; r.note = 1; r.sortie = 12; }), 1.0, 1.0 },
    };
    korvane::choisirJeuInstructions (jeu);
    EXPECT_EQ (korvane::jeuInstructions(), jeu);
    for (const auto& c : cas)
    {
        const Ecarts e = comparer (c, nullptr);
        EXPECT_LE (e.sortie, ecartMax) << c.nom << ", " << nom;
        EXPECT_LE (e.echos, ecartMax) << c.nom << ", " << nom;
    }
    korvane::choisirJeuInstructions (meilleur);
    EXPECT_EQ (korvane::jeuInstructions(), meilleur);
}

TEST (Equivalence, JeuSimple) { comparerSurLeJeu (korvane::JeuInstructions::simple, "plain"); }
TEST (Equivalence, JeuX86_64_v3) { comparerSurLeJeu (korvane::JeuInstructions::avx2, "x86-64-v3 (AVX2)"); }
TEST (Equivalence, JeuX86_64_v4) { comparerSurLeJeu (korvane::JeuInstructions::avx512, "x86-64-v4 (AVX-512)"); }
