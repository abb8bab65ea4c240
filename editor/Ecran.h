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
    // the new values and repaints what they change: the whole panel for the
    // settings, the bars and the ducking value for the ducking, the scrolling
    // half for the history (nothing while the view stays silent). Returns true
    // when it asked for a repaint; `zoneRepeinte` is then what it asked for.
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
    bool tempoConnuVu = false;
    double frequenceVue = 0.0;
    const void* paletteVue = nullptr;
    // The newest history point that shows anything (a column or the hint's absence); -1 for none.
    long long dernierPointAudible = -1;
    juce::Rectangle<int> zoneRepeinte;
    juce::Rectangle<float> zoneTitre, zoneSchema, zoneDirect, zoneDefilement, zoneDucking;

    // How many times the still part was drawn into its image (for tests).
    int constructionsFond = 0;
    // False paints every part directly, as the reference the kept image must match.
    bool garderFond = true;

    // The line beside the title: the time's other reading and the tempo it was computed with.
    juce::String texteSousTitre (const Reglages& s) const;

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

    // The diagram's geometry and gains, from one settings snapshot.
    struct Schema
    {
        double fb, d, g1, g6, assombrissement, w;
        bool mono;
        int nbEchos;
        float xSchema, p, yc, L, b;
        float x (int k) const noexcept;
        double gain (int k) const;
    };
    Schema schema (const Reglages& s) const;

    // What does not move from tick to tick: the frame, the diagram without its
    // bars (they follow the ducking), the scales and captions of the scrolling view.
    void dessinerCadre (juce::Graphics& g) const;
    void dessinerSchemaFixe (juce::Graphics& g, const Reglages& s, const Schema& sc);
    void dessinerDirectFixe (juce::Graphics& g);
    // Height in the scrolling zone of a level in dB (0 at the top, −60 at the bottom).
    float yNiveau (float db) const;
    void dessinerBarres (juce::Graphics& g, const Reglages& s, const Schema& sc);
    // The still part, kept as an image at device resolution; false when the
    // scale has no whole number of device pixels per point (then nothing is kept).
    bool preparerFond (const Reglages& s, const Schema& sc, float echelle);
    juce::Rectangle<int> zoneColonnes() const;
    juce::Rectangle<int> zoneBarres() const;
    juce::Rectangle<int> zoneValeurDucking() const;

    struct CleFond
    {
        int largeur = 0, hauteur = 0;
        float echelle = 0.0f;
        const void* palette = nullptr;
        Reglages reglages;
        bool tempoConnu = false;
        double frequence = 0.0;
    };
    juce::Image fond;
    CleFond cleFond;
    static void dessinerBarre (juce::Graphics& g, const Barre& barre, float gainVoie, Voie voie);
    static void ajouterLegende (juce::Graphics& g, juce::Rectangle<float>& rangee, juce::Colour pastille,
                                const juce::String& texte, bool contourSeul);
    // Draws the ducking value and the columns of the scrolling view; true when something is heard in it.
    bool dessinerDirect (juce::Graphics& g);
    void dessinerIndication (juce::Graphics& g);

    double frequence() const noexcept;
    float ducking() const noexcept;

    // One paint's lists, kept so that repainting does not allocate once they have grown.
    juce::RectangleList<float> colonnesEntree, colonnesEchos, colonnesDucking, bordsEntree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ecran)
};
