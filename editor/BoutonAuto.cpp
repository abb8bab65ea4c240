/*
 * Shows the Auto controller's state on a button and passes clicks to it. rafraichir() copies
 * label, state and progress from the controller into the members, and paint() draws from those
 * copies alone. The constructor, each click and the editor's tic() call rafraichir(). The pulse is
 * computed from the clock inside paint(), so it moves only because rafraichir() keeps asking for
 * repaints while listening or computing.
 */
#include "editor/BoutonAuto.h"

#include "editor/Palette.h"
#include "editor/Textes.h"

#include <cmath>

using korvane::autoreglage::Etat;

DelaiEditor::BoutonAuto::BoutonAuto (DelaiProcessor& p) : processeur (p)
{
    setTooltip (korvane::textes::utf8 (korvane::textes::aide::autoReglage));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    rafraichir();
}

juce::String DelaiEditor::BoutonAuto::libellePour (Etat etat, float progression, int captures)
{
    switch (etat)
    {
        case Etat::Ecoute:
        {
            // The seconds of sound still to capture: silence does not count, so
            // the countdown stands still while the track is silent.
            const double reste = std::ceil ((1.0 - (double) progression) * 6.0);
            // Progress 0 gives 6, 0.5 gives 3, 0.9 gives ceil (0.6) = 1 and 1 gives 0. A progress
            // that is not finite gives 0, and the limits apply before the cast so that it stays in
            // int range.
            const int s = std::isfinite (reste) ? (int) juce::jlimit (-1.0, 6.0, reste) : 0;
            // Tested before the capture count: once no seconds remain, the label already announces
            // the computation, even if the state is still listening.
            if (s <= 0)
                return juce::String::fromUTF8 ("CALCUL\xe2\x80\xa6");
            if (captures <= 0)
                return juce::String::fromUTF8 ("LANCE LA LECTURE\xe2\x80\xa6");
            // The literal is split after the accented letter's bytes because the C that follows is
            // a hex digit and would be read as part of the escape.
            return juce::String::fromUTF8 ("\xc3\x89" "COUTE\xe2\x80\xa6 ") + juce::String (s) + " s";
        }
        case Etat::Calcul:
            return juce::String::fromUTF8 ("CALCUL\xe2\x80\xa6");
        case Etat::Applique:
            return "ANNULER L'AUTO";
        case Etat::Inactif:
        case Etat::Echec:
        default:
            return "AUTO";
    }
}

bool DelaiEditor::BoutonAuto::rafraichir()
{
    const auto& controleur = processeur.autoReglage;
    const Etat etat = controleur.etat();
    const float progression = controleur.progression();
    const auto nouveau = libellePour (etat, progression, controleur.echantillonsCaptures());

    // Uses the state shown until now, not the new one, so the call that leaves listening or
    // computing repaints too; entering them is caught by the state comparison below.
    const bool enCours = etatAffiche == (int) Etat::Ecoute || etatAffiche == (int) Etat::Calcul;
    const bool aRepeindre = nouveau != libelle || (int) etat != etatAffiche
                         || std::abs (progression - progressionAffichee) > 0.004f || enCours;

    libelle = nouveau;
    etatAffiche = (int) etat;
    progressionAffichee = progression;

    if (aRepeindre)
        repaint();
    return aRepeindre;
}

void DelaiEditor::BoutonAuto::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
        return;  // pressed, then moved off: no click

    // The controller acts first, so that the refresh shows its new state without waiting for the
    // next tick; the click callback comes last and finds the button up to date.
    processeur.autoReglage.basculer (processeur.parametres);
    rafraichir();
    if (surClic)
        surClic();
}

void DelaiEditor::BoutonAuto::paint (juce::Graphics& g)
{
    using namespace korvane::theme;
    const auto& pal = paletteCourante();
    // One pixel less than the component, with the half-pixel offset below, puts the 1 px outline
    // on pixel centres, where it stays sharp.
    const float W = (float) std::max (0, getWidth() - 1), H = (float) std::max (0, getHeight() - 1);
    const auto etat = (Etat) etatAffiche;
    const bool enCours = etat == Etat::Ecoute || etat == Etat::Calcul;
    // Swings between 0 and 1 at 6 radians per second, about one beat every 1.05 s; it stays 0 in
    // the other states.
    const double p = enCours ? 0.5 + 0.5 * std::sin (6.0 * juce::Time::getMillisecondCounterHiRes() / 1000.0) : 0.0;

    const juce::Rectangle<float> corps (0.5f, 0.5f, W, H);
    if (etat == Etat::Applique)
    {
        g.setGradientFill (juce::ColourGradient (pal.degradeActifHaut, 0.5f, 0.5f, pal.degradeActifBas, W + 0.5f, H + 0.5f, false));
        g.fillRoundedRectangle (corps, 7.0f);
        if (survol)
        {
            g.setColour (pal.reflet);
            g.fillRoundedRectangle (corps, 7.0f);
        }
    }
    else
    {
        g.setColour (survol ? pal.surfaceSurvol : pal.surface);
        g.fillRoundedRectangle (corps, 7.0f);
        if (etat == Etat::Echec)
            g.setColour (avecAlpha (pal.ambre, 204));
        else if (enCours)
            g.setColour (avecOpacite (pal.accent, 0.55 + 0.4 * p));
        else
            g.setColour (avecOpacite (pal.accent, 0.7));
        g.drawRoundedRectangle (corps, 7.0f, 1.0f);
    }

    const float c = H * 0.5f + 0.5f;
    if (enCours)
    {
        // The halo and the dot share the centre x = 18.5 (9.5 + 9 and 14 + 4.5), so a change to
        // one must follow in the other.
        g.setColour (avecOpacite (pal.accent, 0.15 + 0.25 * p));
        g.fillEllipse (9.5f, c - 9.0f, 18.0f, 18.0f);
    }

    if (etat == Etat::Applique)
        g.setColour (pal.texteSurAccent);
    else if (enCours)
        g.setColour (pal.accent.interpolatedWith (pal.accentClair, (float) p));
    else
        g.setColour (pal.pastilleEteinte);
    g.fillEllipse (14.0f, c - 4.5f, 9.0f, 9.0f);

    g.setColour (etat == Etat::Applique ? pal.texteSurAccent : pal.texte);
    g.setFont (korvane::textes::policeLibelle (11.5f));
    const float largeurTexte = std::max (0.0f, std::max (0.0f, W + 0.5f - 34.5f) - 8.0f);
    g.drawFittedText (libelle, juce::Rectangle<int> (34, 0, juce::roundToInt (largeurTexte), juce::roundToInt (H)),
                      juce::Justification::centred, 1, 0.8f);

    if (etat == Etat::Ecoute)
    {
        // On a button 196 wide, W is 195: the bar starts at 34.5, is 151 long and stops 10 px
        // before the right edge of the body.
        const juce::Rectangle<float> piste (34.5f, H + 0.5f - 6.0f, W - 44.0f, 2.5f);
        g.setColour (pal.contour);
        g.fillRoundedRectangle (piste, 1.2f);
        g.setColour (pal.accent);
        g.fillRoundedRectangle (piste.withWidth (std::max (0.0f, (W - 44.0f) * juce::jlimit (0.0f, 1.0f, progressionAffichee))), 1.2f);
    }
}
