/*
 * Builds the plug-in's window, lays its controls out at fixed coordinates, paints the background,
 * header, card and footer behind them, and keeps all of it in step with the processor. The
 * controls paint themselves and are bound to parameters; what no parameter callback reports (host
 * tempo, link, Auto text) is polled by tic(), which compares it with the copy last shown and
 * repaints only the parts concerned. The constructor creates the children before it applies theme,
 * size and sync, and starts the timer last, because those steps use the children without testing
 * them.
 */
#include "editor/DelaiEditor.h"

#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Ecran.h"
#include "editor/Interrupteur.h"
#include "editor/Logo.h"
#include "editor/Palette.h"
#include "editor/Ressources.h"
#include "editor/Selecteur.h"
#include "editor/Textes.h"
#include "plugin/TraductionsCadre.h"

#include <cmath>

using namespace korvane;
using theme::paletteSombre;

juce::AudioProcessorEditor* DelaiProcessor::createEditor()
{
    // The caller takes ownership and deletes the editor; the processor outlives it, which is why
    // the editor and its lambdas may hold references to it.
    return new DelaiEditor (*this);
}

juce::String DelaiEditor::Bulles::getTipFor (juce::Component& c)
{
    // The timer only asks about components of this editor's own window, under the pointer.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || c.isCurrentlyBlockedByAnotherModalComponent())
        return {};
    // Only the component itself is asked, not its parents, so a child that covers its parent must
    // carry the help text too, as the slider inside Bouton does.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        return client->getTooltip();
    return {};
}

