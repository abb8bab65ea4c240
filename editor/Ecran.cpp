/*
 * Draws a delay's screen: on the left, the sound and its echoes as bars; on the right, a scrolling
 * history of input, echoes and ducking. actualiser polls the processor, compares what it reads
 * with the values seen on its previous call and asks for a repaint of the changed areas alone;
 * paint then reads the processor again and draws. What depends only on size, palette, settings,
 * tempo status and sample rate is kept in an image that preparerFond rebuilds when one of them
 * differs, and the bars, columns and hint go on top of it. resized must have run first, because
 * its zones place both the drawing and the repaint areas. One Schema per paint gives the still and
 * moving parts of the diagram the same geometry.
 */
#include "editor/Ecran.h"

#include "dsp/FiltreSvf.h"
#include "editor/Palette.h"
#include "editor/Textes.h"

#include <algorithm>
#include <cmath>

using korvane::textes::policeLibelle;
using korvane::textes::policeMono;
using korvane::textes::policeTexte;
using korvane::textes::texteDuree;
using korvane::textes::texteNombre;
using korvane::textes::texteNote;
using korvane::textes::utf8;

namespace
{
constexpr float toleranceDucking = 0.05f;  // dB: below this the ghost outlines would not move a pixel
constexpr float seuilEntendu = 1e-5f;      // -100 dBFS: a point above it hides the hint

// NaN equals NaN here: a parameter stuck on NaN must not repaint the panel on every tick.
template <typename T>
bool meme (T a, T b) noexcept
{
    // NaN alone differs from itself, so the second half is true exactly when both values are NaN.
    // NaN against a number still counts as a change.
    return a == b || (a != a && b != b);
}

// Shared by actualiser, to decide on a full repaint, and by preparerFond, to decide whether the
// image still holds. A setting that starts to influence the drawing must be compared here too, or
// the panel would keep showing its old value.
bool memesReglages (const Reglages& a, const Reglages& b) noexcept
{
    return a.sync == b.sync && a.note == b.note && a.rythme == b.rythme && meme (a.temps, b.temps)
        && meme (a.tempo, b.tempo) && meme (a.feedback, b.feedback) && a.mode == b.mode
        && meme (a.coupeHaut, b.coupeHaut) && meme (a.coupeBas, b.coupeBas) && meme (a.ducking, b.ducking)
        && meme (a.largeur, b.largeur) && meme (a.mix, b.mix);
}

// A filter magnitude the diagram can use: a broken setting draws as an open filter.
double gainSain (double g) noexcept
{
    // Zero is let through, since decibels copes with it. The cap keeps the powers in Schema::gain
    // finite: at worst 1000^16 × 10^15 = 1e63, well within a double.
    return std::isfinite (g) && g >= 0.0 ? std::min (g, 1.0e3) : 1.0;
}

// One column at a time: the framework fills a list of fractional rectangles
// through one shape whose every row sorts all of them, which costs far more.
void remplir (juce::Graphics& g, const juce::RectangleList<float>& colonnes)
{
    for (const auto& r : colonnes)
        g.fillRect (r);
}

double decibels (double a) noexcept
{
    // The tiny offset is a floor: a gain of 0 gives -240 dB instead of minus infinity.
    return 20.0 * std::log10 (a + 1e-12);
}

// A negative, NaN or infinite history point counts as silence, so the threshold tests and the
// logarithms downstream only ever see finite values from zero up.
float positive (float v) noexcept
{
    return std::isfinite (v) && v > 0.0f ? v : 0.0f;
}

} // namespace

// Only the processor's address is kept, so the processor must outlive this panel.
DelaiEditor::Ecran::Ecran (DelaiProcessor& p) : processeur (&p)
{
    setTooltip (utf8 (korvane::textes::aide::ecran));
}

DelaiEditor::Ecran::~Ecran() = default;

// The left part has a fixed width and the right part takes what remains, less a 16 px margin. With
// H = 300 the scrolling columns span y = 68 to 224 and the ducking strip 242 to 270, which is also
// where zoneDirect ends. The 18 px between them hold the strip's title and the current reduction.
void DelaiEditor::Ecran::resized()
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const float hautDefilement = std::max (H - 144.0f, 0.0f);

    zoneTitre = { 16.0f, 10.0f, 690.0f, H - 20.0f };
    zoneSchema = { 42.0f, 68.0f, 660.0f, H - 98.0f };
    zoneDirect = { 758.0f, 68.0f, W - 774.0f, H - 98.0f };
    zoneDefilement = { 758.0f, 68.0f, W - 774.0f, hautDefilement };
    zoneDucking = { 758.0f, hautDefilement + 86.0f, W - 774.0f, 28.0f };
}

// Falls back to 48 kHz while no usable rate is published, so that the filter response can be
// computed in any state.
double DelaiEditor::Ecran::frequence() const noexcept
{
    const double sr = processeur->frequencePreparee.load();
    return std::isfinite (sr) && sr > 0.0 ? sr : 48000.0;
}

// A non-finite reduction reads as 0. If NaN were stored in duckingVu, each later comparison with
// it would be false and ducking changes would go unnoticed.
float DelaiEditor::Ecran::ducking() const noexcept
{
    const float r = processeur->moteur.reductionDucking();
    return std::isfinite (r) ? r : 0.0f;
}

