// Paints the editor's controls (and, once it exists, the whole window) into PNG
// files, headless, so that a reviewer can look at every meaningful state.
#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Interrupteur.h"
#include "editor/Palette.h"
#include "editor/Selecteur.h"
#include "editor/Textes.h"
#include "reseau/Chef.h"
#include "tools/Pompe.h"
#include "tools/hote/HotePlugin.h"

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#endif

#include <atomic>
#include <cstdlib>
#include <iostream>

using namespace korvane;

namespace
{
const char* const aide =
    "Usage: miravel-captures [--dossier DIR] [--echelle S] [--readme FILE] [--bundle Miravel.vst3]\n"
    "\n"
    "Paints Miravel's editor into PNG files in DIR (default: captures), headless:\n"
    "- each control: knobs at minimum, centre, maximum and hovered in both sizes, OUTPUT at\n"
    "  -12/0/+12 dB, the selectors on each choice and inactive, the switch on and off, the\n"
    "  Auto button in each state of its controller;\n"
    "- the whole window: defaults, sync off, ping-pong with ducking while audio plays, Auto\n"
    "  listening, an Auto failure, linked to a leader.\n"
    "S is the pixel scale (default 1). --readme also writes the default window, half size,\n"
    "to FILE. --bundle opens the built VST3 bundle's editor as a host does, in a real window\n"
    "(needs a display, e.g. under xvfb-run), and captures it from the screen.\n";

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
            // The tooltip's own size, placed under the control.
            const auto zone = apparence.getTooltipBounds (bulle, {}, { 0, 0, w, c.getHeight() + hauteurBulle })
                                  .withPosition (4, c.getHeight() + 6);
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
    pomperJusqua ([&p] { return p.autoReglage.etat() == Etat::Calcul; });
    bouton.rafraichir();
    sortie.ecrire (bouton, "auto-calcul");
    liberer = true;
    pomperJusqua ([&p] { return p.autoReglage.etat() == Etat::Applique; });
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
// A voice-like signal: bursts of a few syllables with pauses, so the history
// shows the voice, its echoes and the ducking.
void jouerVoix (DelaiProcessor& p, double secondes, double tempo)
{
    p.tempoHote = tempo;
    p.tempoHoteConnu = true;
    juce::AudioBuffer<float> bloc (2, 480);
    juce::MidiBuffer midi;
    juce::Random hasard (7);
    const int blocs = juce::roundToInt (secondes * 100.0);
    for (int b = 0; b < blocs; ++b)
    {
        const double t = b / 100.0;
        const double phrase = std::fmod (t, 1.6);
        const bool chante = phrase < 0.9 && std::fmod (phrase, 0.22) < 0.17;
        for (int i = 0; i < 480; ++i)
        {
            const double n = (b * 480 + i) / 48000.0;
            const float v = chante ? (float) (0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n)
                                              + 0.05 * (hasard.nextFloat() - 0.5f))
                                   : 0.0f;
            bloc.setSample (0, i, v);
            bloc.setSample (1, i, v);
        }
        p.processBlock (bloc, midi);
    }
}

std::unique_ptr<DelaiEditor> ouvrir (DelaiProcessor& p)
{
    return std::unique_ptr<DelaiEditor> (static_cast<DelaiEditor*> (p.createEditor()));
}

void preparer (DelaiProcessor& p)
{
    p.setRateAndBufferSizeDetails (48000.0, 480);
    p.prepareToPlay (48000.0, 480);
}

void capturerFenetres (Captures& sortie, const juce::File& readme)
{
    {
        DelaiProcessor p;
        preparer (p);
        auto e = ouvrir (p);
        e->tic();
        sortie.ecrire (*e, "fenetre-defaut");
        if (readme != juce::File())
        {
            Captures petite { readme.getParentDirectory(), 0.5f };
            readme.getParentDirectory().createDirectory();
            petite.ecrire (*e, readme.getFileNameWithoutExtension());
        }

        regler (p, "sync", 0.0f);
        regler (p, "temps", 375.0f);
        e->tic();
        sortie.ecrire (*e, "fenetre-sync-off");
    }
    {
        DelaiProcessor p;
        preparer (p);
        regler (p, "mode", 2.0f);
        regler (p, "ducking", 70.0f);
        regler (p, "feedback", 55.0f);
        regler (p, "note", 2.0f);
        regler (p, "rythme", 1.0f);
        regler (p, "mix", 35.0f);
        auto e = ouvrir (p);
        jouerVoix (p, 4.75, 92.0);
        e->tic();
        sortie.ecrire (*e, "fenetre-ping-pong-ducking");
    }
    {
        DelaiProcessor p;
        preparer (p);
        auto e = ouvrir (p);
        p.autoReglage.basculer (p.parametres);
        jouer (p, 2.0);
        e->tic();
        sortie.ecrire (*e, "fenetre-auto-ecoute");
        p.autoReglage.basculer (p.parametres);  // stop
        p.autoReglage.fonctionAnalyse = nullptr;
        p.autoReglage.basculer (p.parametres);  // fails at once: not ready
        e->tic();
        sortie.ecrire (*e, "fenetre-auto-echec");
    }
    {
        // A leader on this process's private ports.
        korvane::reseau::Chef chef;
        if (chef.ecouterSurLaPlage() > 0)
        {
            DelaiProcessor p;
            preparer (p);
            p.tempoHote = 128.0;
            p.tempoHoteConnu = true;
            auto e = ouvrir (p);
            if (pomperJusqua ([&p] { return p.membre.estRelie(); }, 8000))
            {
                e->tic();
                sortie.ecrire (*e, "fenetre-relie");
            }
            else
                std::cerr << "No link to the leader: fenetre-relie not written\n";
        }
    }
}

