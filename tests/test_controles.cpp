/*
 * Drives the editor's dials, segmented selector and switch against a real processor, and checks
 * three things: the pixels they paint, the values that reach the parameters and the gestures that
 * a listening host counts. The controls are built inside a fixture that selects the light palette
 * first and puts the dark one back afterwards, because the palette is shared and not passed to
 * each control. Colours are compared by distance with a tolerance, at points computed from the
 * centre of a dial. Within a test the actions often build on the value left by the previous one,
 * so their order matters.
 */
#include "Aide.h"
#include "AideEditeur.h"
#include "editor/Bouton.h"
#include "editor/Interrupteur.h"
#include "editor/Palette.h"
#include "editor/Selecteur.h"
#include "editor/Textes.h"

#include <gtest/gtest.h>

#include <limits>

using namespace essai;
using korvane::theme::paletteClaire;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

struct Fixture : ::testing::Test
{
    void SetUp() override { korvane::theme::choisirPalette (paletteClaire); }
    void TearDown() override { korvane::theme::choisirPalette (korvane::theme::paletteSombre); }

    // The percent formatter and the end labels are the same for every identifier, so a dial for
    // "temps" also writes percentages. The tests using this helper look at angles, colours and
    // values, not at that text.
    std::unique_ptr<DelaiEditor::Bouton> bouton (const char* id, bool grand, int style, int w, int h)
    {
        auto b = std::make_unique<DelaiEditor::Bouton> (processeur.parametres, id, "TITRE", grand, style,
                                                        [] (double v) { return korvane::textes::valeurPourcent (v); },
                                                        "0", "110", nullptr);
        b->setBounds (0, 0, w, h);
        return b;
    }

    // A member, so it outlives the controls that test bodies hold as locals and that are attached
    // to its parameters. Each test gets a new one, with its parameters at their defaults.
    DelaiProcessor processeur;
};

// A point at an angle (0 up, clockwise) and a radius around a dial centre.
juce::Point<float> sur (float cx, float cy, double a, double rayon)
{
    // Screen y grows downwards, hence the minus: angle 0 gives (cx, cy − rayon) and pi / 2 gives
    // (cx + rayon, cy).
    return { (float) (cx + rayon * std::sin (a)), (float) (cy - rayon * std::cos (a)) };
}

using Controles = Fixture;
} // namespace

TEST_F (Controles, AnglesEtOrigineBipolaire)
{
    auto temps = bouton ("temps", true, 0, 300, 222);
    // The dial sweeps 270 degrees, from 3 ms at −0.75 pi to 2000 ms at 0.75 pi. The range is
    // skewed, so 150 ms stands at the top instead of the arithmetic middle, 1001.5.
    EXPECT_NEAR (temps->angle (3.0), -0.75 * pi, 1e-9);
    EXPECT_NEAR (temps->angle (2000.0), 0.75 * pi, 1e-9);
    EXPECT_NEAR (temps->angle (150.0), 0.0, 1e-3);  // the skew's centre sits at the top
    EXPECT_FALSE (temps->estBipolaire());

    auto sortie = bouton ("sortie", false, 1, 127, 128);
    EXPECT_TRUE (sortie->estBipolaire());
    EXPECT_NEAR (sortie->angle (0.0), 0.0, 1e-9);
    EXPECT_FALSE (bouton ("largeur", false, 0, 127, 128)->estBipolaire());
}