// Takes one snapshot of the published state, compares it with the previous call's and returns
// whether a repaint was requested. A negative positionVue marks the first call, which repaints
// everything.
bool DelaiEditor::Ecran::actualiser()
{
    const Reglages r = processeur->lireReglages();
    const int position = processeur->positionHistorique.load (std::memory_order_relaxed);
    const float d = ducking();
    const bool tempoConnu = processeur->tempoHoteConnu.load (std::memory_order_relaxed);
    const double sr = frequence();
    // The palette is compared by address, here and in the image's key: a theme change is noticed
    // because another palette object becomes current, not because its colours are compared.
    const void* palette = &korvane::theme::paletteCourante();

    const bool premiereFois = positionVue < 0;
    const bool toutChange = premiereFois || ! memesReglages (r, reglagesVus) || tempoConnu != tempoConnuVu
                         || sr != frequenceVue || palette != paletteVue;
    const bool duckingChange = std::abs (d - duckingVu) > toleranceDucking;

    // The history: a silent view that scrolls on over silent points changes no pixel.
    const long long N = std::max (0, (int) zoneDefilement.getWidth());
    // Positions are counts of points written: the view shows points nouvelle - N to nouvelle - 1,
    // one per pixel. They are widened to 64 bits so that the subtractions below cannot overflow.
    const long long ancienne = positionVue, nouvelle = position;
    // True if an audible point was still on view at the last call. With N = 370 and ancienne =
    // 1000, point 630 is the leftmost column and still counts, while 629 has already left.
    const bool audibleAvant = dernierPointAudible >= 0 && dernierPointAudible >= ancienne - N;
    // The position went backwards, or moved by at least a full view: no column seen before is
    // still in place, so the audible point is forgotten and the whole new view is scanned again.
    const bool saut = nouvelle < ancienne || nouvelle - ancienne >= N;
    long long debut = ancienne;
    if (premiereFois || saut)
    {
        dernierPointAudible = -1;
        debut = std::max (0LL, nouvelle - N);
    }
    // Masking replaces a modulo, which holds only while the history's size is a power of two: with
    // 8 points the mask is 7 and point 10 falls in slot 2.
    constexpr int masque = DelaiProcessor::taillePointsHistorique - 1;
    // Normally only the points added since the last call are read. The lower bound stops the loop
    // from going round the ring more than once, since older points have been overwritten.
    for (long long j = std::max (debut, nouvelle - (long long) DelaiProcessor::taillePointsHistorique); j < nouvelle; ++j)
    {
        const auto m = (size_t) (j & masque);
        const float e = positive (processeur->historiqueEntree[m].load (std::memory_order_relaxed));
        const float u = positive (processeur->historiqueEchos[m].load (std::memory_order_relaxed));
        const float z = positive (processeur->historiqueDucking[m].load (std::memory_order_relaxed));
        // The same thresholds as in dessinerDirect. A level between -100 and -60 dBFS draws no
        // column but hides the hint, so it counts as audible here. As j rises, the last match is
        // the newest.
        if (e > seuilEntendu || u > seuilEntendu || z > toleranceDucking)
            dernierPointAudible = j;
    }
    const bool audibleApres = dernierPointAudible >= 0 && dernierPointAudible >= nouvelle - N;
    // Testing the view both before and after gives the one extra repaint that erases the last
    // column. With N = 370 and the last audible point at 630, going from 1000 to 1002 is true
    // before and false after, so it repaints; the next silent step does not.
    const bool historiqueChange = nouvelle != ancienne && (saut || audibleAvant || audibleApres);

    positionVue = position;
    reglagesVus = r;
    duckingVu = d;
    tempoConnuVu = tempoConnu;
    frequenceVue = sr;
    paletteVue = palette;

    zoneRepeinte = {};
    if (toutChange)
        zoneRepeinte = getLocalBounds();
    else
    {
        // The ducking moves both the bars and the figure above the strip. A single rectangle
        // covers the two, so the still picture between them is redrawn as well.
        if (duckingChange)
            zoneRepeinte = zoneBarres().getUnion (zoneValeurDucking());
        if (historiqueChange)
            zoneRepeinte = zoneRepeinte.isEmpty() ? zoneColonnes() : zoneRepeinte.getUnion (zoneColonnes());
    }

    if (zoneRepeinte.isEmpty())
        return false;

    repaint (zoneRepeinte);
    return true;
}

juce::Rectangle<int> DelaiEditor::Ecran::zoneColonnes() const
{
    // The columns, the ducking strip, its value and the hint; one pixel spare for smoothing.
    return zoneDefilement.getUnion (zoneDucking).getSmallestIntegerContainer().expanded (1)
        .getIntersection (getLocalBounds());
}

juce::Rectangle<int> DelaiEditor::Ecran::zoneBarres() const
{
    // Bars stay inside zoneSchema: the tallest ends 1 px from its top or bottom edge, and the
    // first, at most 16 px wide and centred 10 px in, starts at least 2 px inside.
    return zoneSchema.getSmallestIntegerContainer().expanded (2).getIntersection (getLocalBounds());
}

