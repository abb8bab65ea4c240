// Any bytes as a saved state. Checks, beyond the sanitizers:
//  - a refused state changes no parameter;
//  - every parameter stays finite and within its range;
//  - save → load → save gives the same bytes and the same values;
//  - the audio that follows stays finite.
#include "plugin/DelaiProcessor.h"
#include "plugin/Etat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
struct Banc
{
    Banc()
    {
        // The network member of each instance looks for a leader: keep it off the usual ports.
        setenv ("KORVANE_PORT_ESSAI", "61731", 1);
        initialisation = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        a = std::make_unique<DelaiProcessor>();
        b = std::make_unique<DelaiProcessor>();
        a->prepareToPlay (48000.0, 256);
        audio.setSize (2, 256);
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialisation;
    std::unique_ptr<DelaiProcessor> a, b;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    juce::Random aleatoire { 1 };
};

std::array<float, korvane::nombreParametres> valeurs (DelaiProcessor& p)
{
    std::array<float, korvane::nombreParametres> v {};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = p.valeursBrutes[i]->load();
    return v;
}

[[noreturn]] void echec (const char* quoi)
{
    std::fprintf (stderr, "fuzz_etat: %s\n", quoi);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    static Banc banc;
    auto& a = *banc.a;
    auto& b = *banc.b;

    if (taille > (size_t) std::numeric_limits<int>::max())
        return 0;

    const auto avant = valeurs (a);
    const bool accepte = korvane::etat::lire (donnees, taille, korvane::idsParametres.data(),
                                              korvane::idsParametres.size()).has_value();
    a.setStateInformation (donnees, (int) taille);
    const auto apres = valeurs (a);

    if (! accepte && apres != avant)
        echec ("a refused state changed a parameter");

    for (size_t i = 0; i < apres.size(); ++i)
    {
        const auto& plage = a.parametres.getParameter (korvane::idsParametres[i])->getNormalisableRange();
        if (! std::isfinite (apres[i]) || apres[i] < plage.start || apres[i] > plage.end)
            echec ("a parameter left its range");
    }

    juce::MemoryBlock premier, second;
    a.getStateInformation (premier);
    b.setStateInformation (premier.getData(), (int) premier.getSize());
    if (valeurs (b) != apres)
        echec ("reloading the saved state changed a value");
    b.getStateInformation (second);
    if (premier != second)
        echec ("save, load, save changed the bytes");

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < banc.audio.getNumSamples(); ++i)
            banc.audio.setSample (c, i, 0.5f * (banc.aleatoire.nextFloat() - 0.5f));
    a.processBlock (banc.audio, banc.midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < banc.audio.getNumSamples(); ++i)
            if (! std::isfinite (banc.audio.getSample (c, i)))
                echec ("the audio after loading is not finite");

    return 0;
}