DelaiEditor::DelaiEditor (DelaiProcessor& p)
    : juce::AudioProcessorEditor (p),
      processeur (p),
      suivi ([this] (bool) { appliquerTheme(); })
{
    juce::Desktop::getInstance().addDarkModeSettingListener (&suivi);
    // The tip's look-and-feel draws a rounded box: its corners must show the editor.
    bulles.setOpaque (false);

    ecran = std::make_unique<Ecran> (p);
    ecran->setTooltip (textes::utf8 (textes::aide::ecran));
    addAndMakeVisible (*ecran);

    auto& arbre = p.parametres;
    const auto pourcent = [] (double v) { return textes::valeurPourcent (v); };
    // Captures the constructor's locals by reference, so it must not be kept beyond the
    // constructor.
    const auto petit = [&] (const char* id, const char* titre, const char* min, const char* max,
                            std::function<juce::String (double)> texte = nullptr, int style = 0)
    {
        // Without a text function the value is shown as a percentage. The final nullptr makes an
        // empty function, so small knobs have no secondary line.
        return std::make_unique<Bouton> (arbre, id, titre, false, style, texte ? std::move (texte) : pourcent, min, max, nullptr);
    };

    // The knobs' texts read the settings at drawing time.
    boutonNote = std::make_unique<Bouton> (
        arbre, "note", "TIME", true, 0, [&p] (double v) { return textes::valeurNote (v, p.lireReglages().rythme); }, "1/32",
        "1/1", [&p] { return textes::ligneNote (p.lireReglages(), p.tempoHote.load(), p.tempoHoteConnu.load()); });
    boutonTemps = std::make_unique<Bouton> (
        arbre, "temps", "TIME", true, 0, [] (double v) { return textes::texteDuree (v); }, "3", "2000",
        [&p] { return textes::ligneTemps (p.lireReglages(), p.tempoHote.load()); });
    boutonFeedback = std::make_unique<Bouton> (arbre, "feedback", "FEEDBACK", true, 0, pourcent, "0", "110",
                                               [&p] { return textes::ligneFeedback (p.lireReglages().feedback); });
    boutonCoupeBas = petit ("coupeBas", "LOW CUT", "20", "2k", [] (double v) { return textes::texteFrequence (v); });
    boutonCoupeHaut = petit ("coupeHaut", "HIGH CUT", "1k", "OFF", [] (double v) { return textes::valeurCoupeHaut (v); });
    boutonDrive = petit ("drive", "DRIVE", "0", "100");
    boutonModulation = petit ("modulation", "MODULATION", "0", "100");
    boutonDucking = petit ("ducking", "DUCKING", "0", "100");
    boutonLargeur = petit ("largeur", "WIDTH", "MONO", "WIDE");
    boutonMix = petit ("mix", "MIX", "DRY", "WET");
    // The caption starts with a true minus sign in UTF-8, split from the 12 so that the hex escape
    // does not swallow the digits. Style 1 selects the neutral colours in Bouton::paint().
    boutonSortie = petit ("sortie", "OUTPUT", "\xe2\x88\x92" "12", "+12", [] (double v) { return textes::valeurSortie (v); }, 1);
    // The track's captions run from 0 to 110, so 100 falls short of the end and gets a mark of its
    // own.
    boutonFeedback->valeurRepere = 100.0;

    const std::pair<Bouton*, const char*> aides[] = {
        { boutonNote.get(), textes::aide::note },           { boutonTemps.get(), textes::aide::temps },
        { boutonFeedback.get(), textes::aide::feedback },   { boutonCoupeBas.get(), textes::aide::coupeBas },
        { boutonCoupeHaut.get(), textes::aide::coupeHaut }, { boutonDrive.get(), textes::aide::drive },
        { boutonModulation.get(), textes::aide::modulation }, { boutonDucking.get(), textes::aide::ducking },
        { boutonLargeur.get(), textes::aide::largeur },     { boutonMix.get(), textes::aide::mix },
        { boutonSortie.get(), textes::aide::sortie },
    };
    for (auto [bouton, aide] : aides)
        bouton->setTooltip (textes::utf8 (aide));
    for (auto [bouton, aide] : aides)
        addAndMakeVisible (*bouton);

    // The id must exist in the parameter layout: getParameter() returns null for an unknown one,
    // and the result is dereferenced at once, here and for the two selectors.
    interrupteurSync = std::make_unique<Interrupteur> (*arbre.getParameter ("sync"));
    interrupteurSync->setTooltip (textes::utf8 (textes::aide::sync));
    selecteurRythme = std::make_unique<Selecteur> (*arbre.getParameter ("rythme"), "RHYTHM",
                                                   std::initializer_list<const char*> { "STRAIGHT", "DOTTED", "TRIPLET" },
                                                   std::initializer_list<const char*> { "normal", "point\xc3\xa9 \xc3\x97" "1,5", "triolet \xc3\x97" "2/3" });
    selecteurRythme->setTooltip (textes::utf8 (textes::aide::rythme));
    selecteurMode = std::make_unique<Selecteur> (*arbre.getParameter ("mode"), "MODE",
                                                 std::initializer_list<const char*> { "MONO", "STEREO", "PING-PONG" },
                                                 std::initializer_list<const char*> { "au centre", "chaque c\xc3\xb4t\xc3\xa9", "gauche \xe2\x86\x94 droite" });
    selecteurMode->setTooltip (textes::utf8 (textes::aide::mode));
    addAndMakeVisible (*interrupteurSync);
    addAndMakeVisible (*selecteurRythme);
    addAndMakeVisible (*selecteurMode);

    boutonAuto = std::make_unique<BoutonAuto> (p);
    // The footer depends on the controller's state as well (no badge after a failure), so a click
    // repaints it along with the button.
    boutonAuto->surClic = [this] { repaint (zonePied); };
    addAndMakeVisible (*boutonAuto);

    setLookAndFeel (&apparence);
    appliquerTheme();

    // Must exist before the first layout, since resized() stores the card outlines in it. Only the
    // picture's address and size are set here; dessinerFond() decodes it when first needed.
    decor = std::make_unique<Decor>();
    decor->donnees = ressources::fond;
    decor->taille = ressources::fondTaille;

    setResizable (false, false);
    setSize (largeurFenetre, hauteurFenetre);
    appliquerSync();
    // setSize() calls resized() only if the size really changes; this call makes sure the layout
    // is done in either case.
    resized();
    repaint();
    startTimer (33);
}

void DelaiEditor::traduireCadre()
{
    // The standalone window around the editor, and its dialogs once they open:
    // the framework writes a few of their texts without translating them.
    auto* fenetre = getTopLevelComponent();
    // Without a parent the editor is its own top-level component, and there is no frame to
    // translate.
    if (fenetre != this)
        traductions::traduire (*fenetre, this);
    auto& bureau = juce::Desktop::getInstance();
    // Dialogs open as separate desktop windows, so they are found here; the frame is skipped
    // because it has just been handled.
    for (int i = 0; i < bureau.getNumComponents(); ++i)
        if (auto* c = bureau.getComponent (i); c != nullptr && c != fenetre)
            traductions::traduire (*c, this);
}

