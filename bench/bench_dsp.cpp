// The two hottest pieces of the echo engine, per sample. The "temps_reel_48k"
// counter is how many seconds of 48 kHz audio one core processes per second.
#include "dsp/LectureSinc.h"
#include "dsp/Surechantillonneur.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int bloc = 1024;

std::vector<double> signal (int n)
{
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.25 * std::sin (i * 0.031) + 0.1 * std::sin (i * 0.2171);
    return x;
}

void compter (benchmark::State& state, int echantillonsParIteration)
{
    const double n = (double) state.iterations() * echantillonsParIteration;
    state.SetItemsProcessed ((int64_t) n);
    state.counters["ns_par_echantillon"] = benchmark::Counter (n * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["temps_reel_48k"] = benchmark::Counter (n / 48000.0, benchmark::Counter::kIsRate);
}

// Two echo lines (one stereo sample = two calls), as the engine runs them.
void saturateurDeuxLignes (benchmark::State& state)
{
    const double drive = (double) state.range (0) / 100.0;
    const double gain = std::pow (10.0, 12.0 * drive / 20.0);
    DemiBandesSurechantillonnage filtres;
    auto gauche = std::make_unique<Surechantillonneur>(), droite = std::make_unique<Surechantillonneur>();
    gauche->preparer (filtres);
    droite->preparer (filtres);
    const auto x = signal (bloc);

    for (auto _ : state)
    {
        double somme = 0.0;
        for (int i = 0; i < bloc; ++i)
        {
            somme += gauche->traiter (x[(size_t) i], drive, gain);
            somme += droite->traiter (-x[(size_t) i], drive, gain);
        }
        benchmark::DoNotOptimize (somme);
    }
    compter (state, bloc);   // per stereo sample
}
BENCHMARK (saturateurDeuxLignes)->Arg (0)->Arg (60)->Arg (100);

// The same two lines in vector lanes: what the echo engine runs.
void saturerStereo (benchmark::State& state, double drive)
{
    const double gain = std::pow (10.0, 12.0 * drive / 20.0);
    DemiBandesSurechantillonnage filtres;
    auto s = std::make_unique<SurechantillonneurStereo>();
    s->preparer (filtres);
    const auto x = signal (bloc);

    for (auto _ : state)
    {
        double somme = 0.0;
        for (int i = 0; i < bloc; ++i)
        {
            double g = x[(size_t) i], d = -x[(size_t) i];
            s->traiter (g, d, drive, gain);
            somme += g + d;
        }
        benchmark::DoNotOptimize (somme);
    }
    compter (state, bloc);   // per stereo sample
}
void saturateurStereo (benchmark::State& state)
{
    saturerStereo (state, (double) state.range (0) / 100.0);
}
BENCHMARK (saturateurStereo)->Arg (0)->Arg (60)->Arg (100);

// The same on each build of the chain this processor can run (0 plain, 1 AVX2, 2 AVX-512).
void saturateurStereoParJeu (benchmark::State& state)
{
    const auto jeu = (korvane::JeuInstructions) state.range (0);
    if (jeu > korvane::meilleurJeuInstructions())
    {
        state.SkipWithError ("not available on this processor");
        return;
    }
    korvane::choisirJeuInstructions (jeu);
    saturerStereo (state, (double) state.range (1) / 100.0);
    korvane::choisirJeuInstructions (korvane::meilleurJeuInstructions());
}
BENCHMARK (saturateurStereoParJeu)->ArgNames ({ "jeu", "drive" })->Args ({ 0, 60 })->Args ({ 1, 60 })->Args ({ 2, 60 });

// The two lines a run of samples at a time, as the engine runs them when its
// delay is longer than the run: args are the build (0 plain, 1 AVX2, 2 AVX-512),
// the drive in % and the run length.
void saturateurStereoParSuites (benchmark::State& state)
{
    const auto jeu = (korvane::JeuInstructions) state.range (0);
    if (jeu > korvane::meilleurJeuInstructions())
    {
        state.SkipWithError ("not available on this processor");
        return;
    }
    korvane::choisirJeuInstructions (jeu);
    const double drive = (double) state.range (1) / 100.0;
    const int longueur = (int) state.range (2);
    const double gain = std::pow (10.0, 12.0 * drive / 20.0);
    DemiBandesSurechantillonnage filtres;
    auto s = std::make_unique<SurechantillonneurStereo>();
    s->preparer (filtres);
    const auto x = signal (bloc);
    std::vector<double> drives ((size_t) longueur, drive), gains ((size_t) longueur, gain);
    std::vector<korvane::Paire> suite ((size_t) longueur);

    for (auto _ : state)
    {
        double somme = 0.0;
        for (int i = 0; i + longueur <= bloc; i += longueur)
        {
            for (int t = 0; t < longueur; ++t)
                suite[(size_t) t] = korvane::Paire { x[(size_t) (i + t)], -x[(size_t) (i + t)] };
            s->traiterRun (suite.data(), longueur, drives.data(), gains.data());
            somme += suite[0][0] + suite[(size_t) longueur - 1][1];
        }
        benchmark::DoNotOptimize (somme);
    }
    compter (state, bloc / longueur * longueur);
    korvane::choisirJeuInstructions (korvane::meilleurJeuInstructions());
}
BENCHMARK (saturateurStereoParSuites)->ArgNames ({ "jeu", "drive", "suite" })
    ->Args ({ 2, 0, 64 })->Args ({ 2, 60, 64 })->Args ({ 2, 60, 16 })->Args ({ 1, 60, 64 })->Args ({ 0, 60, 64 });

void lectureSinc (benchmark::State& state)
{
    auto table = std::make_unique<tableSinc>();
    remplirTableSinc (*table);
    std::vector<float> ligne (1 << 16);
    for (size_t i = 0; i < ligne.size(); ++i)
        ligne[i] = (float) std::sin ((double) i * 0.01);
    const int masque = (int) ligne.size() - 1;
    // A slowly moving fractional delay, as under wow and flutter.
    std::vector<double> retards (bloc);
    for (int i = 0; i < bloc; ++i)
        retards[(size_t) i] = 24000.3 + 3.7 * std::sin (i * 0.001);
    int p = 0;

    for (auto _ : state)
    {
        double somme = 0.0;
        for (int i = 0; i < bloc; ++i)
        {
            somme += lireLigne (ligne.data(), masque, p, *table, retards[(size_t) i]);
            p = (p + 1) & masque;
        }
        benchmark::DoNotOptimize (somme);
    }
    compter (state, bloc);   // per read (one line)
}
BENCHMARK (lectureSinc);
} // namespace

BENCHMARK_MAIN();
