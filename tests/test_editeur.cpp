#include "Aide.h"
#include "AideEditeur.h"
#include "tools/Pompe.h"
#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Ecran.h"
#include "editor/Interrupteur.h"
#include "editor/Palette.h"
#include "editor/Selecteur.h"
#include "editor/Textes.h"
#include "plugin/TraductionsCadre.h"
#include "reseau/Chef.h"
#include "reseau/Protocole.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace essai;
using korvane::theme::paletteSombre;

namespace
{
struct Editeur : ::testing::Test
{
    // Ticks until nothing is left to repaint (the first ticks take note of everything).
    void stabiliser()
    {
        for (int i = 0; i < 5 && ! editeur->tic().aucun(); ++i) {}
    }

    // The editor painted alone, on the plain background so pixels are predictable.
    juce::Image peindreSansFond()
    {
        editeur->decor->donnees = nullptr;
        editeur->decor->image = {};
        editeur->decor->cache = {};
        return peindre (*editeur);
    }

    // Pixels of a zone whose colour is within `tolerance` of `couleur`.
    static int compter (const juce::Image& image, juce::Rectangle<int> zone, juce::Colour couleur, int tolerance)
    {
        int n = 0;
        for (int y = zone.getY(); y < zone.getBottom(); ++y)
            for (int x = zone.getX(); x < zone.getRight(); ++x)
                n += ecart (image.getPixelAt (x, y).withAlpha ((juce::uint8) 255), couleur.withAlpha ((juce::uint8) 255)) <= tolerance ? 1 : 0;
        return n;
    }

    DelaiProcessor processeur;
    std::unique_ptr<DelaiEditor> editeur { static_cast<DelaiEditor*> (processeur.createEditor()) };
};
} // namespace

TEST_F (Editeur, DisposeChaqueControleALaTailleFixe)
{
    EXPECT_EQ (editeur->getWidth(), 1160);
    EXPECT_EQ (editeur->getHeight(), 680);
    EXPECT_FALSE (editeur->isResizable());

    const std::pair<juce::Component*, juce::Rectangle<int>> attendu[] = {
        { editeur->boutonAuto.get(), { 948, 14, 196, 32 } },       { editeur->ecran.get(), { 16, 56, 1128, 232 } },
        { editeur->boutonNote.get(), { 30, 306, 300, 222 } },      { editeur->boutonTemps.get(), { 30, 306, 300, 222 } },
        { editeur->interrupteurSync.get(), { 40, 528, 84, 72 } },  { editeur->selecteurRythme.get(), { 130, 528, 206, 72 } },
        { editeur->boutonFeedback.get(), { 356, 306, 250, 222 } }, { editeur->selecteurMode.get(), { 361, 528, 240, 72 } },
        { editeur->boutonCoupeBas.get(), { 628, 312, 127, 128 } }, { editeur->boutonDucking.get(), { 628, 464, 127, 128 } },
        { editeur->boutonCoupeHaut.get(), { 755, 312, 127, 128 } }, { editeur->boutonLargeur.get(), { 755, 464, 127, 128 } },
        { editeur->boutonDrive.get(), { 882, 312, 127, 128 } },    { editeur->boutonMix.get(), { 882, 464, 127, 128 } },
        { editeur->boutonModulation.get(), { 1009, 312, 127, 128 } }, { editeur->boutonSortie.get(), { 1009, 464, 127, 128 } },
    };
    for (const auto& [composant, zone] : attendu)
        EXPECT_EQ (composant->getBounds(), zone) << composant->getBounds().toString();
    EXPECT_EQ (editeur->zonePied, juce::Rectangle<int> (22, 612, 1116, 18));
    EXPECT_EQ (editeur->zoneCarte, juce::Rectangle<int> (16, 298, 1128, 308));
}

