// What reading untrusted input costs: the network's JSON reader against
// juce::JSON::parse on a real "bonjour" message, and the saved state's reader.
#include "plugin/DelaiProcessor.h"
#include "plugin/Etat.h"
#include "reseau/Json.h"
#include "reseau/Protocole.h"

#include <benchmark/benchmark.h>

namespace
{
juce::MemoryBlock bonjour()
{
    juce::ScopedJuceInitialiser_GUI juce;
    DelaiProcessor p;
    return korvane::reseau::versBloc (p.membre.messageBonjour());
}

void jsonMiravel (benchmark::State& state)
{
    const auto bloc = bonjour();
    for (auto _ : state)
        benchmark::DoNotOptimize (korvane::reseau::lireJson (static_cast<const char*> (bloc.getData()), bloc.getSize()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bloc.getSize());
}
BENCHMARK (jsonMiravel);

void jsonJuce (benchmark::State& state)
{
    const auto bloc = bonjour();
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::JSON::parse (bloc.toString()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bloc.getSize());
}
BENCHMARK (jsonJuce);

void etat (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DelaiProcessor p;
    juce::MemoryBlock m;
    p.getStateInformation (m);
    for (auto _ : state)
        benchmark::DoNotOptimize (korvane::etat::lire (m.getData(), m.getSize(), korvane::idsParametres.data(),
                                                       korvane::idsParametres.size()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) m.getSize());
}
BENCHMARK (etat);
} // namespace

BENCHMARK_MAIN();
