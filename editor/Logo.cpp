#include "editor/Logo.h"

#include "editor/Palette.h"

#include <cmath>

namespace korvane::theme
{
namespace
{
// Everything below is drawn at height 15 and scaled: one unit is one pixel there.
constexpr float largeurBarre = 1.8f, pasBarre = 2.7f, pasGroupe = 9.2f;
constexpr float largeurMarque = 2.0f * pasGroupe + 2.0f * pasBarre + largeurBarre;  // 25.6
constexpr float hauteurMarque = 22.5f;
constexpr float ecartMot = 5.0f;
constexpr float capitales = 16.0f, ligneDeBase = 7.5f;  // below the centre line
constexpr float trait = 2.5f, demiTrait = trait / 2.0f;
constexpr float interLettre = 2.45f, approcheVA = -3.0f, approcheRV = -1.0f;  // optical kerning

// Each group repeats the same three bars, lower and fainter: an echo of the first.
constexpr float formeGroupe[3] = { 0.56f, 1.0f, 0.74f };
constexpr float echelleGroupe[3] = { 1.0f, 0.84f, 0.68f };
constexpr float opaciteGroupe[3] = { 1.0f, 0.62f, 0.36f };

// Centre lines of the capitals, in a box of `capitales` high with y going down.
// Strokes that end on the top or bottom edge overshoot it: the wordmark is
// clipped to the capitals' band, which cuts their ends flat.
float lettre (juce::Path& p, char c, float x0)
{
    const auto ligne = [&] (std::initializer_list<juce::Point<float>> points)
    {
        bool premier = true;
        for (auto pt : points)
        {
            if (premier)
                p.startNewSubPath (x0 + pt.x, pt.y);
            else
                p.lineTo (x0 + pt.x, pt.y);
            premier = false;
        }
    };
    const float haut = -2.0f, bas = capitales + 2.0f;

    switch (c)
    {
        case 'K':
            ligne ({ { demiTrait, haut }, { demiTrait, bas } });
            ligne ({ { 1.6f, 10.9f }, { 11.4f, haut } });
            ligne ({ { 5.0f, 6.6f }, { 11.43f, bas } });
            return 11.5f;
        case 'O':
        {
            const float l = 13.5f;
            p.addEllipse (x0 + demiTrait, demiTrait, l - trait, capitales - trait);
            return l;
        }
        case 'R':
        {
            const float y1 = demiTrait, y2 = 9.2f, rayon = (y2 - y1) / 2.0f;
            const float cx = 10.6f - demiTrait - rayon;
            ligne ({ { demiTrait, haut }, { demiTrait, bas } });
            p.startNewSubPath (x0 + demiTrait, y1);
            p.lineTo (x0 + cx, y1);
            p.addCentredArc (x0 + cx, y1 + rayon, rayon, rayon, 0.0f, 0.0f, juce::MathConstants<float>::pi, false);
            p.lineTo (x0 + demiTrait, y2);
            ligne ({ { 5.6f, y2 }, { 11.29f, bas } });
            return 11.5f;
        }
        case 'V':
            ligne ({ { 0.71f, haut }, { 6.25f, capitales + 1.0f }, { 11.79f, haut } });
            return 12.5f;
        case 'A':
            ligne ({ { 0.71f, bas }, { 6.25f, -1.0f }, { 11.79f, bas } });
            ligne ({ { 2.8f, 11.3f }, { 9.7f, 11.3f } });
            return 12.5f;
        case 'N':
            ligne ({ { demiTrait, bas }, { demiTrait, 0.0f }, { 11.5f - demiTrait, capitales }, { 11.5f - demiTrait, haut } });
            return 11.5f;
        case 'E':
            ligne ({ { demiTrait, haut }, { demiTrait, bas } });
            ligne ({ { 0.0f, demiTrait }, { 9.5f, demiTrait } });
            ligne ({ { 0.0f, 8.0f }, { 8.6f, 8.0f } });
            ligne ({ { 0.0f, capitales - demiTrait }, { 9.5f, capitales - demiTrait } });
            return 9.5f;
        default:
            return 0.0f;
    }
}

struct Mot
{
    juce::Path contour;
    float largeur = 0.0f;
};

// The wordmark's outline at unit scale, top of the capitals at y = 0.
const Mot& motUnitaire()
{
    static const Mot mot = []
    {
        Mot m;
        juce::Path lignes;
        float x = 0.0f;
        char precedente = 0;
        for (const char* lettres = "KORVANE"; *lettres != 0; ++lettres)
        {
            const char c = *lettres;
            if (precedente != 0)
                x += interLettre + (precedente == 'V' && c == 'A'   ? approcheVA
                                   : precedente == 'R' && c == 'V' ? approcheRV
                                                                   : 0.0f);
            x += lettre (lignes, c, x);
            precedente = c;
        }
        juce::PathStrokeType (trait, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (m.contour, lignes);
        m.largeur = x;
        return m;
    }();
    return mot;
}
} // namespace

float largeurLogo (float hauteur) noexcept
{
    return (largeurMarque + ecartMot + motUnitaire().largeur) * hauteur / 15.0f;
}

void dessinerLogo (juce::Graphics& g, float gauche, float centreY, float hauteur)
{
    if (! (hauteur > 0.0f) || ! std::isfinite (gauche) || ! std::isfinite (centreY))
        return;

    const auto& pal = paletteSombre;
    const float s = hauteur / 15.0f;

    const juce::ColourGradient degrade (pal.logoHaut, gauche, centreY + s * hauteurMarque / 2.0f,
                                        pal.logoBas, gauche + s * largeurMarque, centreY - s * hauteurMarque / 2.0f, false);
    for (int groupe = 0; groupe < 3; ++groupe)
    {
        juce::Path barres;
        for (int i = 0; i < 3; ++i)
        {
            const float h = s * hauteurMarque * echelleGroupe[groupe] * formeGroupe[i];
            const float x = gauche + s * ((float) groupe * pasGroupe + (float) i * pasBarre);
            barres.addRoundedRectangle (x, centreY - h / 2.0f, s * largeurBarre, h, s * largeurBarre / 2.0f);
        }
        juce::FillType remplissage (degrade);
        remplissage.setOpacity (opaciteGroupe[groupe]);
        g.setFillType (remplissage);
        g.fillPath (barres);
    }

    const auto& mot = motUnitaire();
    const float x0 = gauche + s * (largeurMarque + ecartMot);
    const float y0 = centreY + s * (ligneDeBase - capitales);
    const auto vers = juce::AffineTransform::scale (s).translated (x0, y0);

    juce::Path bande;
    bande.addRectangle (0.0f, 0.0f, mot.largeur, capitales);

    juce::Graphics::ScopedSaveState etat (g);
    g.reduceClipRegion (bande, vers);
    g.setColour (pal.logoTexte);
    g.fillPath (mot.contour, vers);
}
} // namespace korvane::theme
