#pragma once

#include "dsp/FluxNiveaux.h"
#include "reseau/Membre.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Between the processor and its network member: what the leader reads and sets,
// and the level report. The member and the report thread call in here; the
// processor only installs it.
namespace korvane::pont
{
// The parameter list the network sends: every ranged parameter, in order, with
// its id, name, normalised and plain values, text and number of steps.
juce::var listeParametres (const juce::AudioProcessor& processeur);

// The leader sets a parameter by id, normalised or in its own units (`brut`).
// An unknown id or a value that is no number changes nothing; others are clamped.
void regler (juce::AudioProcessorValueTreeState& parametres, const juce::String& id, double valeur, bool brut);

// Installs the three functions the member calls.
void relier (reseau::Membre& membre, juce::AudioProcessor& processeur, juce::AudioProcessorValueTreeState& parametres);

// The "mesures" report for one reading of the level feed, or void when none is
// due: unlinked, no sound for a second, or no sample counted.
juce::var rapportMesures (const FluxNiveaux::Releve& releve, bool relie, double msDepuisSon, double tempsMs,
                          double tempo);
} // namespace korvane::pont
