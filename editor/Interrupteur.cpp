#include "editor/Interrupteur.h"

#include "editor/Palette.h"
#include "editor/Textes.h"

using namespace korvane::theme;
using korvane::textes::policeLibelle;
using korvane::textes::policeTexte;

DelaiEditor::Interrupteur::Interrupteur (juce::RangedAudioParameter& parametre)
    : attache (parametre,
               [this] (float valeur)
               {
                   allume = valeur > 0.5f;
                   repaint();
               },
               nullptr)
{
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DelaiEditor::Interrupteur::mouseUp (const juce::MouseEvent& e)
{
    // Pressing and moving off the body cancels the click.
    const auto p = e.position;
    if (p.x >= 0.0f && p.x < (float) getWidth() && p.y >= 22.0f && p.y < 54.0f)
        attache.setValueAsCompleteGesture (allume ? 0.0f : 1.0f);
}

void DelaiEditor::Interrupteur::paint (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const float w = (float) getWidth();

    g.setColour (pal.texte);
    g.setFont (policeLibelle (11.5f));
    g.drawText ("SYNC", juce::Rectangle<float> (0.0f, 0.0f, w, std::min ((float) getHeight(), 16.0f)), juce::Justification::centred, true);

    g.setColour (survol ? pal.surfaceSurvol : pal.surface);
    g.fillRoundedRectangle (0.0f, 22.0f, w, 32.0f, 7.0f);
    g.setColour (allume ? avecAlpha (pal.accent, 204) : pal.contour);
    g.drawRoundedRectangle (0.5f, 22.5f, std::max (0.0f, w - 1.0f), 31.0f, 7.0f, 1.0f);

    if (allume)
    {
        g.setColour (avecAlpha (pal.accent, 64));
        g.fillEllipse (6.0f, 29.0f, 18.0f, 18.0f);
    }
    g.setColour (allume ? pal.accent : pal.pastilleEteinte);
    g.fillEllipse (10.5f, 33.5f, 9.0f, 9.0f);

    g.setColour (allume ? pal.texte : pal.texteSecondaire);
    g.setFont (policeTexte (12.0f, true));
    g.drawText (allume ? "Tempo" : "ms", juce::Rectangle<float> (26.0f, 22.0f, std::max (0.0f, w - 26.0f), 32.0f),
                juce::Justification::centredLeft, true);

    g.setColour (allume ? avecAlpha (pal.texteAccent, 230) : pal.texteDiscret);
    g.setFont (policeTexte (10.0f, false));
    g.drawFittedText (allume ? "sur le tempo" : "en millisecondes", juce::Rectangle<int> (-6, 58, juce::roundToInt (w + 12.0f), 13),
                      juce::Justification::centred, 1, 0.8f);
}