juce::Rectangle<int> DelaiEditor::Ecran::zoneValeurDucking() const
{
    // The rectangle in which dessinerDirect writes the reduction. The two must move together, or a
    // stale figure would stay on screen after a partial repaint.
    return juce::Rectangle<float> (zoneDefilement.getX(), zoneDucking.getY() - 16.0f, zoneDefilement.getWidth(), 13.0f)
        .getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds());
}

// The still part comes first, from the image when it can be used and drawn directly otherwise,
// then the moving parts that the clip touches. Settings are read once and passed down, so one
// frame cannot mix two states of the diagram.
void DelaiEditor::Ecran::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    if (W < 1.0f || H < 1.0f)
        return;

    const Reglages s = processeur->lireReglages();
    const Schema sc = schema (s);
    const float echelle = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (garderFond && preparerFond (s, sc, echelle))
    {
        // The rounded corners blend with what lies behind the panel: they are
        // drawn here, the rest of the still part comes from the image. Each
        // corner is drawn 2 px wider, towards the inside, so that the clip's
        // edge falls where the image covers it again.
        const int c = 10, l = getWidth(), h = getHeight();
        const juce::Rectangle<int> coins[] = { { 0, 0, c, c }, { l - c, 0, c, c }, { 0, h - c, c, c }, { l - c, h - c, c, c } };
        const juce::Rectangle<int> bords[] = { { 0, 0, c + 2, c }, { l - c - 2, 0, c + 2, c },
                                               { 0, h - c, c + 2, c }, { l - c - 2, h - c, c + 2, c } };
        for (const auto& bord : bords)
        {
            // Repaints of the bars or of the columns alone stop short of the corners, so they skip
            // this work.
            if (! g.clipRegionIntersects (bord))
                continue;
            juce::Graphics::ScopedSaveState etat (g);
            g.reduceClipRegion (bord);
            dessinerCadre (g);
        }
        juce::Graphics::ScopedSaveState etat (g);
        for (const auto& coin : coins)
            g.excludeClipRegion (coin);
        g.setColour (juce::Colours::black);  // an opaque colour: the image is drawn at full opacity
        // The image is measured in device pixels. At a scale of 2 it is twice as wide and high as
        // the panel, and scaling by 1/2 maps each of its pixels to one on screen.
        g.drawImageTransformed (fond, juce::AffineTransform::scale (1.0f / echelle));
    }
    else
    {
        // The same three calls in the same order as in preparerFond. A still element added to one
        // path must be added to the other, or the panel would look different depending on the
        // display's scale.
        dessinerCadre (g);
        dessinerSchemaFixe (g, s, sc);
        dessinerDirectFixe (g);
    }

    if (g.clipRegionIntersects (zoneBarres()))
        dessinerBarres (g, s, sc);

    // dessinerDirect draws the columns and also tells whether the view holds any sound. The hint
    // goes over them only when it does not.
    if (g.clipRegionIntersects (zoneColonnes()) && ! dessinerDirect (g))
        dessinerIndication (g);
}

// Returns true when the image matches the current state, rebuilding it if needed, and false when
// the caller must draw the still part itself. A scale of 2 is accepted and 1.5 refused; the
// negated test refuses NaN too.
bool DelaiEditor::Ecran::preparerFond (const Reglages& s, const Schema& sc, float echelle)
{
    // Only whole device pixels per point keep the image aligned with the screen's grid.
    if (! (echelle >= 1.0f && echelle <= 4.0f && echelle == std::round (echelle)))
    {
        // Dropping the image frees its pixels and makes it invalid, so the next whole scale
        // rebuilds it whatever the old key says.
        fond = {};
        return false;
    }

    // The key gathers what the still drawing depends on. Anything new that it reads must be added
    // here and to the comparison below, or the image would go on showing an old value. The ducking
    // is absent because only the moving parts use it; including it would rebuild the image as the
    // reduction moves.
    CleFond cle;
    cle.largeur = getWidth();
    cle.hauteur = getHeight();
    cle.echelle = echelle;
    cle.palette = &korvane::theme::paletteCourante();
    cle.reglages = s;
    cle.tempoConnu = processeur->tempoHoteConnu.load (std::memory_order_relaxed);
    cle.frequence = frequence();

    if (fond.isValid() && cle.largeur == cleFond.largeur && cle.hauteur == cleFond.hauteur && cle.echelle == cleFond.echelle
        && cle.palette == cleFond.palette && memesReglages (cle.reglages, cleFond.reglages)
        && cle.tempoConnu == cleFond.tempoConnu && cle.frequence == cleFond.frequence)
        return true;

    const int l = juce::roundToInt ((float) cle.largeur * echelle), h = juce::roundToInt ((float) cle.hauteur * echelle);
    // An image of the right size is reused, but it must be cleared first: the corners are
    // transparent and their smoothed edges would otherwise build up with each rebuild.
    if (! fond.isValid() || fond.getWidth() != l || fond.getHeight() != h)
        fond = juce::Image (juce::Image::ARGB, l, h, true);
    else
        fond.clear (fond.getBounds());

    {
        // The inner block destroys this context before the image is used, so that drawing into it
        // has ended when paint reads from it.
        juce::Graphics gf (fond);
        gf.addTransform (juce::AffineTransform::scale (echelle));
        dessinerCadre (gf);
        dessinerSchemaFixe (gf, s, sc);
        dessinerDirectFixe (gf);
    }
    cleFond = cle;
    ++constructionsFond;
    return true;
}

