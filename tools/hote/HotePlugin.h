#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

// A small offline VST3 and LV2 host: loads a built bundle the way a DAW does, sets its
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

// The plain value of a parameter in its own units (choices by index), read back
// from the plug-in's own text of its value, as precise as that text ("110",
// "85.3"); nothing when the text is not a number ("Off").
std::optional<double> valeurPlaine (const juce::AudioProcessorParameter& parametre);

class TeteLecture;

// A render through one instance: prepared for `canaux` channels with a play head
// that reports `tempo` and a running transport, fed block after block, released
// when it goes. An instance that cannot take mono (an LV2 has fixed stereo
// ports) renders a mono signal in stereo: the signal feeds both inputs and the
// output is the average of both channels. A buffer handed to an instance must
// always have the channels it was prepared for: a missing channel would reach
// the plug-in as an unconnected port.
class Rendu
{
public:
    Rendu (juce::AudioPluginInstance& instance, int canaux, double frequence, int tailleBloc, double tempo);
    ~Rendu();

    // Why the instance cannot render these channels; empty when it can.
    const juce::String& erreur() const noexcept { return raison; }
    // How the channels are adapted to the instance; empty when they are not.
    const juce::String& adaptation() const noexcept { return remarque; }

    // Renders samples [debut, debut + n) of `audio` (with the channels given at
    // construction) in place, in blocks of at most the block length; the
    // transport runs on from one call to the next.
    void traiter (juce::AudioBuffer<float>& audio, int debut, int n);

private:
    juce::AudioPluginInstance& instance;
    const int canaux, tailleBloc;
    int canauxInstance = 0;
    bool prepare = false;
    juce::String raison, remarque;
    std::unique_ptr<TeteLecture> tete;
    juce::AudioBuffer<float> stereo;   // the mono adaptation's block
    juce::MidiBuffer midi;
};

// Renders `audio` in place in blocks of `tailleBloc`, with a play head that
// reports `tempo` and a running transport. False, with nothing rendered, when
// the instance cannot render that many channels.
bool rendre (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, double frequence,
             int tailleBloc, double tempo);
} // namespace korvane::hote
