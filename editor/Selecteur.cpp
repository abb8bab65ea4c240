#include "editor/Selecteur.h"

#include "editor/Palette.h"
#include "editor/Textes.h"

#include <cmath>

using namespace korvane::theme;
using korvane::textes::policeLibelle;
using korvane::textes::policeTexte;

namespace
{
juce::StringArray depuisC (std::initializer_list<const char*> textes)
{
    juce::StringArray liste;
    for (const char* t : textes)
        liste.add (juce::String::fromUTF8 (t));
    return liste;
}

constexpr float hautCorps = 22.0f, hauteurCorps = 32.0f;
} // namespace

DelaiEditor::Selecteur::Selecteur (juce::RangedAudioParameter& parametre, const char* titreSelecteur,
                                   std::initializer_list<const char*> lib, std::initializer_list<const char*> sousLib)
    : titre (juce::String::fromUTF8 (titreSelecteur)),
      libelles (depuisC (lib)),
      sousLibelles (depuisC (sousLib)),
      attache (parametre,
               [this] (float valeur)
               {
                   indexCourant = indexPour (valeur, libelles.size());
                   repaint();
               },
               nullptr)
{
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int DelaiEditor::Selecteur::indexPour (float valeur, int nombre)
{
    if (! std::isfinite (valeur))
        return 0;
    return juce::jlimit (0, std::max (0, nombre - 1), (int) std::nearbyint (juce::jlimit (-1.0f, 1.0e6f, valeur)));
}

void DelaiEditor::Selecteur::fixerActif (bool actifVoulu)
{
    if (actifVoulu == actif)
        return;
    actif = actifVoulu;
    setMouseCursor (actif ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

float DelaiEditor::Selecteur::largeurSegment() const
{
    return (getWidth() - 4.0f) / (float) std::max (1, libelles.size());
}

int DelaiEditor::Selecteur::segmentSous (juce::Point<float> position) const
{
    if (position.y < hautCorps || position.y >= hautCorps + hauteurCorps)
        return -1;
    const float sw = largeurSegment();
    for (int i = 0; i < libelles.size(); ++i)
    {
        const float xi = 2.0f + i * sw;
        if (position.x >= xi && position.x < xi + sw)
            return i;
    }
    return -1;
}

void DelaiEditor::Selecteur::mouseMove (const juce::MouseEvent& e)
{
    const int survole = segmentSous (e.position);
    if (survole != indexSurvol)
    {
        indexSurvol = survole;
        repaint();
    }
}

void DelaiEditor::Selecteur::mouseExit (const juce::MouseEvent&)
{
    indexSurvol = -1;
    repaint();
}

void DelaiEditor::Selecteur::mouseDown (const juce::MouseEvent& e)
{
    if (! actif)
        return;
    const int i = segmentSous (e.position);
    // The attachment does nothing when the parameter already has this value.
    if (i >= 0)
        attache.setValueAsCompleteGesture ((float) i);
}

void DelaiEditor::Selecteur::paint (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const float w = (float) getWidth();
    const int n = libelles.size();
    const float sw = largeurSegment();
    const double k = actif ? 1.0 : 0.38;

    g.setColour (avecOpacite (pal.texte, k));
    g.setFont (policeLibelle (11.5f));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, w, std::min ((float) getHeight(), 16.0f)), juce::Justification::centred, true);

    g.setColour (pal.surface);
    g.fillRoundedRectangle (2.0f, hautCorps, w - 4.0f, hauteurCorps, 7.0f);

    for (int i = 0; i < n; ++i)
    {
        const float xi = 2.0f + i * sw;
        const auto pastille = juce::Rectangle<float> (xi + 2.0f, 24.0f, std::max (0.0f, sw - 4.0f), 28.0f);
        juce::Colour couleurLibelle;

        if (i == indexCourant)
        {
            g.setGradientFill (juce::ColourGradient (attenue (pal.degradeActifHaut, k), xi, hautCorps,
                                                     attenue (pal.degradeActifBas, k), xi + sw, hautCorps + hauteurCorps, false));
            g.fillRoundedRectangle (pastille, 5.5f);
            couleurLibelle = pal.texteSurAccent;
        }
        else if (i == indexSurvol && actif)
        {
            g.setColour (avecAlpha (pal.surfaceSurvol, 178));
            g.fillRoundedRectangle (pastille, 5.5f);
            couleurLibelle = attenue (pal.texte, k);
        }
        else
            couleurLibelle = attenue (pal.texteSecondaire, k);

        g.setColour (couleurLibelle);
        g.setFont (policeLibelle (10.0f));
        g.drawFittedText (libelles[i], juce::Rectangle<int> (juce::roundToInt (xi) + 3, 22, std::max (0, juce::roundToInt (sw) - 6), 32),
                          juce::Justification::centred, 1, 0.75f);

        g.setColour (attenue (i == indexCourant ? avecAlpha (pal.texteAccent, 230) : pal.texteDiscret, k));
        g.setFont (policeTexte (10.0f, false));
        g.drawFittedText (sousLibelles[i], juce::Rectangle<int> (juce::roundToInt (xi - 4.0f), 58, juce::roundToInt (sw + 8.0f), 13),
                          juce::Justification::centred, 1, 0.8f);
    }

    g.setColour (attenue (pal.contour, k));
    g.drawRoundedRectangle (2.5f, 22.5f, std::max (0.0f, w - 5.0f), 31.0f, 7.0f, 1.0f);
}
