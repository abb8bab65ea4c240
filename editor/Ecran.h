#pragma once

#include "editor/DelaiEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The wide panel at the top of the editor. Left: the echo pattern the current
// settings produce, one bar per pass. Right: the last seconds of voice, echoes
// and ducking, scrolling one pixel per 10 ms. It reads only what the processor
// publishes, through atomics, on the message thread; it owns no timer: the
// frame calls `actualiser` on each of its ticks.
class DelaiEditor::Ecran : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Ecran (DelaiProcessor& p);
    ~Ecran() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Compares what the processor publishes now with what was last seen, keeps
    // the new values and repaints the whole panel when they differ. Returns
    // true when it asked for a repaint.
    bool actualiser();

    enum class Voie
    {
        haut,
        bas,
        centre
    };

    DelaiProcessor* processeur;
    int positionVue = -1;
    float duckingVu = 0.0f;
    Reglages reglagesVus;
    juce::Rectangle<float> zoneTitre, zoneSchema, zoneDirect, zoneDefilement, zoneDucking;

private:
    // What one bar of the echo diagram needs from the diagram as a whole.
    struct Barre
    {
        int k;             // 0 = the sound, then the echoes
        float x;           // centre
        float largeur;
        float niveau;      // dB, at most 0
        juce::Colour couleur;
        float yc, hauteurVoie;  // centre line and lane height
        float reduction;   // ducking, dB
    };

    void dessinerSchema (juce::Graphics& g, const Reglages& s);
    static void dessinerBarre (juce::Graphics& g, const Barre& barre, float gainVoie, Voie voie);
    static void ajouterLegende (juce::Graphics& g, juce::Rectangle<float>& rangee, juce::Colour pastille,
                                const juce::String& texte, bool contourSeul);
    // Draws the scrolling view; true when something is heard in it.
    bool dessinerDirect (juce::Graphics& g);
    void dessinerIndication (juce::Graphics& g);

    double frequence() const noexcept;
    float ducking() const noexcept;

    // One paint's lists, kept so that repainting does not allocate once they have grown.
    juce::RectangleList<float> colonnesEntree, colonnesEchos, colonnesDucking;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ecran)
};