// The gradient always spans the full height, whatever the clip. This is what makes the corners
// drawn directly in paint match the image beside them.
void DelaiEditor::Ecran::dessinerCadre (juce::Graphics& g) const
{
    const auto& pal = korvane::theme::paletteCourante();
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (pal.ecranHaut, 0.0f, 0.0f, pal.ecranBas, 0.0f, H, false));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 10.0f);
    g.setColour (pal.surfaceCreuse);
    // The half-pixel inset puts the 1 px outline on whole pixels instead of spreading it over two.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (W - 1.0f, 0.0f), std::max (H - 1.0f, 0.0f), 10.0f, 1.0f);
}

// Centre of bar k. With 4 echoes, xSchema = 42 and p = 640 / 4.55 ≈ 140.7, so the last bar is
// centred near 614.6, inside a zone that ends at 702.
float DelaiEditor::Ecran::Schema::x (int k) const noexcept
{
    return xSchema + 10.0f + (float) k * p;
}

// Echo k has passed the filters k times but the feedback only k - 1 times, so the first echo
// remains even with the feedback at 0, as pow (0, 0) is 1. With g1 = 0.9 and fb = 0.5, echo 3 is
// 0.729 × 0.25 ≈ 0.18, about -14.8 dB.
double DelaiEditor::Ecran::Schema::gain (int k) const
{
    return k == 0 ? 1.0 : std::pow (g1, k) * std::pow (fb, k - 1);
}

// Turns the settings into gains and pixel positions, reading the zones set by resized. Unusable
// feedback, width or filter gains are replaced here, so the drawing methods need not check them
// again.
DelaiEditor::Ecran::Schema DelaiEditor::Ecran::schema (const Reglages& s) const
{
    Schema sc;
    sc.fb = std::isfinite (s.feedback) ? std::clamp (s.feedback / 100.0, 0.0, 10.0) : 0.0;
    sc.d = s.tempsRetard();
    const double sr = frequence();
    // The response at 1 kHz sets the bars' height; the one at 6 kHz serves only to work out how
    // much darker each pass makes them.
    sc.g1 = gainSain (reponseFiltres (1000.0, s.coupeBas, s.coupeHaut, sr));
    sc.g6 = gainSain (reponseFiltres (6000.0, s.coupeBas, s.coupeHaut, sr));
    sc.mono = s.mode == 0;

    sc.nbEchos = 4;
    // At least 4 echoes are shown, then more up to 16 while they stay at -60 dB or above. With
    // open filters and 50 % feedback each echo loses 6.02 dB: echo 10 is at -54.2 dB, echo 11 at
    // -60.2 dB, so 10 are drawn.
    for (int k = 5; k <= 16; ++k)
    {
        if (decibels (sc.gain (k)) < -60.0)
            break;
        sc.nbEchos = k;
    }

    const auto& zs = zoneSchema;
    sc.xSchema = zs.getX();
    sc.p = (zs.getWidth() - 20.0f) / ((float) sc.nbEchos + 0.55f);
    sc.yc = zs.getY() + zs.getHeight() / 2.0f;
    sc.L = std::max (zs.getHeight() / 2.0f - 3.0f, 0.0f);
    // A bar takes 30 % of the spacing within limits: 16 echoes are 38.7 px apart and give 11.6 px
    // bars, while 4 echoes reach the 16 px limit.
    sc.b = juce::jlimit (3.0f, 16.0f, sc.p * 0.3f);
    // Treble lost per pass relative to 1 kHz, as a fraction of 30 dB. With g1 = 1 and g6 = 0.5 it
    // is 6.02 / 30 ≈ 0.2 per echo. It turns negative when 6 kHz passes better than 1 kHz, which
    // dessinerBarres clamps to no darkening. The small constants avoid a division by zero and a
    // logarithm of zero.
    sc.assombrissement = -20.0 * std::log10 (sc.g6 / std::max (sc.g1, 1e-9) + 1e-12) / 30.0;
    sc.w = std::isfinite (s.largeur) ? std::clamp (s.largeur / 100.0, 0.0, 1.0) : 1.0;
    return sc;
}

// Gives the reading that the title does not: with sync on, the duration in time; with sync off,
// the nearest note value at the current tempo.
juce::String DelaiEditor::Ecran::texteSousTitre (const Reglages& s) const
{
    // The tempo shown is the one the time was computed with.
    const double d = s.tempsRetard();
    const auto tempo = korvane::textes::texteTempo (tempoUtilise (s.tempo)) + " BPM";
    if (s.sync)
    {
        auto texte = texteDuree (d * 1000.0) + utf8 (u8" · ") + tempo;
        // Marks a tempo that does not come from the host. This is why tempoHoteConnu takes part in
        // both the change test and the image's key.
        if (! processeur->tempoHoteConnu.load (std::memory_order_relaxed))
            texte << utf8 (u8" (par défaut)");
        return texte;
    }
    int note = 3, rythme = 0;
    noteLaPlusProche (d * 1000.0, s.tempo, note, rythme);
    return utf8 (u8"≈ ") + texteNote (note, rythme) + utf8 (u8" à ") + tempo;
}