#if JUCE_LINUX
// What the screen shows in `zone`, read from the X server.
juce::Image lireEcran (juce::Rectangle<int> zone)
{
    Display* affichage = XOpenDisplay (nullptr);
    if (affichage == nullptr)
        return {};
    juce::Image image;
    if (auto* x = XGetImage (affichage, DefaultRootWindow (affichage), zone.getX(), zone.getY(), (unsigned) zone.getWidth(),
                             (unsigned) zone.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, zone.getWidth(), zone.getHeight(), false);
        for (int j = 0; j < zone.getHeight(); ++j)
            for (int i = 0; i < zone.getWidth(); ++i)
            {
                const auto v = XGetPixel (x, i, j);
                image.setPixelAt (i, j, juce::Colour ((juce::uint8) ((v & x->red_mask) >> 16), (juce::uint8) ((v & x->green_mask) >> 8),
                                                      (juce::uint8) (v & x->blue_mask)));
            }
        XDestroyImage (x);
    }
    XCloseDisplay (affichage);
    return image;
}
#endif

// The built bundle's editor, opened by the framework's VST3 host in a real
// window, as a DAW shows it.
bool capturerBundle (const juce::File& bundle, const juce::File& dossier)
{
#if JUCE_LINUX
    juce::String erreur;
    auto hote = korvane::hote::charger (bundle, 48000.0, 480, erreur);
    if (hote.instance == nullptr)
    {
        std::cerr << erreur << "\n";
        return false;
    }
    std::unique_ptr<juce::AudioProcessorEditor> editeur (hote.instance->createEditorIfNeeded());
    if (editeur == nullptr)
    {
        std::cerr << "The bundle gives no editor\n";
        return false;
    }
    // Without a window manager some window-type atoms do not exist; the
    // framework ignores the resulting errors, and so do we (two copies of it
    // live in this process and may have left Xlib's fatal default in place).
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    juce::DocumentWindow fenetre ("Miravel", juce::Colours::black, 0, false);
    fenetre.setUsingNativeTitleBar (false);
    fenetre.setTitleBarHeight (0);
    fenetre.setContentNonOwned (editeur.get(), true);
    fenetre.setTopLeftPosition (0, 0);
    fenetre.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    fenetre.setVisible (true);
    pomperJusqua ([] { return false; }, 1500);  // let the plug-in's window map and paint
    const auto image = lireEcran (editeur->getScreenBounds());
    fenetre.clearContentComponent();
    hote.instance->editorBeingDeleted (editeur.get());
    editeur.reset();
    if (! image.isValid())
    {
        std::cerr << "Cannot read the screen (no display?)\n";
        return false;
    }
    const auto fichier = dossier.getChildFile ("fenetre-vst3.png");
    fichier.deleteFile();
    juce::FileOutputStream flux (fichier);
    juce::PNGImageFormat png;
    return flux.openedOk() && png.writeImageToStream (image, flux);
#else
    juce::ignoreUnused (bundle, dossier);
    return false;
#endif
}
} // namespace

int main (int argc, char* argv[])
{
    // The captures' own leader and members never meet a studio's.
    setenv ("KORVANE_PORT_ESSAI", "23170", 1);
    juce::ScopedJuceInitialiser_GUI initialisation;
    Captures sortie;
    juce::File readme, bundle;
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
        else if (a == "--readme" && i + 1 < argc)
            readme = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (a == "--bundle" && i + 1 < argc)
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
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
    capturerFenetres (sortie, readme);

    if (bundle != juce::File())
    {
        if (! capturerBundle (bundle, sortie.dossier))
            return 1;
        ++sortie.ecrites;
    }

    std::cout << sortie.ecrites << " captures written to " << sortie.dossier.getFullPathName() << "\n";
    return sortie.ecrites > 0 ? 0 : 1;
}