TEST_F (Controles, GrandBoutonPisteArcEtAiguille)
{
    const auto& pal = paletteClaire;
    auto fb = bouton ("feedback", true, 0, 250, 222);
    fb->valeurRepere = 100.0;
    // These figures repeat the dial's layout for a box of 250 × 222. Changing that layout moves
    // the painting away from the sampled points, so both must change together.
    const float cx = 125.0f, cy = 104.0f, r = 58.0f, R = 44.0f;

    regler (processeur, "feedback", 0.0f);
    auto image = peindre (*fb);
    // At the minimum there is no arc, so the top and the far end both show bare track. At 110 the
    // same two points must have turned to the accent colour.
    EXPECT_LE (ecart (pixel (image, sur (cx, cy, 0.0, r).x, sur (cx, cy, 0.0, r).y), pal.pisteBouton), 4);
    auto fin = sur (cx, cy, 0.75 * pi, r);
    EXPECT_LE (ecart (pixel (image, fin.x, fin.y), pal.pisteBouton), 4);
    auto bout = sur (cx, cy, -0.75 * pi, 0.8 * R);  // at the origin: the resting pointer, no glow
    EXPECT_LE (ecart (pixel (image, bout.x, bout.y), pal.aiguilleRepos), 12);

    regler (processeur, "feedback", 110.0f);
    image = peindre (*fb);
    EXPECT_LE (ecart (pixel (image, fin.x, fin.y), pal.accent), 4);
    EXPECT_LE (ecart (pixel (image, sur (cx, cy, 0.0, r).x, sur (cx, cy, 0.0, r).y), pal.accent), 4);
    bout = sur (cx, cy, 0.75 * pi, 0.8 * R);
    EXPECT_LE (ecart (pixel (image, bout.x, bout.y), pal.accent.interpolatedWith (pal.aiguilleMelange, 0.12f)), 12);

    // The mark at 100 % sits just outside the track.
    const auto repere = sur (cx, cy, fb->angle (100.0), r + 13.0);
    EXPECT_LE (ecart (pixel (image, repere.x, repere.y), pal.accentFonce2), 40);
}

TEST_F (Controles, PetitBoutonNeutreBipolaire)
{
    const auto& pal = paletteClaire;
    auto sortie = bouton ("sortie", false, 1, 127, 128);
    auto largeur = bouton ("largeur", false, 0, 127, 128);
    const float cx = 63.5f, cy = 58.0f, r = 28.0f;
    const auto milieuTrait = sur (cx, cy, 0.0, r + 8.5);  // between the tick radii, straight up

    regler (processeur, "sortie", 0.0f);
    auto image = peindre (*sortie);
    // The two points at pi / 8 on either side of the top tell the direction of the arc: at 0 dB
    // the left one is bare, and at −6 dB the left one is covered while the right one stays bare.
    const auto gauche = sur (cx, cy, -pi / 8.0, r);
    EXPECT_LE (ecart (pixel (image, gauche.x, gauche.y), pal.pisteBouton), 4);  // no arc at the origin
    EXPECT_LE (ecart (pixel (image, milieuTrait.x, milieuTrait.y), pal.texteSecondaire), 30);  // major centre tick

    regler (processeur, "sortie", -6.0f);
    image = peindre (*sortie);
    EXPECT_LE (ecart (pixel (image, gauche.x, gauche.y), pal.accentClair), 4);  // from the top to the left
    const auto droite = sur (cx, cy, pi / 8.0, r);
    EXPECT_LE (ecart (pixel (image, droite.x, droite.y), pal.pisteBouton), 4);

    image = peindre (*largeur);
    EXPECT_LE (ecart (pixel (image, milieuTrait.x, milieuTrait.y), pal.graduation), 40);  // minor on a one-sided knob
}