void DelaiEditor::Ecran::dessinerSchemaFixe (juce::Graphics& g, const Reglages& s, const Schema& sc)
{
    const auto& pal = korvane::theme::paletteCourante();
    const auto& zs = zoneSchema;
    const double d = sc.d;
    const float yc = sc.yc, L = sc.L;

    // Title row: the echo time as the user set it, then its other reading.
    const juce::String titre = s.sync ? texteNote (s.note, s.rythme) : texteDuree (d * 1000.0);
    const auto policeTitre = policeTexte (23.0f, true);
    const float largeurTitre = policeTitre.getStringWidthFloat (titre);
    g.setColour (pal.texteAccent);
    g.setFont (policeTitre);
    g.drawText (titre, juce::Rectangle<float> (16.0f, 12.0f, 690.0f, 28.0f), juce::Justification::centredLeft, false);

    const auto sousTitre = texteSousTitre (s);
    // The subtitle starts 14 px after the measured title and gets the rest of the row: an 80 px
    // title puts it at x = 110 with 596 px left. The width is held at 0 if a long title uses up
    // the row.
    const float xSousTitre = 16.0f + largeurTitre + 14.0f;
    g.setColour (pal.texteSecondaire);
    g.setFont (policeMono (13.0f, false));
    g.drawText (sousTitre, juce::Rectangle<float> (xSousTitre, 14.0f, std::max (16.0f + 690.0f - xSousTitre, 0.0f), 28.0f),
                juce::Justification::centredLeft, false);

    // Mode 0 is mono and 2 is ping-pong; any other value reads as stereo, as it does in
    // dessinerBarres.
    const char* legendeMode = s.mode == 2 ? u8"PING-PONG · gauche, droite, gauche…"
                            : sc.mono     ? u8"MONO · les échos au centre"
                                          : u8"STEREO · chaque côté garde ses échos";
    g.setColour (pal.texteDiscret);
    g.setFont (policeTexte (11.5f, true));
    g.drawText (utf8 (legendeMode), juce::Rectangle<float> (16.0f, 12.0f, 688.0f, 28.0f),
                juce::Justification::centredRight, false);

    juce::Rectangle<float> rangee (16.0f, 46.0f, 690.0f, 14.0f);
    ajouterLegende (g, rangee, pal.grisEcran, "le son", false);
    ajouterLegende (g, rangee, pal.accent, utf8 (u8"ses échos (plus sombres à chaque passage)"), false);
    ajouterLegende (g, rangee, pal.accent.withAlpha ((juce::uint8) 0xb2), utf8 (u8"retiré par le Ducking"), true);

    // Tests the cleaned factor, so a non-finite feedback, taken as 0, does not bring up this
    // message.
    if (sc.fb >= 1.0)
    {
        g.setColour (pal.texteAccent);
        g.setFont (policeTexte (11.0f, true));
        g.drawText (utf8 (u8"Feedback ≥ 100 % : la saturation tient les échos"),
                    juce::Rectangle<float> (16.0f, 46.0f, 688.0f, 14.0f), juce::Justification::centredRight, false);
    }

    g.setColour (pal.voileAccentFort);
    g.fillRect (zs.getX(), std::round (yc), zs.getWidth(), 1.0f);
    g.setColour (pal.voileAccent);
    g.fillRect (zs.getX(), std::round (zs.getY()), zs.getWidth(), 1.0f);
    g.fillRect (zs.getX(), std::round (zs.getBottom()), zs.getWidth(), 1.0f);

    g.setColour (pal.texteEcran1);
    g.setFont (policeLibelle (9.5f));
    const auto lettre = [&] (const char* texte, float y)
    {
        g.drawText (texte, juce::Rectangle<float> (zs.getX() - 24.0f, y, 16.0f, 14.0f), juce::Justification::centred, false);
    };
    if (sc.mono)
        lettre ("M", yc - 7.0f);
    else
    {
        lettre ("G", yc - L / 2.0f - 7.0f);
        lettre ("D", yc + L / 2.0f - 7.0f);
    }

    // Time axis: as many labels as fit, always starting at the sound.
    const float p = sc.p;
    // The closer the bars, the more labels are skipped, so that neighbours do not run into each
    // other. With 16 echoes 38.7 px apart the step is 2, which leaves about 77 px between labels.
    const int pas = p >= 46.0f ? 1 : p >= 23.0f ? 2 : p >= 12.0f ? 4 : 8;
    g.setFont (policeTexte (10.0f, false));
    for (int k = 0; k <= sc.nbEchos; k += pas)
    {
        g.setColour (pal.voileAccent);
        g.fillRect (std::round (sc.x (k)), zs.getBottom(), 1.0f, 4.0f);
        g.setColour (pal.texteEcran3);
        g.drawText (k == 0 ? juce::String ("0") : texteDuree ((double) k * d * 1000.0),
                    juce::Rectangle<float> (sc.x (k) - 30.0f, zs.getBottom() + 5.0f, 60.0f, 12.0f),
                    juce::Justification::centred, false);
    }
}

