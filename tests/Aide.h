#pragma once

#include "plugin/DelaiProcessor.h"
#include "tools/hote/HotePlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What several test files share: the processor's parameters, values and saved
// state; plug-ins loaded from the built bundles; test signals. The editor's
// own helpers are in AideEditeur.h.
namespace essai
{
// A command run to its end, as a user runs it: its exit code and everything it printed.
struct Sortie
{
    int code = -1;
    juce::String texte;
};

inline Sortie lancer (const juce::StringArray& arguments, int delaiMs = 120000)
{
    juce::ChildProcess processus;
    Sortie s;
    if (! processus.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return s;
    s.texte = processus.readAllProcessOutput();
    processus.waitForProcessToFinish (delaiMs);
    s.code = (int) processus.getExitCode();
    return s;
}

// A parameter set to a value in its own units (choices by index), as the host would.
inline void regler (DelaiProcessor& p, const char* id, float plain)
{
    auto* r = p.parametres.getParameter (id);
    ASSERT_NE (r, nullptr) << id;
    r->setValueNotifyingHost (r->convertTo0to1 (plain));
}

// Every parameter away from its default, including values that snap and skew,
// so that nothing passes by luck.
inline void eloigner (DelaiProcessor& p)
{
    const std::pair<const char*, float> reglages[] = {
        { "sync", 0 }, { "note", 1 }, { "rythme", 2 }, { "temps", 37.5f }, { "feedback", 110 },
        { "mode", 0 }, { "coupeHaut", 4472 }, { "coupeBas", 199 }, { "modulation", 55 }, { "drive", 60 },
        { "ducking", 100 }, { "largeur", 0 }, { "mix", 77 }, { "sortie", -3.2f },
    };
    for (const auto& [id, v] : reglages)
        regler (p, id, v);
}

// The values the audio thread reads, in host order.
inline std::vector<float> valeurs (DelaiProcessor& p)
{
    std::vector<float> v;
    for (auto* brut : p.valeursBrutes)
        v.push_back (brut->load());
    return v;
}

inline juce::MemoryBlock etat (DelaiProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

// A saved state as the processor writes it ("VC2!", the length in little-endian,
// the text, a zero byte) around any bytes, with any length in the header.
inline juce::MemoryBlock enveloppe (const std::string& xml, uint32_t longueur)
{
    juce::MemoryOutputStream s;
    s.write ("VC2!", 4);
    s.writeInt ((int) longueur);
    s.write (xml.data(), xml.size());
    s.writeByte (0);
    return s.getMemoryBlock();
}

inline juce::MemoryBlock enveloppe (const std::string& xml)
{
    return enveloppe (xml, (uint32_t) xml.size());
}

// The first plug-in of a built bundle, at 48 kHz in blocks of 512; a failure is reported.
inline korvane::hote::PluginHote charger (const char* bundle)
{
    juce::String erreur;
    auto p = korvane::hote::charger (juce::File (bundle), 48000.0, 512, erreur);
    EXPECT_NE (p.instance, nullptr) << erreur;
    return p;
}

// A hosted plug-in's parameters by identifier (the host's bypass left out).
inline std::map<juce::String, juce::AudioProcessorParameter*> parIdentifiant (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, juce::AudioProcessorParameter*> resultat;
    const auto ids = korvane::hote::identifiants (instance);
    for (int i = 0; i < instance.getParameters().size(); ++i)
        if (ids[i].isNotEmpty())
            resultat[ids[i]] = instance.getParameters()[i];
    return resultat;
}

// A hosted plug-in's parameter set to a value in its own units, as a host gesture.
inline void regler (juce::AudioPluginInstance& instance, const juce::String& id, double valeur)
{
    const auto parametres = parIdentifiant (instance);
    const auto it = parametres.find (id);
    ASSERT_NE (it, parametres.end()) << id;
    korvane::hote::reglerValeur (*it->second, valeur);
}

// White noise up to ±niveau, the same for the same seed.
inline juce::AudioBuffer<float> bruit (int canaux, int n, float niveau, int graine)
{
    juce::AudioBuffer<float> b (canaux, n);
    juce::Random aleatoire (graine);
    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, niveau * (aleatoire.nextFloat() * 2.0f - 1.0f));
    return b;
}

// The sample of largest magnitude in one channel from `debut` on (the first of equals).
inline int indiceDuMax (const juce::AudioBuffer<float>& audio, int canal, int debut)
{
    int pic = debut;
    for (int i = debut; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (canal, i)) > std::abs (audio.getSample (canal, pic)))
            pic = i;
    return pic;
}
} // namespace essai
