#pragma once

#include "editor/DelaiEditor.h"

#include <functional>
#include <limits>

// A rotary knob that paints itself; an invisible rotary slider over the dial
// takes the mouse and is bound to the parameter.
class DelaiEditor::Bouton : public juce::Component, public juce::SettableTooltipClient
{
public:
    Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& idParametre, const char* titre, bool grand,
            int style, std::function<juce::String (double)> texteValeur, const char* legendeMin,
            const char* legendeMax, std::function<juce::String()> ligneSecondaire);
    ~Bouton() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The tooltip window asks the component under the mouse, which over the
    // dial is the inner slider: it carries the same help text.
    void setTooltip (const juce::String& texte) override;

    // The angle of a value (radians, 0 up, clockwise): the track runs from −3π/4 to +3π/4.
    double angle (double valeur) const;
    bool estBipolaire() const;

    struct Geometrie
    {
        float cy, r, R, cote, hauteurTitre, policeTitre, epaisseur;
        int graduations;
        float legende, policeLegende;
        int stries;
        float ombreAiguille, aiguille, decalageValeur, hauteurValeur;
        int glissement;
    };
    static const Geometrie& geometrie (bool grand);

    juce::Slider curseur;
    std::unique_ptr<juce::SliderParameterAttachment> attache;
    juce::String titre, legendeMin, legendeMax;
    std::function<juce::String()> ligneSecondaire;
    bool grand;
    int style;
    std::function<juce::String (double)> texteValeur;
    double valeurRepere = std::numeric_limits<double>::quiet_NaN();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bouton)
};