// Redrawn over the still part on each paint that touches the zone, because the ducking changes the
// bars' height without changing the settings.
void DelaiEditor::Ecran::dessinerBarres (juce::Graphics& g, const Reglages& s, const Schema& sc)
{
    const auto& pal = korvane::theme::paletteCourante();
    const float r = ducking();

    for (int k = 0; k <= sc.nbEchos; ++k)
    {
        Barre barre;
        barre.k = k;
        barre.x = sc.x (k);
        barre.largeur = sc.b;
        // Capped at 0 dB: with feedback above 100 % the computed gain can grow from echo to echo,
        // but no bar may rise above the sound itself.
        barre.niveau = (float) std::min (decibels (sc.gain (k)), 0.0);
        // The mix stops at 85 % of the dark colour, so late echoes keep some of the accent. At 0.2
        // per echo, the fourth is at 0.8 and the fifth reaches the limit.
        barre.couleur = k == 0 ? pal.grisEcran
                               : pal.accent.interpolatedWith (pal.accentSombre,
                                                              (float) std::clamp ((double) k * sc.assombrissement, 0.0, 0.85));
        barre.yc = sc.yc;
        barre.hauteurVoie = sc.L;
        barre.reduction = r;

        if (sc.mono)
        {
            dessinerBarre (g, barre, 1.0f, Voie::centre);
            continue;
        }

        float haut = 1.0f, bas = 1.0f;
        // Odd echoes are stronger in the upper lane, even ones in the lower, while the sound
        // itself stays equal in both. The two gains add up to 1: full width gives 1 and 0, half
        // width 0.75 and 0.25, zero width 0.5 in each.
        if (s.mode == 2 && k >= 1)
        {
            const auto fort = (float) ((1.0 + sc.w) / 2.0), faible = (float) ((1.0 - sc.w) / 2.0);
            haut = k % 2 == 1 ? fort : faible;
            bas = k % 2 == 1 ? faible : fort;
        }
        dessinerBarre (g, barre, haut, Voie::haut);
        dessinerBarre (g, barre, bas, Voie::bas);
    }
}

void DelaiEditor::Ecran::dessinerBarre (juce::Graphics& g, const Barre& barre, float gainVoie, Voie voie)
{
    // Written as a negation so that NaN is refused too. It also keeps a zero gain away from the
    // logarithm; 0.0001 is -80 dB, already under the -60 dB at which a bar has no height.
    if (! (gainVoie > 0.0001f))
        return;

    auto c = barre.couleur;
    // Fades the weaker lane of a ping-pong echo. The test is strict: at zero width both lanes are
    // exactly 0.5 and neither fades.
    if (gainVoie < 0.5f)
        c = c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (c.getAlpha() * 0.45f)));

    // e is the level before ducking and f the level after it; the sound itself, k = 0, is not
    // reduced. With a lane gain of 0.5, a level of -12 dB, 12 dB of reduction and L = 100, e ≈ -18
    // and f ≈ -30, so the ghost is about 70 px high and the bar 50.
    const float e = 20.0f * std::log10 (gainVoie) + barre.niveau;
    const float f = barre.k == 0 ? e : e - barre.reduction;
    const float L = barre.hauteurVoie;
    const float hf = L * juce::jlimit (0.0f, 1.0f, (f + 60.0f) / 60.0f);
    const float he = L * juce::jlimit (0.0f, 1.0f, (e + 60.0f) / 60.0f);
    const float b = barre.largeur;
    const float xl = barre.x - b / 2.0f;
    const float yc = barre.yc;
    const float coin = std::min (b / 2.0f, 3.0f);

    if (hf > 0.0f)
    {
        g.setColour (c);
        // A mono bar grows both ways from the axis, hence the doubled height. The two lanes start
        // 2 px away from it, which leaves the axis line visible.
        if (voie == Voie::centre)
            g.fillRoundedRectangle (xl, yc - hf, b, 2.0f * hf, coin);
        else if (voie == Voie::haut)
            g.fillRoundedRectangle (xl, yc - 2.0f - hf, b, hf, coin);
        else
            g.fillRoundedRectangle (xl, yc + 2.0f, b, hf, coin);
    }

    // The ghost: what the ducking takes away right now.
    if (he - hf > 0.5f)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0xb2));
        const float lg = std::max (b - 1.0f, 0.0f);
        if (voie == Voie::centre)
            g.drawRoundedRectangle (xl + 0.5f, yc - he + 0.5f, lg, std::max (2.0f * he - 1.0f, 0.0f), coin, 1.0f);
        else if (voie == Voie::haut)
            g.drawRoundedRectangle (xl + 0.5f, yc - 2.0f - he + 0.5f, lg, std::max (he - 1.0f, 0.0f), coin, 1.0f);
        else
            g.drawRoundedRectangle (xl + 0.5f, yc + 2.0f + 0.5f, lg, std::max (he - 1.0f, 0.0f), coin, 1.0f);
    }
}