DelaiEditor::~DelaiEditor()
{
    // No tick may run on a half-destroyed editor.
    stopTimer();
    // The look-and-feel is a member and dies before the component base class, which must no longer
    // point to it by then.
    setLookAndFeel (nullptr);
}

void DelaiEditor::appliquerTheme()
{
    // Comes first because setting a scheme resets the look-and-feel's colours and would wipe out
    // the ones set below.
    apparence.setColourScheme (juce::LookAndFeel_V4::getLightColourScheme());
    theme::choisirPalette (theme::paletteClaire);
    const auto& pal = theme::paletteClaire;
    apparence.setColour (juce::TooltipWindow::backgroundColourId, pal.surface);
    apparence.setColour (juce::TooltipWindow::textColourId, pal.texte);
    apparence.setColour (juce::TooltipWindow::outlineColourId, pal.contour);
    apparence.setColour (juce::PopupMenu::backgroundColourId, pal.surface);
    apparence.setColour (juce::PopupMenu::textColourId, pal.texte);
    apparence.setColour (juce::PopupMenu::highlightedBackgroundColourId, pal.surfaceSurvol);
    apparence.setColour (juce::PopupMenu::highlightedTextColourId, pal.texte);
    // Tells the children that the colours have changed. The knobs and the card read the current
    // palette at each paint, so they need nothing more than a repaint.
    sendLookAndFeelChange();
    repaint();
}

void DelaiEditor::appliquerSync()
{
    const bool s = processeur.lireReglages().sync;
    // Recorded here so that tic() sees the change as handled and does not come back on every tick.
    syncAffiche = s;
    // The two TIME knobs share one place: exactly one shows.
    boutonNote->setVisible (s);
    boutonTemps->setVisible (! s);
    selecteurRythme->fixerActif (s);
}

void DelaiEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    juce::ignoreUnused (H);
    zoneEntete = { 16, 12, W - 32, 36 };
    zoneEcran = { 16, 56, W - 32, 232 };
    zoneCarte = { 16, 298, W - 32, 308 };
    zonePied = { 22, 612, W - 44, 18 };

    // The zones are set even when there are no children yet. Past this test every child is taken
    // to exist, which holds as long as the constructor creates them all before setSize().
    if (ecran == nullptr)
        return;

    boutonAuto->setBounds (zoneEntete.getRight() - 196, zoneEntete.getY() + zoneEntete.getHeight() / 2 - 16, 196, 32);
    ecran->setBounds (zoneEcran);

    const int x = zoneCarte.getX(), y = zoneCarte.getY(), w = zoneCarte.getWidth();
    boutonNote->setBounds (x + 14, y + 8, 300, 222);
    // Same bounds as the note knob, because they take turns in one place.
    boutonTemps->setBounds (x + 14, y + 8, 300, 222);
    interrupteurSync->setBounds (x + 24, y + 230, 84, 72);
    selecteurRythme->setBounds (x + 114, y + 230, 206, 72);
    boutonFeedback->setBounds (x + 340, y + 8, 250, 222);
    selecteurMode->setBounds (x + 345, y + 230, 240, 72);

    // Four equal columns from 612 up to 8 px before the card's right edge: a card 1000 wide would
    // give (1000 - 620) / 4 = 95, so columns at 612, 707, 802 and 897, ending at 992. A remainder
    // just widens the right margin.
    const int c = (w - 620) / 4;
    Bouton* const grille[4][2] = { { boutonCoupeBas.get(), boutonDucking.get() },
                                   { boutonCoupeHaut.get(), boutonLargeur.get() },
                                   { boutonDrive.get(), boutonMix.get() },
                                   { boutonModulation.get(), boutonSortie.get() } };
    for (int colonne = 0; colonne < 4; ++colonne)
    {
        grille[colonne][0]->setBounds (x + 612 + colonne * c, y + 14, c, 128);
        grille[colonne][1]->setBounds (x + 612 + colonne * c, y + 166, c, 128);
    }

    const auto carte = [] (juce::Rectangle<int> r, float rayon)
    { return Carte { (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight(), rayon }; };
    if (decor != nullptr)
    {
        // Reads the Auto button's bounds, so it must come after they are set above.
        decor->cartes = { carte (zoneEcran, 10.0f), carte (zoneCarte, 10.0f), carte (boutonAuto->getBounds(), 7.0f) };
        // The shadows are baked into the cached background, and dessinerFond() compares only its
        // size, so moved cards need it emptied here.
        decor->cache = {};
    }
}

