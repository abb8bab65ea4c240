// The built VST3 bundle loaded as a host loads it, at the host's block sizes:
// what each block costs in the host's thread, wrapper included. One second of
// noise, a pause of 1.0 to 1.6 s (long enough for the idle shortcut), sound
// again; the blocks that follow each pause against the median block of sound.
// Each block's cost is the least thread CPU time over the repetitions, which
// keeps the machine's own hiccups out of it.
#include "bench/SourceVoix.h"
#include "tools/hote/HotePlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace
{
double tempsFil() noexcept
{
    timespec t;
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// The built bundle with these settings (plain values by identifier), prepared
// for stereo at this rate and block size; empty, with the benchmark marked
// failed, if it does not load.
std::unique_ptr<juce::AudioPluginInstance> charger (benchmark::State& state, double f, int bloc,
                                                    std::initializer_list<std::pair<const char*, double>> reglages = {})
{
    juce::String erreur;
    auto plugin = korvane::hote::charger (juce::File (MIRAVEL_BUNDLE_CONSTRUIT), f, bloc, erreur);
    if (plugin.instance == nullptr)
    {
        state.SkipWithError (erreur.toRawUTF8());
        return nullptr;
    }
    auto& instance = *plugin.instance;
    for (const auto& [id, valeur] : reglages)
        korvane::hote::reglerValeur (*instance.getParameters()[korvane::hote::indiceParametre (instance, id)], valeur);
    instance.setPlayConfigDetails (2, 2, f, bloc);
    instance.prepareToPlay (f, bloc);
    return std::move (plugin.instance);
}

double mediane (std::vector<double> v)
{
    std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
    return v[v.size() / 2];
}

void reprisesApresPause (benchmark::State& state)
{
    const double f = (double) state.range (0);
    const int bloc = (int) state.range (1);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto plugin = charger (state, f, bloc, { { "note", 1.0 }, { "feedback", 20.0 } });
    if (plugin == nullptr)
        return;
    auto& instance = *plugin;

    // One second of sound before each pause, then the pause, then the blocks measured.
    const double pauses[] = { 1.0, 1.2, 1.4, 1.6 };
    constexpr int mesures = 4;
    const int blocsSon = (int) (f / bloc);
    std::vector<double> premiers (std::size (pauses) * mesures, 1e9), son ((size_t) blocsSon, 1e9);
    juce::AudioBuffer<float> audio (2, bloc);
    juce::MidiBuffer midi;
    uint32_t graine = 1;
    const auto bloquer = [&] (bool avecSon)
    {
        for (int i = 0; i < bloc; ++i)
        {
            graine = graine * 1664525u + 1013904223u;
            const float x = avecSon ? (float) ((double) (graine >> 8) / 8388608.0 - 1.0) * 0.3f : 0.0f;
            audio.setSample (0, i, x);
            audio.setSample (1, i, 0.7f * x);
        }
        const double debut = tempsFil();
        instance.processBlock (audio, midi);
        return tempsFil() - debut;
    };

    for (auto _ : state)
    {
        for (size_t p = 0; p < std::size (pauses); ++p)
        {
            for (int b = 0; b < blocsSon; ++b)
            {
                const double t = bloquer (true);
                son[(size_t) b] = std::min (son[(size_t) b], t);
            }
            for (int b = 0; b < (int) (pauses[p] * f / bloc); ++b)
                bloquer (false);
            for (int k = 0; k < mesures; ++k)
                premiers[p * mesures + (size_t) k] = std::min (premiers[p * mesures + (size_t) k], bloquer (true));
        }
    }
    instance.releaseResources();

    const double m = mediane (son);
    state.counters["bloc_median_us"] = m * 1e6;
    state.counters["premier_sur_median"] = *std::max_element (premiers.begin(), premiers.end()) / m;
    state.counters["budget_us"] = bloc / f * 1e6;
}

// Steady cost through the bundle, wrapper included, on the processor
// benchmark's voice-like input: a decaying tone at every beat.
void debitHeberge (benchmark::State& state)
{
    const double f = (double) state.range (0);
    const int bloc = (int) state.range (1);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto plugin = charger (state, f, bloc);
    if (plugin == nullptr)
        return;
    auto& instance = *plugin;

    SourceVoix source (f, bloc, false);
    juce::AudioBuffer<float> audio (2, bloc);
    juce::MidiBuffer midi;
    const auto bloquer = [&]
    {
        source.remplir (audio);
        instance.processBlock (audio, midi);
    };
    for (int i = 0; i < (int) (f / bloc); ++i)
        bloquer();
    for (auto _ : state)
        bloquer();
    instance.releaseResources();
    state.counters["temps_reel"] = benchmark::Counter ((double) state.iterations() * bloc / f, benchmark::Counter::kIsRate);
}
BENCHMARK (debitHeberge)->ArgNames ({ "f", "bloc" })->Args ({ 48000, 512 })->Args ({ 48000, 64 })->Unit (benchmark::kMicrosecond);

BENCHMARK (reprisesApresPause)
    ->ArgNames ({ "f", "bloc" })
    ->Args ({ 96000, 64 })
    ->Args ({ 192000, 128 })
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