TEST_F (Controles, GlisserMoletteEtDoubleClicSontChacunUnGeste)
{
    auto fb = bouton ("feedback", true, 0, 250, 222);
    auto& c = fb->curseur;
    // The dial's centre (125, 104) less this corner (62, 41) is (63, 63), the point used for the
    // mouse in the slider's own coordinates.
    ASSERT_EQ (c.getBounds(), juce::Rectangle<int> (62, 41, 126, 126));
    auto* feedback = processeur.parametres.getRawParameterValue ("feedback");
    const juce::Point<float> centre (63.0f, 63.0f);

    {
        HoteEcoute hote (processeur);
        c.mouseDown (souris (c, centre, boutonGauche()));
        // Positions are measured from the press, not from the last drag, so the two moves add up
        // to 160 pixels and not 240. However many drags there are, the host must see one gesture.
        c.mouseDrag (souris (c, centre.translated (0.0f, -80.0f), boutonGauche(), 1, centre, true));
        c.mouseDrag (souris (c, centre.translated (0.0f, -160.0f), boutonGauche(), 1, centre, true));
        c.mouseUp (souris (c, centre.translated (0.0f, -160.0f), {}, 1, centre, true));
        // Half of the 320-pixel sweep from 35 %: 35 + 55.
        EXPECT_FLOAT_EQ (feedback->load(), 90.0f);
        EXPECT_EQ (hote.debuts, 1);
        EXPECT_EQ (hote.fins, 1);
    }
    {
        HoteEcoute hote (processeur);
        juce::MouseWheelDetails roue {};
        roue.deltaY = 0.1f;
        c.mouseWheelMove (souris (c, centre, {}), roue);
        // The framework's step: 15 % of the range per unit of wheel, snapped to 1 %.
        EXPECT_FLOAT_EQ (feedback->load(), 90.0f + 0.1f * 0.15f * 110.0f + 0.35f);
        EXPECT_EQ (hote.debuts, 1);
        EXPECT_EQ (hote.fins, 1);
    }
    {
        HoteEcoute hote (processeur);
        c.mouseDoubleClick (souris (c, centre, boutonGauche(), 2));
        EXPECT_FLOAT_EQ (feedback->load(), 35.0f);
        EXPECT_EQ (hote.debuts, 1);
        EXPECT_EQ (hote.fins, 1);
    }
    // The double click left the default of 35, so the value is moved away for the Alt-click to
    // have something to reset. It is done before the listener exists and so is not counted.
    regler (processeur, "feedback", 80.0f);
    {
        HoteEcoute hote (processeur);
        c.mouseDown (souris (c, centre, boutonGauche (juce::ModifierKeys::altModifier)));
        c.mouseUp (souris (c, centre, juce::ModifierKeys::altModifier));
        EXPECT_FLOAT_EQ (feedback->load(), 35.0f);
        EXPECT_EQ (hote.debuts, 1);
        EXPECT_EQ (hote.fins, 1);
    }
}

TEST_F (Controles, LeBoutonSuitLeParametreEtDonneSonAideAuCurseur)
{
    auto temps = bouton ("temps", true, 0, 300, 222);
    regler (processeur, "temps", 750.0f);
    EXPECT_DOUBLE_EQ (temps->curseur.getValue(), 750.0);

    temps->setVisible (true);  // as the editor shows it
    temps->setTooltip ("aide");
    // getComponentAt passes over invisible components, which is why the dial is shown first. JUCE
    // takes a tooltip from the component under the mouse, here the slider, so the dial's text has
    // to be reachable from it.
    auto* sous = temps->getComponentAt (150, 104);
    auto* client = dynamic_cast<juce::TooltipClient*> (sous);
    ASSERT_NE (client, nullptr);
    EXPECT_EQ (client->getTooltip(), "aide");
    EXPECT_EQ (temps->getComponentAt (5, 5), nullptr);  // only the dial square takes the mouse
}

