#pragma once

#include "editor/DelaiEditor.h"

// The SYNC switch: on/off, bound to its parameter; a click in the body writes
// the toggle as one complete gesture.
class DelaiEditor::Interrupteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Interrupteur (juce::RangedAudioParameter& parametre);
    ~Interrupteur() override = default;

    void mouseEnter (const juce::MouseEvent&) override { survol = true; repaint(); }
    void mouseExit (const juce::MouseEvent&) override { survol = false; repaint(); }
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::ParameterAttachment attache;
    bool allume = true;
    bool survol = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Interrupteur)
};