TEST_F (Editeur, ChaqueControleDonneSonAideSousLaSouris)
{
    editeur->setVisible (true);
    using namespace korvane::textes;
    const std::pair<juce::Component*, const char*> attendu[] = {
        { editeur->boutonNote.get(), aide::note },           { editeur->boutonFeedback.get(), aide::feedback },
        { editeur->boutonCoupeBas.get(), aide::coupeBas },   { editeur->boutonCoupeHaut.get(), aide::coupeHaut },
        { editeur->boutonDrive.get(), aide::drive },         { editeur->boutonModulation.get(), aide::modulation },
        { editeur->boutonDucking.get(), aide::ducking },     { editeur->boutonLargeur.get(), aide::largeur },
        { editeur->boutonMix.get(), aide::mix },             { editeur->boutonSortie.get(), aide::sortie },
        { editeur->interrupteurSync.get(), aide::sync },     { editeur->selecteurRythme.get(), aide::rythme },
        { editeur->selecteurMode.get(), aide::mode },        { editeur->ecran.get(), aide::ecran },
        { editeur->boutonAuto.get(), aide::autoReglage },
    };
    for (const auto& [composant, texte] : attendu)
    {
        // The knobs' dial centres; the other controls' bodies.
        auto point = composant->getBounds().getCentre();
        if (dynamic_cast<DelaiEditor::Bouton*> (composant) != nullptr)
            point.y = composant->getY() + (int) DelaiEditor::Bouton::geometrie (composant->getHeight() > 200).cy;
        else if (composant->getHeight() == 72)
            point.y = composant->getY() + 38;
        auto* client = dynamic_cast<juce::TooltipClient*> (editeur->getComponentAt (point));
        ASSERT_NE (client, nullptr) << texte;
        EXPECT_EQ (client->getTooltip(), u (texte));
    }

    regler (processeur, "sync", 0.0f);
    editeur->tic();
    auto* client = dynamic_cast<juce::TooltipClient*> (editeur->getComponentAt (180, 410));
    ASSERT_NE (client, nullptr);
    EXPECT_EQ (client->getTooltip(), u (aide::temps));
}

TEST_F (Editeur, UnSeulBoutonTimeEtRhythmSuitSyncEnUnTic)
{
    EXPECT_TRUE (editeur->boutonNote->isVisible());
    EXPECT_FALSE (editeur->boutonTemps->isVisible());
    EXPECT_TRUE (editeur->selecteurRythme->actif);

    regler (processeur, "sync", 0.0f);  // as a host, a preset or the network would
    EXPECT_TRUE (editeur->tic().sync);
    EXPECT_FALSE (editeur->boutonNote->isVisible());
    EXPECT_TRUE (editeur->boutonTemps->isVisible());
    EXPECT_FALSE (editeur->selecteurRythme->actif);
    EXPECT_EQ (editeur->selecteurRythme->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    editeur->interrupteurSync->mouseUp (souris (*editeur->interrupteurSync, { 40.0f, 30.0f }));
    editeur->tic();
    EXPECT_TRUE (editeur->boutonNote->isVisible());
    EXPECT_FALSE (editeur->boutonTemps->isVisible());
    EXPECT_TRUE (editeur->selecteurRythme->actif);
}

TEST_F (Editeur, TexteDuTempoDansLePied)
{
    EXPECT_EQ (editeur->texteTempo(), u ("tempo par d\xc3\xa9" "faut : 120 BPM (lance la lecture pour lire celui du morceau)"));
    processeur.tempoHoteConnu = true;
    const std::pair<double, const char*> cas[] = {
        { 128.0, "tempo du morceau : 128 BPM" },     { 120.5, "tempo du morceau : 120,50 BPM" },
        { 127.996, "tempo du morceau : 128 BPM" },   { 127.99, "tempo du morceau : 127,99 BPM" },
    };
    for (const auto& [tempo, texte] : cas)
    {
        processeur.tempoHote = tempo;
        EXPECT_EQ (editeur->texteTempo(), u (texte));
    }
    EXPECT_TRUE (editeur->texteLien().isEmpty());
}

TEST_F (Editeur, RepeintSeulementCeQuiChange)
{
    stabiliser();
    EXPECT_TRUE (editeur->tic().aucun());

    processeur.tempoHote = 128.0;
    const auto r = editeur->tic();
    EXPECT_TRUE (r.boutonsTemps);
    EXPECT_TRUE (r.pied);
    EXPECT_TRUE (editeur->tic().aucun());

    // The rhythm is drawn by the "note" knob although it is not its parameter.
    regler (processeur, "rythme", 1.0f);
    EXPECT_TRUE (editeur->tic().boutonNote);
    EXPECT_EQ (editeur->boutonNote->texteValeur (editeur->boutonNote->curseur.getValue()), u ("1/4 point\xc3\xa9"));
}

TEST_F (Editeur, LePremierTempoA120EffaceLeParDefaut)
{
    stabiliser();
    EXPECT_TRUE (editeur->boutonNote->ligneSecondaire().endsWith (u (" (par d\xc3\xa9" "faut)")));

    processeur.tempoHoteConnu = true;  // the host reports 120 BPM: the value does not move
    const auto r = editeur->tic();
    EXPECT_TRUE (r.boutonsTemps);
    EXPECT_TRUE (r.pied);
    EXPECT_EQ (editeur->boutonNote->ligneSecondaire(), u ("500 ms \xc3\xa0 120 BPM"));
    EXPECT_EQ (editeur->texteTempo(), "tempo du morceau : 120 BPM");
}

TEST_F (Editeur, StatutAutoAvecBadgeEtEchecSansBadge)
{
    const juce::Rectangle<int> pied (22, 612, 1116, 18);

    processeur.prepareToPlay (48000.0, 480);
    processeur.autoReglage.basculer (processeur.parametres);  // listening
    processeur.autoReglage.basculer (processeur.parametres);  // stopped: "Auto arrêté."
    EXPECT_TRUE (editeur->tic().pied);
    EXPECT_EQ (editeur->texteAuto, u ("Auto arr\xc3\xaat\xc3\xa9."));
    auto image = peindreSansFond();
    EXPECT_GT (compter (image, pied, paletteSombre.accentFonce, 24), 20);  // the "AUTO" badge
    EXPECT_EQ (compter (image, pied, paletteSombre.ambre2, 24), 0);

    processeur.autoReglage.fonctionAnalyse = nullptr;
    processeur.autoReglage.basculer (processeur.parametres);  // fails at once
    EXPECT_TRUE (editeur->tic().pied);
    EXPECT_TRUE (editeur->texteAuto.startsWith ("Auto : le plugin"));
    image = peindreSansFond();
    EXPECT_EQ (compter (image, pied, paletteSombre.accentFonce, 24), 0);
    EXPECT_GT (compter (image, pied, paletteSombre.ambre2, 24), 20);
}

TEST_F (Editeur, CacheDuFondALEchelleDeLEcranEtFondUniSansImage)
{
    // The stored picture decodes (the platform's JPEG library) at its full size,
    // and its wine red shows in a corner.
    const auto avecFond = peindre (*editeur, 1.0f);
    ASSERT_TRUE (editeur->decor->image.isValid());
    EXPECT_EQ (editeur->decor->image.getWidth(), 2320);
    EXPECT_EQ (editeur->decor->image.getHeight(), 1360);
    const auto coin = avecFond.getPixelAt (2, 2);
    EXPECT_NE (coin, juce::Colour (0xff1a1a22));
    EXPECT_GT (coin.getRed(), coin.getGreen()) << coin.toDisplayString (true);
    EXPECT_GT (coin.getRed(), coin.getBlue()) << coin.toDisplayString (true);

    peindre (*editeur, 1.5f);
    EXPECT_EQ (editeur->decor->cache.getWidth(), 1740);
    EXPECT_EQ (editeur->decor->cache.getHeight(), 1020);
    peindre (*editeur, 1.0f);
    EXPECT_EQ (editeur->decor->cache.getWidth(), 1160);
    EXPECT_EQ (editeur->decor->cache.getHeight(), 680);

    static const char pasUneImage[] = "pas du JPEG";
    editeur->decor->donnees = pasUneImage;
    editeur->decor->taille = sizeof (pasUneImage);
    editeur->decor->image = {};
    editeur->decor->cache = {};
    const auto image = peindre (*editeur);
    EXPECT_FALSE (editeur->decor->image.isValid());
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff1a1a22));
    EXPECT_EQ (image.getPixelAt (1157, 677), juce::Colour (0xff1a1a22));
}