// Draws a swatch and its text at the left end of rangee, then cuts that part off, so the order of
// the calls sets the order on screen. The 29 px are 13 before the text and 16 after it: a 50 px
// text uses 79. The cut cannot exceed the width left.
void DelaiEditor::Ecran::ajouterLegende (juce::Graphics& g, juce::Rectangle<float>& rangee, juce::Colour pastille,
                                         const juce::String& texte, bool contourSeul)
{
    const auto& pal = korvane::theme::paletteCourante();
    const float y = rangee.getCentreY() - 4.0f;

    g.setColour (pastille);
    if (contourSeul)
        g.drawRoundedRectangle (rangee.getX() + 0.5f, y + 0.5f, 7.0f, 7.0f, 2.0f, 1.0f);
    else
        g.fillRoundedRectangle (rangee.getX(), y, 8.0f, 8.0f, 2.0f);

    const auto police = policeTexte (11.0f, false);
    g.setColour (pal.texteSecondaire);
    g.setFont (police);
    g.drawText (texte,
                juce::Rectangle<float> (rangee.getX() + 13.0f, rangee.getY(), std::max (rangee.getWidth() - 13.0f, 0.0f),
                                        rangee.getHeight()),
                juce::Justification::centredLeft, true);

    const float avance = std::min (rangee.getWidth(), police.getStringWidthFloat (texte) + 29.0f);
    rangee.removeFromLeft (std::max (avance, 0.0f));
}

