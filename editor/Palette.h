#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace korvane::theme
{
// The named colours every control paints with: one entry per visual role.
struct Palette
{
    juce::Colour fondFenetre;
    juce::Colour surface;
    juce::Colour surfaceCreuse;
    juce::Colour contour;
    juce::Colour surfaceSurvol;
    juce::Colour texte;
    juce::Colour texteSecondaire;
    juce::Colour texteDiscret;
    juce::Colour texteEcran1;
    juce::Colour texteEcran2;
    juce::Colour texteEcran3;
    juce::Colour graduation;
    juce::Colour ambre;
    juce::Colour ambre2;
    juce::Colour fondHaut;
    juce::Colour fondBas;
    juce::Colour ecranHaut;
    juce::Colour ecranBas;
    juce::Colour voileAccent;
    juce::Colour voileAccentFort;
    juce::Colour grisEcran;
    juce::Colour pisteBouton;
    juce::Colour accentSombre;
    juce::Colour accent;
    juce::Colour accentClair;
    juce::Colour accentFonce;
    juce::Colour texteAccent;
    juce::Colour accentFonce2;
    juce::Colour degradeActifHaut;
    juce::Colour degradeActifBas;
    juce::Colour texteSurAccent;
    juce::Colour reflet;
    juce::Colour pastilleEteinte;
    juce::Colour ombreBouton;
    juce::Colour corpsHaut;
    juce::Colour corpsBas;
    juce::Colour strie;
    juce::Colour strieAlternee;
    juce::Colour bordCapuchon;
    juce::Colour capuchonClair;
    juce::Colour capuchonSombre;
    juce::Colour refletCapuchon;
    juce::Colour ombreAiguille;
    juce::Colour aiguilleRepos;
    juce::Colour aiguilleMelange;
    float aiguilleProportion;
    juce::Colour refletCarte;
    juce::Colour rainure;
    juce::Colour rainureHorizontale;
    juce::Colour rainureClaire;
    juce::Colour logoTexte;
    juce::Colour logoHaut;
    juce::Colour logoBas;
};

extern const Palette paletteClaire;
extern const Palette paletteSombre;

// The palette components read while painting (message thread). The dark one until an
// editor applies its theme.
const Palette& paletteCourante() noexcept;
void choisirPalette (const Palette& palette) noexcept;
}