void DelaiEditor::paint (juce::Graphics& g)
{
    // Painted from back to front, the background covering the whole window; JUCE draws the child
    // controls afterwards, on top.
    dessinerFond (g);
    dessinerEntete (g);
    dessinerCarte (g);
    dessinerPied (g);
}

void DelaiEditor::dessinerFond (juce::Graphics& g)
{
    // The cache is kept in device pixels so that the picture stays sharp on dense screens: at
    // scale 1.5, a 1000 x 600 window gets a 1500 x 900 image. A move to a screen with another
    // scale changes that size and triggers a rebuild.
    const float s = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int W = getWidth(), H = getHeight();
    const int Wd = juce::roundToInt (W * s), Hd = juce::roundToInt (H * s);
    if (Wd < 1 || Hd < 1 || decor == nullptr)
        return;

    if (! decor->cache.isValid() || decor->cache.getWidth() != Wd || decor->cache.getHeight() != Hd)
    {
        // Decoded once and kept for later rebuilds. If decoding fails the image stays invalid, and
        // a flat dark colour is used instead.
        if (! decor->image.isValid() && decor->donnees != nullptr)
            decor->image = juce::ImageFileFormat::loadFrom (decor->donnees, decor->taille);

        // Left uncleared, since the picture or the flat colour then covers every pixel.
        decor->cache = juce::Image (juce::Image::RGB, Wd, Hd, false);
        juce::Graphics gc (decor->cache);
        if (decor->image.isValid())
            gc.drawImage (decor->image, juce::Rectangle<float> (0.0f, 0.0f, (float) Wd, (float) Hd), juce::RectanglePlacement::fillDestination);
        else
            gc.fillAll (juce::Colour (0xff1a1a22));

        // The shadows of the cards, once, at device resolution.
        gc.addTransform (juce::AffineTransform::scale (s));
        // The picture was drawn in device pixels; the scale added just before lets the cards keep
        // their window coordinates.
        const juce::DropShadow ombre (juce::Colour (0x6b000000), 20, { 0, 6 });
        for (const auto& c : decor->cartes)
        {
            juce::Path chemin;
            // The corner radius is capped at half of each side, so a card 10 high with a radius of
            // 10 would get 5 vertically.
            chemin.addRoundedRectangle (c.x, c.y, c.largeur, c.hauteur, std::min (c.largeur / 2.0f, c.rayon),
                                        std::min (c.hauteur / 2.0f, c.rayon), true, true, true, true);
            ombre.drawForPath (gc, chemin);
        }
    }

    juce::Graphics::ScopedSaveState etat (g);
    // drawImage() uses the context's current opacity, so it is set explicitly.
    g.setOpacity (1.0f);
    g.drawImage (decor->cache, 0, 0, W, H, 0, 0, decor->cache.getWidth(), decor->cache.getHeight());
}

void DelaiEditor::dessinerEntete (juce::Graphics& g)
{
    // On the dark picture: the dark palette's colours.
    theme::dessinerLogo (g, (float) zoneEntete.getX(), (float) zoneEntete.getCentreY(), 15.0f);
    g.setColour (paletteSombre.texteDiscret);
    g.setFont (textes::policeTexte (12.0f, false));
    g.drawText (textes::utf8 (u8"le delay : des échos calés sur le tempo, pour les voix et les leads"),
                juce::Rectangle<int> (zoneEntete.getX() + 140, zoneEntete.getY(), std::max (0, zoneEntete.getWidth() - 140),
                                      zoneEntete.getHeight()),
                juce::Justification::centredLeft, false);
}

