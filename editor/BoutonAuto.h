#pragma once

#include "editor/DelaiEditor.h"

#include <functional>

// The AUTO button: shows the Auto controller's state (countdown, pulse,
// progress, failure outline, undo body) and runs its click action.
class DelaiEditor::BoutonAuto : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit BoutonAuto (DelaiProcessor& processeur);
    ~BoutonAuto() override = default;

    void mouseEnter (const juce::MouseEvent&) override { survol = true; repaint(); }
    void mouseExit (const juce::MouseEvent&) override { survol = false; repaint(); }
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Brings the label, state and progress up to date; repaints (and says so)
    // when something visible changed, and always while listening or computing.
    bool rafraichir();

    // The label for a controller state, its progress and the samples captured.
    static juce::String libellePour (korvane::autoreglage::Etat etat, float progression, int captures);

    DelaiProcessor& processeur;
    std::function<void()> surClic;
    juce::String libelle;
    int etatAffiche = 0;
    float progressionAffichee = 0.0f;
    bool survol = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoutonAuto)
};
