#pragma once

#include "dsp/TableParametres.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace korvane
{
// Skew that puts `centre` at the middle of the knob (normalised 0.5).
double skewPourCentre (double debut, double fin, double centre);

// Value texts shown by hosts (the unit is the parameter's label).
juce::String texteEntierArrondi (float valeur);
juce::String texteTemps (float valeur);
juce::String texteCoupeHaut (float valeur);
juce::String texteSortie (float valeur);

// Text to value, as hosts hand typed values: the number at the start of the text
// ("37.5 ms" → 37.5), 0 when there is none, ± the largest float beyond it. Read
// without juce::String::getFloatValue, whose exponent overflows on long input.
float nombreEnTete (const juce::String& texte);
} // namespace korvane

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
