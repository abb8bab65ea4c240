// Paints the editor's controls (and, once it exists, the whole window) into PNG
// files, headless, so that a reviewer can look at every meaningful state.
#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Interrupteur.h"
#include "editor/Palette.h"
#include "editor/Selecteur.h"
#include "editor/Textes.h"

#include <atomic>
#include <iostream>

using namespace korvane;

namespace
{
const char* const aide =
    "Usage: miravel-captures [--dossier DIR] [--echelle S]\n"
    "\n"
    "Paints each control of Miravel's editor into PNG files in DIR (default: captures):\n"
    "knobs at minimum, centre, maximum and hovered in both sizes, OUTPUT at -12/0/+12 dB,\n"
    "the selectors on each choice and inactive, the switch on and off, and the Auto button\n"
    "in each state of its controller. S is the pixel scale (default 1).\n";

struct Captures
{
    juce::File dossier;
    float echelle = 1.0f;
    int ecrites = 0;

    // The control on the card's own background, as the window shows it.
    void ecrire (juce::Component& c, const juce::String& nom, const juce::String& bulle = {})
    {
        const auto& pal = theme::paletteCourante();
        const int hauteurBulle = bulle.isEmpty() ? 0 : 110;
        const int w = bulle.isEmpty() ? c.getWidth() : std::max (c.getWidth(), 420);
        juce::Image image (juce::Image::ARGB, juce::roundToInt (w * echelle),
                           juce::roundToInt ((c.getHeight() + hauteurBulle) * echelle), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        g.setColour (pal.fondHaut);
        g.fillAll();
        c.paintEntireComponent (g, false);

        if (bulle.isNotEmpty())
        {
            // What the tooltip window shows after the pointer has rested on the dial.
            juce::LookAndFeel_V4 apparence (juce::LookAndFeel_V4::getLightColourScheme());
            apparence.setColour (juce::TooltipWindow::backgroundColourId, pal.surface);
            apparence.setColour (juce::TooltipWindow::textColourId, pal.texte);
            apparence.setColour (juce::TooltipWindow::outlineColourId, pal.contour);
            const auto zone = apparence.getTooltipBounds (bulle, { c.getWidth() / 2, c.getHeight() - 4 },
                                                          { 0, 0, w, c.getHeight() + hauteurBulle });
            juce::Graphics::ScopedSaveState etat (g);
            g.setOrigin (zone.getPosition());
            apparence.drawTooltip (g, bulle, zone.getWidth(), zone.getHeight());
        }

        const auto fichier = dossier.getChildFile (nom + ".png");
        fichier.deleteFile();
        juce::FileOutputStream flux (fichier);
        juce::PNGImageFormat png;
        if (flux.openedOk() && png.writeImageToStream (image, flux))
            ++ecrites;
        else
            std::cerr << "Cannot write " << fichier.getFullPathName() << "\n";
    }
};

void regler (DelaiProcessor& p, const char* id, float plain)
{
    auto* r = p.parametres.getParameter (id);
    r->setValueNotifyingHost (r->convertTo0to1 (plain));
}

void jouer (DelaiProcessor& p, double secondes)
{
    juce::AudioBuffer<float> bloc (2, 480);
    juce::MidiBuffer midi;
    for (int b = 0; b < juce::roundToInt (secondes * 100.0); ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                bloc.setSample (c, i, 0.3f * (float) std::sin (0.07 * (b * 480 + i)));
        p.processBlock (bloc, midi);
    }
}

bool pomper (const std::function<bool()>& condition)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > fin)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void capturerBoutons (Captures& sortie, DelaiProcessor& p)
{
    struct Modele
    {
        const char *id, *titre, *min, *max;
        bool grand;
        int style, largeur, hauteur;
    };
    const Modele modeles[] = {
        { "feedback", "FEEDBACK", "0", "110", true, 0, 250, 222 },
        { "drive", "DRIVE", "0", "100", false, 0, 127, 128 },
    };
    for (const auto& m : modeles)
    {
        DelaiEditor::Bouton b (p.parametres, m.id, m.titre, m.grand, m.style,
                               [] (double v) { return textes::valeurPourcent (v); }, m.min, m.max,
                               m.grand ? std::function<juce::String()> ([&p] { return textes::ligneFeedback (p.lireReglages().feedback); })
                                       : std::function<juce::String()>());
        b.setBounds (0, 0, m.largeur, m.hauteur);
        if (m.grand)
            b.valeurRepere = 100.0;
        b.setTooltip (textes::utf8 (m.grand ? textes::aide::feedback : textes::aide::drive));
        const auto taille = juce::String (m.grand ? "grand" : "petit");
        auto* param = p.parametres.getParameter (m.id);
        const auto defaut = param->getDefaultValue();
        for (auto [nom, normalise] : { std::pair<const char*, float> { "min", 0.0f }, { "centre", 0.5f }, { "max", 1.0f } })
        {
            param->setValueNotifyingHost (normalise);
            sortie.ecrire (b, "bouton-" + taille + "-" + m.id + "-" + nom);
        }
        param->setValueNotifyingHost (defaut);
        sortie.ecrire (b, "bouton-" + taille + "-" + m.id + "-survol", b.getTooltip());
    }

    // The large TIME knobs with their secondary lines, and the neutral OUTPUT knob.
    DelaiEditor::Bouton note (p.parametres, "note", "TIME", true, 0,
                              [&p] (double v) { return textes::valeurNote (v, p.lireReglages().rythme); }, "1/32", "1/1",
                              [&p] { return textes::ligneNote (p.lireReglages(), p.tempoHote.load(), p.tempoHoteConnu.load()); });
    note.setBounds (0, 0, 300, 222);
    sortie.ecrire (note, "bouton-grand-note");
    regler (p, "sync", 0.0f);
    DelaiEditor::Bouton temps (p.parametres, "temps", "TIME", true, 0, [] (double v) { return textes::texteDuree (v); }, "3",
                               "2000", [&p] { return textes::ligneTemps (p.lireReglages(), p.tempoHote.load()); });
    temps.setBounds (0, 0, 300, 222);
    sortie.ecrire (temps, "bouton-grand-temps");
    regler (p, "sync", 1.0f);

    DelaiEditor::Bouton sortieDb (p.parametres, "sortie", "OUTPUT", false, 1, [] (double v) { return textes::valeurSortie (v); },
                                  "\xe2\x88\x92" "12", "+12", nullptr);
    sortieDb.setBounds (0, 0, 127, 128);
    for (float db : { -12.0f, 0.0f, 12.0f })
    {
        regler (p, "sortie", db);
        sortie.ecrire (sortieDb, "bouton-petit-sortie-" + juce::String (juce::roundToInt (db)));
    }
    regler (p, "sortie", 0.0f);
}

void capturerPetitsControles (Captures& sortie, DelaiProcessor& p)
{
    DelaiEditor::Selecteur rythme (*p.parametres.getParameter ("rythme"), "RHYTHM", { "STRAIGHT", "DOTTED", "TRIPLET" },
                                   { "normal", "point\xc3\xa9 \xc3\x97" "1,5", "triolet \xc3\x97" "2/3" });
    rythme.setBounds (0, 0, 206, 72);
    DelaiEditor::Selecteur mode (*p.parametres.getParameter ("mode"), "MODE", { "MONO", "STEREO", "PING-PONG" },
                                 { "au centre", "chaque c\xc3\xb4t\xc3\xa9", "gauche \xe2\x86\x94 droite" });
    mode.setBounds (0, 0, 240, 72);

    for (int i = 0; i < 3; ++i)
    {
        regler (p, "rythme", (float) i);
        regler (p, "mode", (float) i);
        sortie.ecrire (rythme, "selecteur-rythme-" + juce::String (i));
        sortie.ecrire (mode, "selecteur-mode-" + juce::String (i));
    }
    mode.indexSurvol = 0;
    sortie.ecrire (mode, "selecteur-mode-survol");
    regler (p, "rythme", 0.0f);
    rythme.fixerActif (false);
    sortie.ecrire (rythme, "selecteur-rythme-inactif");
    regler (p, "mode", 2.0f);

    DelaiEditor::Interrupteur sync (*p.parametres.getParameter ("sync"));
    sync.setBounds (0, 0, 84, 72);
    sortie.ecrire (sync, "interrupteur-sync-on");
    regler (p, "sync", 0.0f);
    sortie.ecrire (sync, "interrupteur-sync-off");
    regler (p, "sync", 1.0f);
}

void capturerBoutonAuto (Captures& sortie, DelaiProcessor& p)
{
    using autoreglage::Etat;
    std::atomic<bool> liberer { false };
    p.autoReglage.fonctionAnalyse = [&liberer] (const juce::AudioBuffer<float>&, double)
    {
        while (! liberer.load())
            juce::Thread::sleep (2);
        autoreglage::Resultat r;
        r.reglages = { { "feedback", 45.0f }, { "mix", 30.0f } };
        r.resume = "Essai.";
        return r;
    };

    DelaiEditor::BoutonAuto bouton (p);
    bouton.setBounds (0, 0, 196, 32);
    const auto cliquer = [&bouton]
    {
        const auto maintenant = juce::Time::getCurrentTime();
        bouton.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 90.0f, 16.0f }, {}, 1.0f,
                                          0.0f, 0.0f, 0.0f, 0.0f, &bouton, &bouton, maintenant, { 90.0f, 16.0f },
                                          maintenant, 1, false));
    };

    sortie.ecrire (bouton, "auto-inactif");
    bouton.survol = true;
    sortie.ecrire (bouton, "auto-inactif-survol");
    bouton.survol = false;

    cliquer();
    sortie.ecrire (bouton, "auto-ecoute-0");
    jouer (p, 3.0);
    bouton.rafraichir();
    sortie.ecrire (bouton, "auto-ecoute-50");
    jouer (p, 3.0);
    bouton.rafraichir();
    sortie.ecrire (bouton, "auto-ecoute-100");
    pomper ([&p] { return p.autoReglage.etat() == Etat::Calcul; });
    bouton.rafraichir();
    sortie.ecrire (bouton, "auto-calcul");
    liberer = true;
    pomper ([&p] { return p.autoReglage.etat() == Etat::Applique; });
    bouton.rafraichir();
    sortie.ecrire (bouton, "auto-applique");
    bouton.survol = true;
    sortie.ecrire (bouton, "auto-applique-survol");
    bouton.survol = false;

    cliquer();  // revert
    p.autoReglage.fonctionAnalyse = nullptr;
    cliquer();  // fails: no analysis
    bouton.rafraichir();
    sortie.ecrire (bouton, "auto-echec");
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI initialisation;
    Captures sortie;
    sortie.dossier = juce::File::getCurrentWorkingDirectory().getChildFile ("captures");

    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a == "-h" || a == "--help")
        {
            std::cout << aide;
            return 0;
        }
        if (a == "--dossier" && i + 1 < argc)
            sortie.dossier = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (a == "--echelle" && i + 1 < argc)
            sortie.echelle = juce::jlimit (0.25f, 8.0f, juce::String (argv[++i]).getFloatValue());
        else
        {
            std::cerr << "Unknown argument: " << a << "\n\n" << aide;
            return 2;
        }
    }

    if (! sortie.dossier.createDirectory())
    {
        std::cerr << "Cannot create " << sortie.dossier.getFullPathName() << "\n";
        return 1;
    }

    // The controls paint with the palette the editor chooses.
    theme::choisirPalette (theme::paletteClaire);
    {
        DelaiProcessor processeur;
        processeur.prepareToPlay (48000.0, 480);
        capturerBoutons (sortie, processeur);
        capturerPetitsControles (sortie, processeur);
        capturerBoutonAuto (sortie, processeur);
    }

    std::cout << sortie.ecrites << " captures written to " << sortie.dossier.getFullPathName() << "\n";
    return sortie.ecrites > 0 ? 0 : 1;
}
