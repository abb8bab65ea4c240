#pragma once

#include "editor/DelaiEditor.h"

// A segmented choice bar bound to a choice parameter; a click writes the
// choice as one complete gesture.
class DelaiEditor::Selecteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    Selecteur (juce::RangedAudioParameter& parametre, const char* titre, std::initializer_list<const char*> libelles,
               std::initializer_list<const char*> sousLibelles);
    ~Selecteur() override = default;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void fixerActif (bool actifVoulu);
    // The segment under a point of the body, or −1.
    int segmentSous (juce::Point<float> position) const;
    // The segment a plain parameter value selects: nearest, within the bar.
    static int indexPour (float valeur, int nombre);

    juce::String titre;
    juce::StringArray libelles, sousLibelles;
    juce::ParameterAttachment attache;
    int indexCourant = 0;
    int indexSurvol = -1;
    bool actif = true;

private:
    float largeurSegment() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selecteur)
};
