// The cost of each block over a scripted session: noise, pauses of 0.3 to 5 s
// (the idle shortcut comes and goes), automation of every setting, mode and time
// changes. Reports the largest block against the median one. Each block's cost is
// the least thread CPU time it took over the repetitions (the session is the same
// every time), which keeps the machine's own hiccups out of the largest block.
#include "dsp/MoteurEcho.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
double tempsFil() noexcept
{
    timespec t;
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Episode
{
    double son, pause;   // s
    int mode, note;
    bool automatisation, libre;
};

// What each block gets: its settings and whether it carries sound.
struct PasDeSession
{
    Reglages reglages;
    bool son;
};

std::vector<PasDeSession> session (double f, int bloc)
{
    // 1/16 and feedback 20 %: the tail fades within a second, so most pauses reach idle.
    const Episode episodes[] = {
        { 1.0, 1.2, 2, 1, false, false }, { 0.6, 0.3, 2, 1, false, false }, { 0.8, 1.6, 1, 2, true, false },
        { 0.5, 5.0, 0, 1, false, true },  { 1.5, 0.8, 2, 3, true, false },  { 0.4, 2.5, 1, 1, false, false },
        { 0.7, 1.0, 2, 0, true, true },   { 0.5, 1.4, 0, 1, false, false },
    };
    std::vector<PasDeSession> pas;
    double t = 0.0;
    for (const auto& e : episodes)
    {
        Reglages r;
        r.feedback = 20.0f;
        r.note = e.note;
        r.mode = e.mode;
        r.sync = ! e.libre;
        r.temps = 350.0f;
        const int blocsSon = (int) (e.son * f) / bloc, blocsPause = (int) (e.pause * f) / bloc;
        for (int b = 0; b < blocsSon + blocsPause; ++b, t += bloc / f)
        {
            Reglages rb = r;
            if (e.automatisation)
            {
                // Every setting moves at once, as a host's automation lanes would.
                const double l = std::sin (2.0 * 3.141592653589793 * 0.7 * t);
                rb.feedback = (float) (30.0 + 25.0 * l);
                rb.coupeHaut = (float) (6000.0 + 4000.0 * l);
                rb.coupeBas = (float) (300.0 + 200.0 * l);
                rb.drive = (float) (50.0 + 40.0 * l);
                rb.ducking = (float) (40.0 + 30.0 * l);
                rb.largeur = (float) (60.0 + 30.0 * l);
                rb.mix = (float) (40.0 + 20.0 * l);
                rb.sortie = (float) (3.0 * l);
                rb.modulation = (float) (30.0 + 25.0 * l);
                rb.temps = (float) (350.0 + 1.5 * l);   // a glide
            }
            // A mode change and a time change in the middle of the sound.
            if (b > blocsSon / 2 && b < blocsSon)
            {
                rb.mode = (e.mode + 1) % 3;
                rb.note = e.note + 1;
                rb.temps = 500.0f;
            }
            pas.push_back ({ rb, b < blocsSon });
        }
    }
    return pas;
}

void sessionScriptee (benchmark::State& state)
{
    const double f = (double) state.range (0);
    const int bloc = (int) state.range (1);
    const auto pas = session (f, bloc);
    std::vector<double> meilleur (pas.size(), 1e9);
    double plusGrandBrut = 0.0;
    std::vector<float> g ((size_t) bloc), d ((size_t) bloc);
    auto moteur = std::make_unique<MoteurEcho>();
    uint32_t graine = 1;

    for (auto _ : state)
    {
        state.PauseTiming();
        moteur->preparer (f);
        state.ResumeTiming();
        for (size_t b = 0; b < pas.size(); ++b)
        {
            for (int i = 0; i < bloc; ++i)
            {
                graine = graine * 1664525u + 1013904223u;
                const float x = pas[b].son ? (float) ((double) (graine >> 8) / 8388608.0 - 1.0) * 0.3f : 0.0f;
                g[(size_t) i] = x;
                d[(size_t) i] = 0.7f * x;
            }
            float* const canaux[2] = { g.data(), d.data() };
            const double debut = tempsFil();
            moteur->traiter (canaux, 2, bloc, pas[b].reglages, nullptr);
            const double duree = tempsFil() - debut;
            meilleur[b] = std::min (meilleur[b], duree);
            plusGrandBrut = std::max (plusGrandBrut, duree);
            benchmark::DoNotOptimize (g.data());
        }
    }

    std::vector<double> tri = meilleur;
    std::nth_element (tri.begin(), tri.begin() + (long) tri.size() / 2, tri.end());
    const double mediane = tri[tri.size() / 2];
    const double plusGrand = *std::max_element (meilleur.begin(), meilleur.end());
    state.counters["bloc_median_us"] = mediane * 1e6;
    state.counters["bloc_max_us"] = plusGrand * 1e6;
    state.counters["max_sur_median"] = plusGrand / mediane;
    state.counters["bloc_max_brut_us"] = plusGrandBrut * 1e6;
    state.counters["budget_us"] = bloc / f * 1e6;
}
// One block in each situation against a steady block of the settings it ends
// with, each the least thread CPU time over the repetitions (the engine is
// prepared afresh and brought to the same state every time). Counters are the
// ratios; "au_repos" is the block that enters idle, "reprise" the first block
// of sound after 3 s of silence, "tout" everything at once.
void situations (benchmark::State& state)
{
    const double f = (double) state.range (0);
    const int bloc = (int) state.range (1);
    std::vector<float> g ((size_t) bloc), d ((size_t) bloc);
    uint32_t graine = 1;
    const auto remplir = [&] (bool son)
    {
        for (int i = 0; i < bloc; ++i)
        {
            graine = graine * 1664525u + 1013904223u;
            const float x = son ? (float) ((double) (graine >> 8) / 8388608.0 - 1.0) * 0.3f : 0.0f;
            g[(size_t) i] = x;
            d[(size_t) i] = 0.7f * x;
        }
    };
    auto moteur = std::make_unique<MoteurEcho>();
    const auto bloquer = [&] (const Reglages& r, bool son)
    {
        remplir (son);
        float* const canaux[2] = { g.data(), d.data() };
        const double debut = tempsFil();
        moteur->traiter (canaux, 2, bloc, r, nullptr);
        return tempsFil() - debut;
    };

    Reglages calme;
    calme.feedback = 20.0f;
    calme.note = 1;
    Reglages automatise = calme;
    automatise.feedback = 50.0f;
    automatise.coupeHaut = 4000.0f;
    automatise.coupeBas = 400.0f;
    automatise.drive = 60.0f;
    automatise.ducking = 50.0f;
    automatise.largeur = 50.0f;
    automatise.mix = 50.0f;
    automatise.sortie = 2.0f;
    automatise.modulation = 40.0f;
    Reglages glisse = calme, fondu = calme, mode = calme, tout = automatise;
    glisse.sync = fondu.sync = false;
    glisse.temps = 125.0f + 1.5f;   // a 1/16 note at 120 BPM is 125 ms
    fondu.temps = 400.0f;
    mode.mode = 0;
    tout.mode = 0;
    tout.note = 3;

    struct Situation
    {
        const char* nom;
        Reglages apres;
        bool pause;
    };
    const Situation liste[] = { { "reprise", calme, true },          { "glissement", glisse, false },
                                { "fondu", fondu, false },           { "mode", mode, false },
                                { "automatisation", automatise, false }, { "tout", tout, true } };
    constexpr int repetitions = 15;
    const int blocsSon = (int) (f / bloc), blocsPause = (int) (3.0 * f / bloc);

    for (auto _ : state)
    {
        const auto stable = [&] (const Reglages& r)
        {
            double m = 1e9;
            for (int k = 0; k < repetitions; ++k)
            {
                moteur->preparer (f);
                for (int b = 0; b < blocsSon; ++b)
                    bloquer (r, true);
                m = std::min (m, bloquer (r, true));
            }
            return m;
        };
        for (const auto& s : liste)
        {
            double m = 1e9;
            for (int k = 0; k < repetitions; ++k)
            {
                moteur->preparer (f);
                for (int b = 0; b < blocsSon; ++b)
                    bloquer (calme, true);
                for (int b = 0; s.pause && b < blocsPause; ++b)
                    bloquer (calme, false);
                m = std::min (m, bloquer (s.apres, true));
            }
            state.counters[s.nom] = m / stable (s.apres);
        }

        // The block that goes idle, after the echoes of a second of sound have died.
        double m = 1e9;
        for (int k = 0; k < repetitions; ++k)
        {
            moteur->preparer (f);
            for (int b = 0; b < blocsSon; ++b)
                bloquer (calme, true);
            for (int b = 0; b < blocsPause && ! moteur->auReposMaintenant(); ++b)
            {
                const double t = bloquer (calme, false);
                if (moteur->auReposMaintenant())
                    m = std::min (m, t);
            }
        }
        state.counters["au_repos"] = m / stable (calme);
    }
}
BENCHMARK (situations)->ArgNames ({ "f", "bloc" })->Args ({ 48000, 64 })->Args ({ 96000, 64 })->Args ({ 192000, 128 })->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK (sessionScriptee)
    ->ArgNames ({ "f", "bloc" })
    ->Args ({ 48000, 64 })
    ->Args ({ 96000, 64 })
    ->Args ({ 192000, 128 })
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
