#include "plugin/DelaiProcessor.h"

#include <cmath>

DelaiProcessor::DelaiProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true)),
      parametres (*this, nullptr, "MIRAVEL", createParameterLayout())
{
    for (size_t i = 0; i < valeursBrutes.size(); ++i)
    {
        valeursBrutes[i] = parametres.getRawParameterValue (korvane::idsParametres[i]);
        jassert (valeursBrutes[i] != nullptr);
    }
}

DelaiProcessor::~DelaiProcessor() = default;

void DelaiProcessor::prepareToPlay (double, int)
{
    // The dry path has no latency; the oversampler's delay is compensated inside the feedback loop.
    if (getLatencySamples() != 0)
        setLatencySamples (0);
}

void DelaiProcessor::effacerSortiesSansEntree (juce::AudioBuffer<float>& buffer) const
{
    const int entrees = getTotalNumInputChannels();

    for (int c = entrees; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}

void DelaiProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;
    effacerSortiesSansEntree (buffer);
}

void DelaiProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;
    effacerSortiesSansEntree (buffer);
}

Reglages DelaiProcessor::lireReglages() const
{
    const auto brut = [this] (int i) { return valeursBrutes[(size_t) i]->load (std::memory_order_relaxed); };
    // Choice indices: nearest integer, halves to even.
    const auto indice = [] (float v, int maxi) { return juce::jlimit (0, maxi, (int) std::nearbyint (v)); };
    // Time and output snap to 0.1 in single precision; percentages and cut-offs to whole numbers.
    const auto dixieme = [] (float v) { return std::round (v / 0.1f) * 0.1f; };

    Reglages r;
    r.sync = brut (0) > 0.5f;
    r.note = indice (brut (1), 5);
    r.rythme = indice (brut (2), 2);
    r.temps = dixieme (brut (3));
    r.tempo = tempoHote.load (std::memory_order_relaxed);
    r.feedback = std::round (brut (4));
    r.mode = indice (brut (5), 2);
    r.coupeHaut = std::round (brut (6));
    r.coupeBas = std::round (brut (7));
    r.modulation = std::round (brut (8));
    r.drive = std::round (brut (9));
    r.ducking = std::round (brut (10));
    r.largeur = std::round (brut (11));
    r.mix = std::round (brut (12));
    r.sortie = dixieme (brut (13));
    return r;
}

double DelaiProcessor::getTailLengthSeconds() const
{
    const Reglages r = lireReglages();
    const double d = r.tempsRetard();
    const double g = r.feedback / 100.0;

    if (g >= 0.98)
        return 20.0;

    double repetitions = 1.0;

    if (g > 0.001)
    {
        const double niveau = std::max (20.0 * std::log10 (g), -100.0);
        repetitions = std::ceil (60.0 / -niveau) + 1.0;
    }

    return std::min (repetitions * d + 0.1, 20.0);
}

juce::AudioProcessorEditor* DelaiProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void DelaiProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the parameters into the tree under the tree's lock.
    const juce::ValueTree copie = parametres.copyState();

    // The tree keeps its children in whatever order it created them; the saved
    // state lists them in layout order.
    juce::XmlElement racine (copie.getType().toString());

    for (const char* id : korvane::idsParametres)
    {
        const auto enfant = copie.getChildWithProperty ("id", juce::String (id));
        auto* element = racine.createNewChildElement ("PARAM");
        element->setAttribute ("id", id);
        element->setAttribute ("value", enfant.getProperty ("value").toString());
    }

    copyXmlToBinary (racine, destData);
}

void DelaiProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // getXmlFromBinary refuses short data, a wrong magic and a non-positive
    // length, reads at most the bytes present, and returns null on bad XML.
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml != nullptr && xml->hasTagName (parametres.state.getType()))
        parametres.replaceState (juce::ValueTree::fromXml (*xml));
}

bool DelaiProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto entree = layouts.getMainInputChannelSet();
    const auto sortie = layouts.getMainOutputChannelSet();

    return entree == sortie
        && (sortie == juce::AudioChannelSet::mono() || sortie == juce::AudioChannelSet::stereo());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DelaiProcessor();
}