void DelaiEditor::dessinerCarte (juce::Graphics& g)
{
    const auto& pal = theme::paletteCourante();
    const auto r = zoneCarte.toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setGradientFill (juce::ColourGradient (pal.fondHaut, x, y, pal.fondBas, x, y + h, false));
    g.fillRoundedRectangle (r, 10.0f);

    {
        // A faint glow behind the two large dials.
        juce::Graphics::ScopedSaveState etat (g);
        // The glow's centre is 8 + 104 = 112 below the card's top and its radius is 130, so it
        // would spill 18 px above the card without this clip.
        g.reduceClipRegion (zoneCarte);
        // The note knob stands for both TIME knobs, which have the same bounds; hiding it does not
        // change them.
        for (auto* b : { boutonNote.get(), boutonFeedback.get() })
        {
            // 104 repeats the dial centre cy of the large geometry in Bouton.cpp; the two must
            // change together.
            const juce::Point<float> c (b->getX() + b->getWidth() / 2.0f, b->getY() + 104.0f);
            g.setGradientFill (juce::ColourGradient (theme::avecAlpha (pal.accent, 0x0f), c.x, c.y,
                                                     theme::avecAlpha (pal.accent, 0), c.x + 130.0f, c.y, true));
            g.fillEllipse (c.x - 130.0f, c.y - 130.0f, 260.0f, 260.0f);
        }
    }

    g.setColour (pal.surfaceCreuse);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 10.0f, 1.0f);

    if (x + w - 10.0f > x + 10.0f)
    {
        g.setColour (pal.refletCarte);
        g.fillRect (x + 10.0f, std::floor (y + 1.0f), w - 20.0f, 1.0f);
    }

    // The vertical grooves fall in the gaps left by resized(): 326 between 320 and 340, 600
    // between 590 and 612. Each is a dark line with a light one beside it.
    if (h - 40.0f > 0.0f)
        for (float X : { x + 326.0f, x + 600.0f })
        {
            g.setColour (pal.rainure);
            g.fillRect (std::floor (X), y + 20.0f, 1.0f, h - 40.0f);
            g.setColour (pal.rainureClaire);
            g.fillRect (std::floor (X) + 1.0f, y + 20.0f, 1.0f, h - 40.0f);
        }

    // Halfway between the two rows of small knobs, which end at 142 and start at 166.
    const float Y = std::floor (y + 154.0f);
    if (w - 24.0f - 624.0f > 0.0f)
    {
        g.setColour (pal.rainureHorizontale);
        g.fillRect (x + 624.0f, Y, w - 648.0f, 1.0f);
        g.setColour (pal.rainureClaire);
        g.fillRect (x + 624.0f, Y + 1.0f, w - 648.0f, 1.0f);
    }
}

juce::String DelaiEditor::texteTempo() const
{
    if (! processeur.tempoHoteConnu.load())
        return textes::utf8 (u8"tempo par défaut : 120 BPM (lance la lecture pour lire celui du morceau)");
    return "tempo du morceau : " + textes::texteTempo (processeur.tempoHote.load()) + " BPM";
}

juce::String DelaiEditor::texteLien() const
{
    // Carries its own leading separator so that it can be appended directly, and is empty when
    // there is no link.
    return processeur.membre.estRelie() ? textes::utf8 (u8" · relié à Orvianta") : juce::String();
}

