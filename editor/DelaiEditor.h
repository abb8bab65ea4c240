#pragma once

#include "editor/Theme.h"
#include "plugin/DelaiProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The plug-in's window: one fixed 1160 × 680 editor. It only reads what the
// processor publishes, on the message thread, and repaints what changed.
class DelaiEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    class Bouton;
    class Selecteur;
    class Interrupteur;
    class BoutonAuto;
    class Ecran;

    static constexpr int largeurFenetre = 1160, hauteurFenetre = 680;

    explicit DelaiEditor (DelaiProcessor&);
    ~DelaiEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void appliquerTheme();
    void appliquerSync();
    void dessinerCarte (juce::Graphics&);

    // The background picture, decoded once, and its device-resolution cache with
    // the cards' shadows.
    struct Carte
    {
        float x, y, largeur, hauteur, rayon;
    };
    struct Decor
    {
        const void* donnees = nullptr;
        size_t taille = 0;
        juce::Image image, cache;
        std::vector<Carte> cartes;
    };

    DelaiProcessor& processeur;
    std::unique_ptr<Ecran> ecran;
    std::unique_ptr<Bouton> boutonNote, boutonTemps, boutonFeedback, boutonCoupeBas, boutonCoupeHaut, boutonDrive,
        boutonModulation, boutonDucking, boutonLargeur, boutonMix, boutonSortie;
    std::unique_ptr<Selecteur> selecteurRythme, selecteurMode;
    std::unique_ptr<Interrupteur> interrupteurSync;
    std::unique_ptr<BoutonAuto> boutonAuto;
    juce::String texteAuto;
    juce::LookAndFeel_V4 apparence;
    // JUCE on Linux shows tips only while one of its own windows has the
    // keyboard focus, which an editor embedded in a host's window seldom has:
    // here a pointer resting over a control is enough, and no focus is taken.
    class Bulles final : public juce::TooltipWindow
    {
    public:
        using juce::TooltipWindow::TooltipWindow;
        juce::String getTipFor (juce::Component&) override;
    };
    Bulles bulles { this, 500 };
    bool relieAffiche = false;
    bool syncAffiche = true;
    double tempoAffiche = 0.0;
    bool tempoConnuAffiche = false;
    int rythmeAffiche = -1;
    juce::Rectangle<int> zoneEntete, zoneEcran, zoneCarte, zonePied;
    korvane::theme::Suivi suivi;
    int compteurTicks = 0;
    std::unique_ptr<Decor> decor;

    // The footer's texts, as drawn.
    juce::String texteTempo() const;
    juce::String texteLien() const;

    // What one tick of the timer repainted.
    struct Repeints
    {
        bool pied = false, boutonsTemps = false, boutonNote = false, ecran = false, boutonAuto = false, sync = false;
        bool aucun() const { return ! (pied || boutonsTemps || boutonNote || ecran || boutonAuto || sync); }
    };
    // One tick: polls the processor and repaints only what changed.
    Repeints tic();
    // In the standalone application: French for the window's and dialogs' framework texts.
    void traduireCadre();

private:
    void timerCallback() override { tic(); }
    void dessinerFond (juce::Graphics&);
    void dessinerEntete (juce::Graphics&);
    void dessinerPied (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelaiEditor)
};