TEST_F (Controles, SelecteurSegmentsGestesEtInactif)
{
    const auto& pal = paletteClaire;
    DelaiEditor::Selecteur mode (*processeur.parametres.getParameter ("mode"), "MODE", { "MONO", "STEREO", "PING-PONG" },
                                 { "au centre", "chaque c\xc3\xb4t\xc3\xa9", "gauche \xe2\x86\x94 droite" });
    mode.setBounds (0, 0, 240, 72);
    EXPECT_EQ (mode.indexCourant, 2);  // the default, at once

    // Two pixels of margin on each side leave 236 for three segments, about 78.7 each, with
    // centres near 41, 120 and 199.
    const float sw = (240.0f - 4.0f) / 3.0f;
    auto image = peindre (mode);
    // Inside the chosen segment's pill, above its label: the gradient, not the body.
    EXPECT_GT (ecart (pixel (image, 2.0f + 2.5f * sw, 25.5f), pal.surface), 20);
    EXPECT_LE (ecart (pixel (image, 2.0f + 0.5f * sw, 25.5f), pal.surface), 2);

    {
        HoteEcoute hote (processeur);
        // Choosing the current segment again must not even open a gesture. The counters accumulate
        // within this block, so the later count of one also relies on these zeros.
        mode.mouseDown (souris (mode, { 2.0f + 2.5f * sw, 30.0f }, boutonGauche()));  // already chosen
        EXPECT_EQ (hote.debuts + hote.fins + hote.changements, 0);
        mode.mouseDown (souris (mode, { 2.0f + 0.5f * sw, 60.0f }, boutonGauche()));  // caption row: no segment
        EXPECT_EQ (hote.debuts + hote.changements, 0);
        mode.mouseDown (souris (mode, { 2.0f + 1.5f * sw, 30.0f }, boutonGauche()));
        EXPECT_EQ (hote.debuts, 1);
        EXPECT_EQ (hote.fins, 1);
    }
    EXPECT_FLOAT_EQ (processeur.parametres.getRawParameterValue ("mode")->load(), 1.0f);
    EXPECT_EQ (mode.indexCourant, 1);

    // Taken while the selector is still active, as the reference for the dimmed outline. x = 120
    // is the middle of the segment just chosen.
    const auto contourActif = pixel (peindre (mode), 120.0f, 22.0f);
    mode.fixerActif (false);
    {
        HoteEcoute hote (processeur);
        mode.mouseDown (souris (mode, { 2.0f + 0.5f * sw, 30.0f }, boutonGauche()));
        EXPECT_EQ (hote.debuts + hote.changements, 0);
    }
    image = peindre (mode);
    // On the light palette a fainter outline moves towards the pale background, so dimming shows
    // as more brightness.
    EXPECT_GT (pixel (image, 120.0f, 22.0f).getBrightness(), contourActif.getBrightness());  // the outline dims
    EXPECT_EQ (mode.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (Selecteur, IndexArrondiEtBorne)
{
    struct Cas { float valeur; int index; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The value is rounded, then held within 0 to 2: 1.6 gives 2, and 2.6 rounds to 3 but comes
    // back to 2. NaN must give 0, as converting it to an integer would be undefined.
    for (auto c : { Cas { 2.6f, 2 }, Cas { -1.0f, 0 }, Cas { 0.4f, 0 }, Cas { 1.6f, 2 }, Cas { 1.0f, 1 }, Cas { nan, 0 }, Cas { 1e9f, 2 } })
        EXPECT_EQ (DelaiEditor::Selecteur::indexPour (c.valeur, 3), c.index) << c.valeur;
}

TEST_F (Controles, InterrupteurBasculeDansLeCorpsSeulement)
{
    const auto& pal = paletteClaire;
    DelaiEditor::Interrupteur sync (*processeur.parametres.getParameter ("sync"));
    sync.setBounds (0, 0, 84, 72);
    EXPECT_TRUE (sync.allume);
    EXPECT_LE (ecart (pixel (peindre (sync), 15.0f, 38.0f), pal.accent), 4);

    HoteEcoute hote (processeur);
    // The place of release decides. y = 60 is still inside the 72-pixel component but under the
    // drawn body, whereas x = 90 is past its width of 84.
    sync.mouseUp (souris (sync, { 40.0f, 60.0f }));  // released under the body
    sync.mouseUp (souris (sync, { 90.0f, 30.0f }));  // released beside it
    EXPECT_EQ (hote.debuts + hote.changements, 0);

    sync.mouseUp (souris (sync, { 40.0f, 30.0f }));
    EXPECT_EQ (hote.debuts, 1);
    EXPECT_EQ (hote.fins, 1);
    EXPECT_FALSE (sync.allume);
    EXPECT_LT (processeur.parametres.getRawParameterValue ("sync")->load(), 0.5f);
    EXPECT_LE (ecart (pixel (peindre (sync), 15.0f, 38.0f), pal.pastilleEteinte), 4);
}