TEST (EditeurReseau, LePiedDitRelieAOrvianta)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int base = 23140;
    korvane::reseau::Chef chef;
    ASSERT_GT (chef.ecouterSurLaPlage (base), 0);

    DelaiProcessor processeur (base);
    std::unique_ptr<DelaiEditor> editeur (static_cast<DelaiEditor*> (processeur.createEditor()));
    // The link comes up on the member's thread; waiting without running the
    // message loop keeps the editor's own timer from seeing it first.
    for (int i = 0; i < 800 && ! processeur.membre.estRelie(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (processeur.membre.estRelie());
    EXPECT_TRUE (editeur->tic().pied);
    processeur.tempoHoteConnu = true;
    processeur.tempoHote = 128.0;
    EXPECT_EQ (editeur->texteTempo() + editeur->texteLien(), u ("tempo du morceau : 128 BPM \xc2\xb7 reli\xc3\xa9 \xc3\xa0 Orvianta"));
}

TEST_F (Editeur, LeTempoDuCalculEstCeluiQuiSAffichePartout)
{
    processeur.tempoHote = 120.5;
    processeur.tempoHoteConnu = true;
    stabiliser();
    EXPECT_EQ (editeur->texteTempo(), "tempo du morceau : 120,50 BPM");
    EXPECT_EQ (editeur->boutonNote->ligneSecondaire(), u ("498 ms \xc3\xa0 120,50 BPM"));
    EXPECT_EQ (editeur->ecran->texteSousTitre (processeur.lireReglages()), u ("498 ms \xc2\xb7 120,50 BPM"));

    regler (processeur, "sync", 0);
    regler (processeur, "temps", 375);
    stabiliser();
    EXPECT_EQ (editeur->boutonTemps->ligneSecondaire(), u ("\xe2\x89\x88 1/8 point\xc3\xa9 \xc3\xa0 120,50 BPM"));
    EXPECT_EQ (editeur->ecran->texteSousTitre (processeur.lireReglages()), u ("\xe2\x89\x88 1/8 point\xc3\xa9 \xc3\xa0 120,50 BPM"));
}

TEST_F (Editeur, LesBullesLaissentVoirCeQuiEstDerriereLeursCoins)
{
    const auto sans = peindreSansFond();
    editeur->bulles.displayTip ({ 300, 300 }, u ("Output : le volume de sortie."));
    ASSERT_TRUE (editeur->bulles.isVisible());
    const auto avec = peindreSansFond();
    const auto zone = editeur->bulles.getBounds();
    ASSERT_FALSE (zone.isEmpty());

    // The corner pixels outside the rounded outline show the editor, not black.
    for (const auto coin : { zone.getTopLeft(), zone.getTopRight() - juce::Point<int> (1, 0),
                             zone.getBottomLeft() - juce::Point<int> (0, 1), zone.getBottomRight() - juce::Point<int> (1, 1) })
        EXPECT_LE (ecart (avec.getPixelAt (coin.x, coin.y), sans.getPixelAt (coin.x, coin.y)), 2) << coin.toString();
    // Inside, the tip's own background.
    const auto centre = zone.getCentre();
    EXPECT_NE (avec.getPixelAt (zone.getX() + 3, centre.y), sans.getPixelAt (zone.getX() + 3, centre.y));
    editeur->bulles.hideTip();
}

TEST (Standalone, LesTextesDuCadreSontEnFrancais)
{
    // The mapping resolves the framework's texts of the window and the audio settings.
    const juce::LocalisedStrings traductions (korvane::traductions::texteTraductions(), false);
    const std::pair<const char*, const char*> cas[] = {
        { "Audio input is muted to avoid feedback loop", "L'entr\xc3\xa9" "e audio est coup\xc3\xa9" "e pour \xc3\xa9viter une boucle de larsen" },
        { "Settings...", "R\xc3\xa9glages\xe2\x80\xa6" },
        { "Audio/MIDI Settings...", "R\xc3\xa9glages audio et MIDI\xe2\x80\xa6" },
        { "Sample rate:", "Fr\xc3\xa9quence d'\xc3\xa9" "chantillonnage :" },
        { "Audio buffer size:", "Taille du tampon audio :" },
        { "Active output channels:", "Canaux de sortie actifs :" },
        { "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel",
          "R\xc3\xa9initialise l'interface audio, parfois n\xc3\xa9" "cessaire apr\xc3\xa8s un changement dans son propre panneau de configuration" },
    };
    for (const auto& [anglais, francais] : cas)
        EXPECT_EQ (traductions.translate (anglais), u (francais)) << anglais;

    // A standalone processor installs it before its window exists; a plug-in leaves the host's alone.
    ASSERT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        DelaiProcessor plugin;
        EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processeur = std::make_unique<DelaiProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (TRANS ("Audio/MIDI Settings..."), u ("R\xc3\xa9glages audio et MIDI\xe2\x80\xa6"));

    // The window's literal texts: its banner beside the editor, the dialog's list of buffer sizes.
    juce::Component fenetre;
    juce::Label bandeau ("notification", "Audio input is muted to avoid feedback loop");
    juce::TextButton reglages ("Settings...");
    juce::ComboBox tailles;
    tailles.addItem ("480 samples (10.0 ms)", 480);
    tailles.setSelectedId (480, juce::dontSendNotification);
    std::unique_ptr<DelaiEditor> editeur (static_cast<DelaiEditor*> (processeur->createEditor()));
    for (juce::Component* c : std::initializer_list<juce::Component*> { &bandeau, &reglages, &tailles, editeur.get() })
        fenetre.addAndMakeVisible (c);
    editeur->tic();  // in the standalone, the editor's tick translates its window
    EXPECT_EQ (bandeau.getText(), u ("L'entr\xc3\xa9" "e audio est coup\xc3\xa9" "e pour \xc3\xa9viter une boucle de larsen"));
    EXPECT_EQ (reglages.getButtonText(), u ("R\xc3\xa9glages\xe2\x80\xa6"));
    EXPECT_EQ (tailles.getItemText (0), u ("480 \xc3\xa9" "chantillons (10,0 ms)"));
    EXPECT_EQ (tailles.getText(), u ("480 \xc3\xa9" "chantillons (10,0 ms)"));

    editeur.reset();
    processeur.reset();
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