void DelaiEditor::dessinerPied (juce::Graphics& g)
{
    // On the dark picture: the dark palette's colours.
    const auto policeNormale = textes::policeTexte (11.0f, false);
    g.setColour (paletteSombre.texteDiscret);
    g.setFont (policeNormale);

    // With no Auto text, a single line fills the footer and nothing below applies.
    if (texteAuto.isEmpty())
    {
        g.drawFittedText (textes::utf8 (u8"Aucune latence : le son d'origine n'est jamais retardé · ") + texteTempo() + texteLien(),
                          zonePied, juce::Justification::centredLeft, 1, 0.85f);
        return;
    }

    // fx and fw hold the space still free: the right-hand text takes its share first, then the
    // badge on the left, and the Auto text gets the rest.
    int fx = zonePied.getX(), fw = zonePied.getWidth();
    const int fy = zonePied.getY(), fh = zonePied.getHeight();

    juce::String droite;
    if (processeur.tempoHoteConnu.load())
        droite = textes::texteTempo (processeur.tempoHote.load()) + " BPM" + texteLien();
    else if (processeur.membre.estRelie())
        droite = textes::utf8 (u8"relié à Orvianta");

    if (droite.isNotEmpty())
    {
        // Capped at the free width, as are the gap and the badge, so fw can reach 0 but never go
        // negative. The 4 extra pixels leave room for rounding.
        const int largeur = std::min (fw, juce::roundToInt (policeNormale.getStringWidthFloat (droite)) + 4);
        g.drawText (droite, juce::Rectangle<int> (fx + fw - largeur, fy, largeur, fh), juce::Justification::centredRight, false);
        fw -= largeur;
        fw -= std::min (16, fw);
    }

    const bool echec = processeur.autoReglage.etat() == autoreglage::Etat::Echec;
    if (! echec)
    {
        const auto badge = textes::policeLibelle (10.5f);
        // The two trailing spaces are measured with the word and make the gap before the Auto
        // text.
        const juce::String texteBadge ("AUTO  ");
        const int largeur = std::min (fw, juce::roundToInt (badge.getStringWidthFloat (texteBadge)) + 2);
        g.setColour (paletteSombre.accentFonce);
        g.setFont (badge);
        g.drawText (texteBadge, juce::Rectangle<int> (fx, fy, largeur, fh), juce::Justification::centredLeft, false);
        fx += largeur;
        fw -= largeur;
    }

    g.setColour (echec ? paletteSombre.ambre2 : paletteSombre.texte);
    g.setFont (textes::policeTexte (11.5f, ! echec));
    g.drawFittedText (texteAuto, juce::Rectangle<int> (fx, fy, fw, fh), juce::Justification::centredLeft, 1, 0.75f);
}

// Compares each polled source with its shown copy, updates the copy and repaints what depends on
// it. The result tells which parts were refreshed.
DelaiEditor::Repeints DelaiEditor::tic()
{
    Repeints r;

    // The desktop's dark mode is polled as well as listened to, but only every 30th tick, about
    // once a second at the timer's 33 ms.
    if (++compteurTicks >= 30)
    {
        compteurTicks = 0;
        const bool sombre = juce::Desktop::getInstance().isDarkModeActive();
        if (sombre != suivi.sombre)
        {
            // Stored before the callback runs, so one change is reported once.
            suivi.sombre = sombre;
            if (suivi.rappel)
                suivi.rappel (sombre);
        }
    }

    const bool relie = processeur.membre.estRelie();
    if (relie != relieAffiche)
    {
        relieAffiche = relie;
        repaint (zonePied);
        r.pied = true;
    }

    const Reglages reglages = processeur.lireReglages();
    if (reglages.sync != syncAffiche)
    {
        // Updates syncAffiche itself, so no copy is made here.
        appliquerSync();
        r.sync = true;
    }

    // A first tempo report can equal the value already shown (120): the flag
    // counts as a change too, or " (par défaut)" would stay.
    const double tempo = processeur.tempoHote.load();
    const bool tempoConnu = processeur.tempoHoteConnu.load();
    if (std::abs (tempo - tempoAffiche) > 1e-6 || tempoConnu != tempoConnuAffiche)
    {
        tempoAffiche = tempo;
        tempoConnuAffiche = tempoConnu;
        // Both TIME knobs quote the tempo in their secondary line; repainting the hidden one costs
        // nothing.
        boutonNote->repaint();
        boutonTemps->repaint();
        repaint (zonePied);
        r.boutonsTemps = r.pied = true;
    }

    // The "note" knob shows the rhythm, which is not its own parameter.
    if (reglages.rythme != rythmeAffiche)
    {
        rythmeAffiche = reglages.rythme;
        boutonNote->repaint();
        r.boutonNote = true;
    }

    r.ecran = ecran->actualiser();
    // Only the standalone application has the framework's own window around the editor; in a host
    // the surrounding windows are not ours to change. It runs on every tick because a dialog can
    // open at any moment.
    if (processeur.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        traduireCadre();
    r.boutonAuto = boutonAuto->rafraichir();

    const auto texte = processeur.autoReglage.texteEtat();
    if (texte != texteAuto)
    {
        // dessinerPied() prints this copy rather than asking the controller, so the text on screen
        // is the one compared here.
        texteAuto = texte;
        repaint (zonePied);
        r.pied = true;
    }
    return r;
}
