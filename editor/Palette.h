#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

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

// The colour with its alpha byte replaced by n.
inline juce::Colour avecAlpha (juce::Colour c, int n) noexcept { return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, n)); }

// An opacity a as an alpha byte: 0 at or below 0, 255 at or above 1, else rounded.
inline int alphaDeOpacite (double a) noexcept
{
    if (! (a > 0.0))
        return 0;
    if (a >= 1.0)
        return 255;
    return (int) std::lround (a * 255.0);
}

inline juce::Colour avecOpacite (juce::Colour c, double a) noexcept { return avecAlpha (c, alphaDeOpacite (a)); }

// The colour's alpha byte multiplied by k, rounded, at most 255.
inline juce::Colour attenue (juce::Colour c, double k) noexcept
{
    return avecAlpha (c, (int) std::min (255L, std::lround (c.getAlpha() * std::max (0.0, k))));
}
}
