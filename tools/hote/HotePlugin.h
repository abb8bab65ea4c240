#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A small offline VST3 host: loads a built bundle the way a DAW does, sets its
// parameters by identifier and renders buffers through it. Shared by the
// command-line renderer and the tests.
namespace korvane::hote
{
struct PluginHote
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Loads the first plug-in of `bundle`; empty instance and a message on failure.
PluginHote charger (const juce::File& bundle, double frequence, int tailleBloc, juce::String& erreur);

// The plug-in's own saved state, unwrapped from the VST3 host's envelope
// (null when the plug-in does not save XML).
std::unique_ptr<juce::XmlElement> etatInterne (juce::AudioPluginInstance& instance);

// The identifier of each parameter, by index; empty for the host's own (bypass).
juce::StringArray identifiants (juce::AudioPluginInstance& instance);

// Index of the parameter with identifier `id`, or -1.
int indiceParametre (juce::AudioPluginInstance& instance, const juce::String& id);

// Sets a parameter from a plain value in its own units (choices by index,
// switches 0 or 1), as a host gesture.
void reglerValeur (juce::AudioProcessorParameter& parametre, double valeur);

// Text shown for the parameter's current value, with its unit.
juce::String texteValeur (const juce::AudioProcessorParameter& parametre);

// Renders `audio` in place in blocks of `tailleBloc`, with a play head that
// reports `tempo` and a running transport.
void rendre (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, double frequence,
             int tailleBloc, double tempo);
} // namespace korvane::hote
