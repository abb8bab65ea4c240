#include "AideEditeur.h"
#include "tools/Pompe.h"
#include "editor/BoutonAuto.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace essai;
using korvane::autoreglage::Etat;
using korvane::theme::paletteClaire;

namespace
{
struct BoutonAutoEssai : ::testing::Test
{
    void SetUp() override
    {
        korvane::theme::choisirPalette (paletteClaire);
        processeur.prepareToPlay (48000.0, 480);
        // Stand-in analysis: waits for the test, then asks for feedback 50 %.
        processeur.autoReglage.fonctionAnalyse = [this] (const juce::AudioBuffer<float>&, double)
        {
            while (! liberer.load())
                juce::Thread::sleep (1);
            korvane::autoreglage::Resultat r;
            r.reglages = { { "feedback", 50.0f } };
            r.resume = "Essai.";
            return r;
        };
        bouton.setBounds (0, 0, 196, 32);
        bouton.surClic = [this] { ++clics; };
    }

    void TearDown() override
    {
        liberer = true;
        korvane::theme::choisirPalette (korvane::theme::paletteSombre);
    }

    // One second of sound (or silence) through the processor, in 10 ms blocks.
    void jouer (float niveau, int blocs = 100)
    {
        juce::AudioBuffer<float> bloc (2, 480);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocs; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 480; ++i)
                    bloc.setSample (c, i, niveau * (float) std::sin (0.05 * i));
            processeur.processBlock (bloc, midi);
        }
    }

    void cliquer() { bouton.mouseUp (souris (bouton, { 100.0f, 16.0f })); }

    DelaiProcessor processeur;
    DelaiEditor::BoutonAuto bouton { processeur };
    std::atomic<bool> liberer { false };
    int clics = 0;
};
} // namespace

TEST_F (BoutonAutoEssai, UnCycleCompletAvecLeVraiControleur)
{
    EXPECT_EQ (bouton.libelle, "AUTO");
    EXPECT_TRUE (bouton.getTooltip().startsWith ("Auto : lance la lecture et clique."));

    cliquer();
    EXPECT_EQ (clics, 1);
    EXPECT_EQ (bouton.libelle, u ("LANCE LA LECTURE\xe2\x80\xa6"));

    jouer (0.5f);  // one second of sound
    bouton.rafraichir();
    EXPECT_EQ (bouton.libelle, u ("\xc3\x89" "COUTE\xe2\x80\xa6 5 s"));

    jouer (0.0f, 200);  // silence is not captured: the countdown stands still
    bouton.rafraichir();
    EXPECT_EQ (bouton.libelle, u ("\xc3\x89" "COUTE\xe2\x80\xa6 5 s"));

    jouer (0.5f, 450);
    bouton.rafraichir();
    EXPECT_EQ (bouton.libelle, u ("\xc3\x89" "COUTE\xe2\x80\xa6 1 s"));

    jouer (0.5f, 60);  // the capture is full before the controller's next tick
    bouton.rafraichir();
    EXPECT_EQ (bouton.libelle, u ("CALCUL\xe2\x80\xa6"));

    ASSERT_TRUE (pomperJusqua ([this] { return processeur.autoReglage.etat() == Etat::Calcul; }));
    cliquer();  // changes nothing while computing, but still tells the editor
    EXPECT_EQ (clics, 2);
    EXPECT_EQ (processeur.autoReglage.etat(), Etat::Calcul);
    EXPECT_TRUE (bouton.rafraichir());  // the pulse moves on every refresh

    liberer = true;
    ASSERT_TRUE (pomperJusqua ([this] { return processeur.autoReglage.etat() == Etat::Applique; }));
    bouton.rafraichir();
    EXPECT_EQ (bouton.libelle, "ANNULER L'AUTO");
    EXPECT_FALSE (bouton.rafraichir());  // nothing moves any more
    EXPECT_FLOAT_EQ (processeur.parametres.getRawParameterValue ("feedback")->load(), 50.0f);

    bouton.mouseUp (souris (bouton, { 200.0f, 16.0f }));  // released outside: no click
    EXPECT_EQ (processeur.autoReglage.etat(), Etat::Applique);

    cliquer();
    EXPECT_EQ (bouton.libelle, "AUTO");
    EXPECT_FLOAT_EQ (processeur.parametres.getRawParameterValue ("feedback")->load(), 35.0f);
}

TEST_F (BoutonAutoEssai, CorpsContourEtBarreSelonLEtat)
{
    const auto& pal = paletteClaire;
    const float W = 195.0f, H = 31.0f;

    // Idle: white body, accent outline at 70 %, a grey dot.
    auto image = peindre (bouton);
    EXPECT_LE (ecart (pixel (image, 100.0f, 3.0f), pal.surface), 2);
    EXPECT_LE (ecart (pixel (image, 18.5f, H * 0.5f + 0.5f), pal.pastilleEteinte), 4);

    // Listening half way: the bar is filled up to its middle.
    cliquer();
    jouer (0.5f, 300);
    bouton.rafraichir();
    image = peindre (bouton);
    const float yBarre = H + 0.5f - 6.0f + 1.25f;
    EXPECT_LE (ecart (pixel (image, 34.5f + (W - 44.0f) * 0.25f, yBarre), pal.accent), 8);
    EXPECT_LE (ecart (pixel (image, 34.5f + (W - 44.0f) * 0.75f, yBarre), pal.contour), 8);

    // A failure: amber outline.
    cliquer();  // stop
    processeur.autoReglage.fonctionAnalyse = nullptr;
    cliquer();
    ASSERT_EQ (processeur.autoReglage.etat(), Etat::Echec);
    bouton.rafraichir();
    image = peindre (bouton);
    EXPECT_EQ (bouton.libelle, "AUTO");
    const auto bord = pixel (image, 100.0f, 0.5f);
    EXPECT_GT (bord.getRed(), bord.getBlue() + 60);  // amber, not the coral accent's pink
    EXPECT_LE (ecart (bord.withAlpha ((juce::uint8) 255), pal.ambre), 60);
}
