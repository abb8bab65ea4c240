// What reading untrusted input costs: the network's JSON reader against
// juce::JSON::parse on a real "bonjour" message, and the saved state's reader,
// on a real state and on 10 MB of damaged ones.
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

// A damaged state of 10 MB, in the shapes that cost most to read through: a
// value, an identifier or white space that never ends.
juce::MemoryBlock etatAbime (int forme)
{
    static const char* const debuts[] = { "<MIRAVEL><PARAM id=\"mix\" value=\"", "<MIRAVEL><PARAM id=\"", "<MIRAVEL>" };
    const char remplissage = forme == 2 ? ' ' : '4';
    std::string xml = debuts[forme];
    xml.resize (10 << 20, remplissage);
    juce::MemoryOutputStream sortie;
    sortie.writeInt (0x21324356);   // "VC2!"
    sortie.writeInt ((int) xml.size());
    sortie.write (xml.data(), xml.size());
    sortie.writeByte (0);
    return sortie.getMemoryBlock();
}

void etatAbime10Mo (benchmark::State& state)
{
    const auto m = etatAbime ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (korvane::etat::lire (m.getData(), m.getSize(), korvane::idsParametres.data(),
                                                       korvane::idsParametres.size()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) m.getSize());
}
BENCHMARK (etatAbime10Mo)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