// Maps -60 to 0 dB onto the zone from bottom to top and clamps levels outside it. With the zone
// from y = 68 to 224, -20 dB gives 224 - 156 × 40 / 60 = 120. The scale and the columns both use
// it, so they stay aligned.
float DelaiEditor::Ecran::yNiveau (float db) const
{
    const auto& zd = zoneDefilement;
    return zd.getBottom() - zd.getHeight() * juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

void DelaiEditor::Ecran::dessinerDirectFixe (juce::Graphics& g)
{
    const auto& pal = korvane::theme::paletteCourante();
    const auto& zd = zoneDefilement;
    const auto& zk = zoneDucking;
    const float T = zd.getY();

    const auto policeGraduation = policeTexte (10.0f, false);
    g.setFont (policeGraduation);
    // The labels sit in a 34 px column that ends 6 px left of the zone, each centred on its line.
    // The sign is a true minus character, so the number itself is passed as positive.
    for (int v : { 0, -20, -40, -60 })
    {
        const float y = yNiveau ((float) v);
        g.setColour (v == 0 ? pal.voileAccentFort : pal.voileAccent);
        g.fillRect (zd.getX(), std::round (y), zd.getWidth(), 1.0f);
        g.setColour (pal.texteEcran2);
        g.drawText (v == 0 ? juce::String ("0") : utf8 (u8"−") + juce::String (-v),
                    juce::Rectangle<float> (zd.getX() - 40.0f, y - 7.0f, 34.0f, 13.0f), juce::Justification::centredRight,
                    false);
    }

    g.setColour (pal.texteEcran1);
    g.setFont (policeLibelle (9.0f));
    g.drawText (utf8 (u8"EN DIRECT : LA VOIX ET SES ÉCHOS"), juce::Rectangle<float> (zd.getX(), T - 15.0f, zd.getWidth(), 12.0f),
                juce::Justification::centredLeft, false);

    g.setColour (pal.voileAccentFort);
    g.fillRect (zk.getX(), std::round (zk.getY()), zk.getWidth(), 1.0f);
    g.setColour (pal.voileAccent);
    g.fillRect (zk.getX(), std::round (zk.getBottom()), zk.getWidth(), 1.0f);
    // The strip's scale in the strip's colour, so that its "0" does not read as
    // the next step of the level scale just above it.
    g.setColour (pal.accentFonce.withMultipliedAlpha (pal.texteEcran2.getFloatAlpha()));
    g.setFont (policeGraduation);
    g.drawText ("0", juce::Rectangle<float> (zd.getX() - 40.0f, zk.getY() - 7.0f, 34.0f, 13.0f),
                juce::Justification::centredRight, false);
    // The bottom of the strip stands for 24 dB, the same limit that dessinerDirect uses for the
    // depth of its columns; changing one requires changing the other.
    g.drawText (utf8 (u8"−24"), juce::Rectangle<float> (zd.getX() - 40.0f, zk.getBottom() - 7.0f, 34.0f, 13.0f),
                juce::Justification::centredRight, false);
    g.setColour (pal.texteEcran1);
    g.setFont (policeLibelle (9.0f));
    g.drawText ("DUCKING", juce::Rectangle<float> (zd.getX(), zk.getY() - 15.0f, 120.0f, 12.0f),
                juce::Justification::centredLeft, false);

}

// Rebuilds the columns from the history on each call, along with the figure above the strip.
// Returns whether a visible input or echo point exceeds -100 dBFS.
bool DelaiEditor::Ecran::dessinerDirect (juce::Graphics& g)
{
    const auto& pal = korvane::theme::paletteCourante();
    const auto& zd = zoneDefilement;
    const auto& zk = zoneDucking;

    const float r = ducking();
    const bool reduit = r > toleranceDucking;
    g.setColour (reduit ? pal.accentFonce : pal.texteDiscret);
    g.setFont (policeMono (11.0f, true));
    // Under the tolerance a fixed text is shown, so the figure rests at zero while the reduction
    // hovers just above it.
    g.drawText (reduit ? utf8 (u8"−") + texteNombre (r, 1) + " dB" : juce::String ("0,0 dB"),
                juce::Rectangle<float> (zd.getX(), zk.getY() - 16.0f, zd.getWidth(), 13.0f),
                juce::Justification::centredRight, false);

    // Columns: the newest point at the right edge, one pixel per 10 ms.
    const int N = std::max (0, (int) zd.getWidth());
    // Read once, so that all the columns of a frame are placed against the same position even if
    // points are added meanwhile.
    const int P = processeur->positionHistorique.load (std::memory_order_relaxed);
    constexpr int masque = DelaiProcessor::taillePointsHistorique - 1;

    colonnesEntree.clear();
    colonnesEchos.clear();
    colonnesDucking.clear();
    bordsEntree.clear();
    // Each list receives at most one rectangle per column, so reserving N places up front avoids
    // growing them inside the loop.
    colonnesEntree.ensureStorageAllocated (N);
    bordsEntree.ensureStorageAllocated (N);
    colonnesEchos.ensureStorageAllocated (N);
    colonnesDucking.ensureStorageAllocated (N);

    const float bas = zd.getBottom();
    float plusFort = 0.0f;

    for (int i = 0; i < N; ++i)
    {
        // The last column, i = N - 1, is point P - 1, the newest. While fewer than N points exist
        // the left side stays empty: with P = 100 and N = 370, the first 270 columns are skipped.
        const long long j = (long long) P - N + i;
        if (j < 0)
            continue;
        const auto m = (size_t) (j & masque);

        const float e = positive (processeur->historiqueEntree[m].load (std::memory_order_relaxed));
        const float u = positive (processeur->historiqueEchos[m].load (std::memory_order_relaxed));
        const float z = positive (processeur->historiqueDucking[m].load (std::memory_order_relaxed));
        plusFort = std::max ({ plusFort, e, u });

        const float xc = zd.getX() + (float) i;
        const auto colonne = [&] (float niveau, juce::RectangleList<float>& liste)
        {
            // The offset turns silence into -180 dB, and anything at or below -60 dB adds no
            // rectangle.
            const float db = 20.0f * std::log10 (niveau + 1e-9f);
            if (db > -60.0f)
            {
                const float y = yNiveau (db);
                // Columns of one list do not overlap, so they are appended as they are, without
                // the cost of looking for merges.
                liste.addWithoutMerging ({ xc, y, 1.0f, bas - y });
            }
        };
        colonne (e, colonnesEntree);
        colonne (u, colonnesEchos);
        // The edge list holds one rectangle for each input column, so a larger count means that
        // this point has just added one. The edge is its top pixel, or less if the column is
        // shorter than that.
        if (colonnesEntree.getNumRectangles() > bordsEntree.getNumRectangles())
        {
            const auto& barreEntree = colonnesEntree.getRectangle (colonnesEntree.getNumRectangles() - 1);
            bordsEntree.addWithoutMerging (barreEntree.withHeight (std::min (1.0f, barreEntree.getHeight())));
        }

        if (z > toleranceDucking)
            colonnesDucking.addWithoutMerging ({ xc, zk.getY(), 1.0f, std::min (z, 24.0f) / 24.0f * zk.getHeight() });
    }

    g.setColour (pal.grisEcran.withAlpha ((juce::uint8) 0x52));
    remplir (g, colonnesEntree);
    g.setColour (pal.accent.withAlpha ((juce::uint8) 0xcc));
    remplir (g, colonnesEchos);
    // The voice's level as an opaque edge over the echoes: a steady sound with
    // echoes as loud as itself would otherwise vanish under them.
    g.setColour (pal.grisEcran);
    remplir (g, bordsEntree);
    g.setColour (pal.accent.withAlpha ((juce::uint8) 0xd9));
    remplir (g, colonnesDucking);

    // Looks at the levels alone: a point too quiet to draw a column can still hide the hint, while
    // ducking by itself does not.
    return plusFort > seuilEntendu;
}

// The pill is sized to its text plus 32 px, limited to the width of the right part, and centred on
// the scrolling zone rather than on the whole panel.
void DelaiEditor::Ecran::dessinerIndication (juce::Graphics& g)
{
    const auto& pal = korvane::theme::paletteCourante();
    const auto texte = utf8 (u8"Joue ta piste : la voix et ses échos défilent ici.");
    const auto police = policeTexte (12.5f, false);

    const float w = std::max (0.0f, std::min (zoneDirect.getWidth() - 8.0f, police.getStringWidthFloat (texte) + 32.0f));
    const float x = zoneDefilement.getCentreX() - w / 2.0f;
    const float y = zoneDefilement.getCentreY() - 14.0f;

    g.setColour (pal.ecranHaut);
    g.fillRoundedRectangle (x, y, w, 28.0f, 14.0f);
    g.setColour (pal.contour);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), 27.0f, 14.0f, 1.0f);

    g.setColour (pal.texteSecondaire);
    g.setFont (police);
    // If the text is too wide for its single line, it is squeezed to no less than 80 % of its
    // width before being cut short.
    g.drawFittedText (texte, juce::Rectangle<int> (juce::roundToInt (x) + 10, juce::roundToInt (y),
                                                   std::max (juce::roundToInt (w) - 20, 0), 28),
                      juce::Justification::centred, 1, 0.8f);
}
