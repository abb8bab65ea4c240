// The whole processor, stereo, as a host drives it. The "temps_reel" counter is
// the real-time factor: seconds of audio processed per second of CPU on one core.
#include "bench/SourceVoix.h"
#include "plugin/DelaiProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
enum Scenario { reglagesParDefaut = 0, toutActif = 1, silenceApresQueue = 2 };

void regler (DelaiProcessor& p, const char* id, float valeur)
{
    auto* r = p.parametres.getParameter (id);
    r->setValueNotifyingHost (r->convertTo0to1 (valeur));
}

void processeur (benchmark::State& state)
{
    const double frequence = (double) state.range (0);
    const int bloc = (int) state.range (1);
    const auto scenario = (Scenario) state.range (2);

    juce::ScopedJuceInitialiser_GUI juce;
    auto p = std::make_unique<DelaiProcessor>();
    if (scenario == toutActif)
    {
        regler (*p, "drive", 60.0f);
        regler (*p, "modulation", 30.0f);
        regler (*p, "ducking", 60.0f);
        regler (*p, "feedback", 80.0f);
        regler (*p, "mode", 2.0f);
        regler (*p, "largeur", 70.0f);
    }
    p->prepareToPlay (frequence, bloc);

    SourceVoix source (frequence, bloc, scenario == silenceApresQueue);
    juce::AudioBuffer<float> audio (2, bloc);
    juce::MidiBuffer midi;
    const auto bloquer = [&]
    {
        source.remplir (audio);
        p->processBlock (audio, midi);
    };

    // Silence is measured once the echoes have died out completely.
    const int blocsPreparation = (int) ((scenario == silenceApresQueue ? 40.0 : 1.0) * frequence / bloc);
    for (int i = 0; i < blocsPreparation; ++i)
        bloquer();

    for (auto _ : state)
        bloquer();

    const double secondes = (double) state.iterations() * bloc / frequence;
    state.counters["temps_reel"] = benchmark::Counter (secondes, benchmark::Counter::kIsRate);
}

void arguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "Hz", "bloc", "scenario" });
    for (long scenario : { 0, 1, 2 })
        for (long frequence : { 44100, 48000, 96000 })
            for (long bloc : { 64, 512 })
                b->Args ({ frequence, bloc, scenario });
}
BENCHMARK (processeur)->Apply (arguments)->Unit (benchmark::kMicrosecond);

// After two seconds of sound the input stops: how many seconds of silence pass
// before a block costs no more than the idle level (2000 times real time), next
// to the tail the plug-in reports. A block doing the full work costs far more
// than that, and the machine's noise only ever makes blocks slower, so the first
// block under the level is where idle begins; "blocs_au_repos" is the share of
// the blocks after it that stay under the level.
void tempsJusquauRepos (benchmark::State& state)
{
    constexpr double frequence = 48000.0;
    constexpr int bloc = 512;
    constexpr double niveauRepos = 2000.0;
    const float feedback = (float) state.range (0);

    juce::ScopedJuceInitialiser_GUI juce;
    auto p = std::make_unique<DelaiProcessor>();
    regler (*p, "feedback", feedback);
    p->prepareToPlay (frequence, bloc);
    const double queue = p->getTailLengthSeconds();

    juce::AudioBuffer<float> audio (2, bloc);
    juce::MidiBuffer midi;
    const int blocsSon = (int) (2.0 * frequence / bloc);
    const int blocsSilence = (int) ((queue + 20.0) * frequence / bloc);
    const double budget = bloc / frequence / niveauRepos;
    double secondes = -1.0;
    int auRepos = 0, apres = 0;

    for (auto _ : state)
    {
        for (int b = 0; b < blocsSon + blocsSilence; ++b)
        {
            for (int i = 0; i < bloc; ++i)
            {
                const int n = b * bloc + i;
                const double t = (double) (n % (int) (frequence / 4)) / frequence;
                const auto v = b < blocsSon ? (float) (0.3 * std::sin (2000.0 * t) * std::exp (-8.0 * t)) : 0.0f;
                audio.setSample (0, i, v);
                audio.setSample (1, i, 0.8f * v);
            }
            const auto debut = std::chrono::steady_clock::now();
            p->processBlock (audio, midi);
            const double cout = std::chrono::duration<double> (std::chrono::steady_clock::now() - debut).count();

            if (b < blocsSon)
                continue;
            if (secondes < 0.0 && cout <= budget)
                secondes = (double) (b - blocsSon) * bloc / frequence;
            if (secondes >= 0.0)
            {
                ++apres;
                auRepos += cout <= budget ? 1 : 0;
            }
        }
    }

    state.counters["feedback"] = feedback;
    state.counters["queue_annoncee_s"] = queue;
    state.counters["secondes_jusquau_repos"] = secondes;
    state.counters["blocs_au_repos"] = apres > 0 ? (double) auRepos / apres : 0.0;
}
BENCHMARK (tempsJusquauRepos)->ArgName ("feedback")->Arg (35)->Arg (80)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
