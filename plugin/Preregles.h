#pragma once

#include "dsp/Reglages.h"
#include "dsp/TableParametres.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// The factory presets, written once: the renderer applies them, a build step
// turns them into the VST3 and LV2 preset files hosts list, the tests check both.
namespace korvane::preregles
{
struct Preregle
{
    juce::String nom;          // as hosts list it, French
    juce::String identifiant;  // the name in lower-case ASCII with hyphens: file names and URIs
    juce::String usage;        // one line on what it is for
    Reglages reglages;         // all fourteen parameters (the tempo is not part of a preset)
};

// In menu order: one per kind of source of the Auto's rules, then the classics.
const std::vector<Preregle>& tous();

// The preset with this name or identifier (case and accents ignored), or null.
const Preregle* chercher (const juce::String& nomOuIdentifiant);

// "Écho à bande" → "echo-a-bande".
juce::String identifiantDe (const juce::String& nom);

// The fourteen values in layout order, plain units (choices by index, the switch 0 or 1).
std::array<float, nombreParametres> valeurs (const Reglages& r);

// The plug-in's own saved state holding these values, byte for byte as the
// plug-in saves it.
juce::MemoryBlock etat (const Preregle& p);
} // namespace korvane::preregles
