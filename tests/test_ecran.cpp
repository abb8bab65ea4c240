// The live display, the logo and the background picture, painted into images.
// Expected pixels come from the panel's geometry at the frame's size (1128 × 232):
// diagram area (42, 68, 660, 134), so its centre line is y = 135 and each lane
// 64 px high; bar k of n echoes at x = 52 + k × 640 / (n + 0.55); scrolling
// area (758, 68, 354, 88), newest point in column 1111; hint pill centred on
// (935, 112).

#include "Aide.h"
#include "editor/Ecran.h"
#include "editor/Logo.h"
#include "editor/Palette.h"
#include "editor/Ressources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

using namespace essai;

namespace
{
constexpr int W = 1128, H = 232;
constexpr float yc = 135.0f;
constexpr int rangeeHaute = 130, rangeeBasse = 140;  // 3 px into each lane
constexpr int colonneRecente = 1111;

float xBarre (int k, int n)
{
    return 52.0f + (float) k * 640.0f / ((float) n + 0.55f);
}

// The coral of the echoes (on the light display), whatever its darkening.
bool estEcho (juce::Colour c)
{
    return c.getRed() - c.getGreen() > 50;
}

// The dark text of the hint.
bool estTexteFonce (juce::Colour c)
{
    return std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) < 130;
}

struct Panneau
{
    DelaiProcessor processeur;
    DelaiEditor::Ecran ecran { processeur };

    Panneau()
    {
        korvane::theme::choisirPalette (korvane::theme::paletteClaire);
        ecran.setSize (W, H);
    }

    juce::Image peindre (const char* apercu = nullptr)
    {
        juce::Image image (juce::Image::ARGB, W, H, true);
        {
            juce::Graphics g (image);
            ecran.paintEntireComponent (g, false);
        }
        // MIRAVEL_APERCUS=/some/folder keeps the pictures for a look.
        if (const char* dossier = std::getenv ("MIRAVEL_APERCUS"); dossier != nullptr && apercu != nullptr)
        {
            const auto f = juce::File (dossier).getChildFile (apercu);
            f.deleteFile();
            juce::FileOutputStream flux (f);
            juce::PNGImageFormat().writeImageToStream (image, flux);
        }
        return image;
    }

    // 10 ms blocks of a 0.5 sine, or of silence.
    void jouer (int blocs, bool son)
    {
        if (! prepare)
        {
            processeur.prepareToPlay (48000.0, 480);
            prepare = true;
        }
        juce::AudioBuffer<float> tampon (2, 480);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocs; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 480; ++i)
                    tampon.setSample (c, i, son ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (phase + i) / 48000.0) : 0.0f);
            phase += 480;
            processeur.processBlock (tampon, midi);
        }
    }

    bool prepare = false;
    long phase = 0;
};

// Runs of echo-coloured pixels along a row of the diagram.
int barresEcho (const juce::Image& image, int y)
{
    int runs = 0;
    bool dedans = false;
    for (int x = 42; x < 702; ++x)
    {
        const bool e = estEcho (image.getPixelAt (x, y));
        runs += e && ! dedans ? 1 : 0;
        dedans = e;
    }
    return runs;
}

// The hint pill's text: dark pixels in the middle of the scrolling area.
int pixelsIndication (const juce::Image& image)
{
    int n = 0;
    for (int y = 100; y < 124; ++y)
        for (int x = 800; x < 1070; ++x)
            n += estTexteFonce (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

bool colonneDessinee (const juce::Image& avec, const juce::Image& sans, int x, int y)
{
    return avec.getPixelAt (x, y) != sans.getPixelAt (x, y);
}
} // namespace

// ---------------------------------------------------------------------------
// Echo diagram

struct CasSchema
{
    const char* nom;
    float mode, largeur, feedback;
    int nbEchos;
    std::set<int> haut, bas;  // echoes drawn 3 px into the upper (left) and lower (right) lane
};

TEST (EcranSchema, BarresParVoieSelonLeMode)
{
    // Defaults otherwise: 1/4 at 120 BPM, low cut 150 Hz, high cut 8 kHz. At 35 %
    // each echo is 9.1 dB below the previous: the 8th would fall under −60 dB.
    const std::vector<CasSchema> cas = {
        { "ping-pong 100 %", 2, 100, 35, 7, { 1, 3, 5, 7 }, { 2, 4, 6 } },
        { "stereo", 1, 100, 35, 7, { 1, 2, 3, 4, 5, 6, 7 }, { 1, 2, 3, 4, 5, 6, 7 } },
        { "mono, centred", 0, 100, 35, 7, { 1, 2, 3, 4, 5, 6, 7 }, { 1, 2, 3, 4, 5, 6, 7 } },
        // Both lanes at gain 0.5: 6 dB lower, so the 7th echo (−54.7 dB) drops out.
        { "ping-pong 0 %", 2, 0, 35, 7, { 1, 2, 3, 4, 5, 6 }, { 1, 2, 3, 4, 5, 6 } },
        // One echo only, and the spacing of four.
        { "feedback 0", 1, 100, 0, 4, { 1 }, { 1 } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Panneau p;
        regler (p.processeur, "mode", c.mode);
        regler (p.processeur, "largeur", c.largeur);
        regler (p.processeur, "feedback", c.feedback);
        const auto image = p.peindre();

        for (int k = 1; k <= 16; ++k)
        {
            const int x = juce::roundToInt (xBarre (k, c.nbEchos));
            if (x >= 702)
                break;
            EXPECT_EQ (estEcho (image.getPixelAt (x, rangeeHaute)), c.haut.count (k) == 1) << "echo " << k << " upper";
            EXPECT_EQ (estEcho (image.getPixelAt (x, rangeeBasse)), c.bas.count (k) == 1) << "echo " << k << " lower";
        }
        EXPECT_EQ (barresEcho (image, rangeeHaute), (int) c.haut.size());
        EXPECT_EQ (barresEcho (image, rangeeBasse), (int) c.bas.size());

        // The sound itself: grey, in both lanes.
        for (int y : { rangeeHaute, rangeeBasse })
        {
            const auto son = image.getPixelAt (52, y);
            EXPECT_FALSE (estEcho (son));
            EXPECT_LT (son.getBrightness(), 0.75f);
        }
    }
}

TEST (EcranSchema, SansFeedbackLAxeCompteQuatreEchos)
{
    Panneau p;
    regler (p.processeur, "feedback", 0);
    const auto image = p.peindre();
    const auto fond = image.getPixelAt (100, 204);

    // One tick per echo time under the diagram, from the sound to the 4th echo.
    std::vector<int> ticks;
    for (int x = 42; x < 702; ++x)
        if (image.getPixelAt (x, 204) != fond)
            ticks.push_back (x);
    const std::vector<int> attendus = { 52, 193, 333, 474, 615 };
    EXPECT_EQ (ticks, attendus);
}

TEST (EcranSchema, LaVoieFaibleGardeSaCouleurAMoitieTransparente)
{
    // Ping-pong at 50 %: the first echo gets 0.75 above and 0.25 below, the
    // weaker one at 45 % of the colour's opacity.
    Panneau p;
    regler (p.processeur, "largeur", 50);
    const auto image = p.peindre();
    const int x = juce::roundToInt (xBarre (1, 7));
    const float fondVert = image.getPixelAt (x + 20, rangeeBasse).getFloatGreen();
    const float accentVert = korvane::theme::paletteClaire.accent.getFloatGreen();
    const auto couverture = [&] (int y) { return (fondVert - image.getPixelAt (x, y).getFloatGreen()) / (fondVert - accentVert); };

    EXPECT_NEAR (couverture (rangeeHaute), 1.0f, 0.05f);
    EXPECT_NEAR (couverture (rangeeBasse), 0.45f, 0.05f);
}

TEST (EcranSchema, LeFantomeMontreCeQueLeDuckingRetire)
{
    // The voice playing with the ducking at 100 %: the first echo (upper lane,
    // 0 dB, so a full lane from y = 69 to 133) is filled only up to its ducked
    // level and outlined up to its full one.
    Panneau p;
    regler (p.processeur, "ducking", 100);
    const int x = juce::roundToInt (xBarre (1, 7));
    EXPECT_TRUE (estEcho (p.peindre().getPixelAt (x, 75))) << "no ducking: filled to the top";

    p.jouer (30, true);
    const float r = p.processeur.moteur.reductionDucking();
    ASSERT_GT (r, 6.0f);
    const auto image = p.peindre ("ecran-ducking.png");
    const float hautRempli = 133.0f - 64.0f * (60.0f - r) / 60.0f;

    EXPECT_TRUE (estEcho (image.getPixelAt (x, 69))) << "outline top";
    EXPECT_FALSE (estEcho (image.getPixelAt (x, 72))) << "hollow above the ducked level";
    EXPECT_TRUE (estEcho (image.getPixelAt (x, juce::roundToInt (hautRempli) + 3))) << "filled below it";
    // The ducking strip of the scrolling view, under its top line.
    EXPECT_TRUE (estEcho (image.getPixelAt (colonneRecente, 176)));
}

// ---------------------------------------------------------------------------
// Scrolling view and hint

TEST (EcranDirect, DefileAvecLeSonEtLIndicationDisparait)
{
    Panneau p;
    const auto vide = p.peindre ("ecran-defaut.png");
    EXPECT_GT (pixelsIndication (vide), 50);

    // 10 ms of sound: one column, at the right edge.
    p.jouer (1, true);
    ASSERT_EQ (p.processeur.positionHistorique.load(), 1);
    const auto image1 = p.peindre();
    EXPECT_EQ (pixelsIndication (image1), 0);
    EXPECT_TRUE (colonneDessinee (image1, vide, colonneRecente, 120));
    EXPECT_FALSE (colonneDessinee (image1, vide, colonneRecente - 1, 120));
    // A 0.5 sine is about −6 dB: its bar starts near the top, not at it.
    EXPECT_TRUE (colonneDessinee (image1, vide, colonneRecente, 80));
    EXPECT_FALSE (colonneDessinee (image1, vide, colonneRecente, 72));

    // One second: a hundred columns, and from 500 ms on (1/4 at 120 BPM) the echoes.
    p.jouer (99, true);
    const auto image = p.peindre ("ecran-son.png");
    EXPECT_TRUE (colonneDessinee (image, image1, colonneRecente - 99, 120));
    EXPECT_FALSE (colonneDessinee (image, image1, colonneRecente - 100, 120));
    EXPECT_FALSE (estEcho (image.getPixelAt (colonneRecente - 80, 150)));  // 200 ms: voice only
    EXPECT_TRUE (estEcho (image.getPixelAt (colonneRecente - 20, 150)));   // 800 ms: its first echo
}

TEST (EcranDirect, LIndicationRevientApresUnSilenceDeToutLaLargeur)
{
    Panneau p;
    regler (p.processeur, "feedback", 0);
    p.jouer (100, true);
    EXPECT_EQ (pixelsIndication (p.peindre()), 0);

    // 2 s later the last sound and its echo are still in view.
    p.jouer (200, false);
    EXPECT_EQ (pixelsIndication (p.peindre()), 0);

    // 5 s later the 3.54 s in view are all silent.
    p.jouer (300, false);
    EXPECT_GT (pixelsIndication (p.peindre()), 50);
}

TEST (EcranDirect, UnSeulPointAuDessusDeMoins100DBSuffit)
{
    struct Cas
    {
        const char* nom;
        int position, point;
        float entree, echo;
        bool indication;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Cas cas[] = {
        { "fresh start", 0, 0, 0.0f, 0.0f, true },
        { "input above 1e-5", 1, 0, 2e-5f, 0.0f, false },
        { "echo above 1e-5", 1, 0, 0.0f, 2e-5f, false },
        { "below 1e-5", 1, 0, 0.8e-5f, 0.8e-5f, true },
        { "oldest column in view", 354, 0, 0.5f, 0.0f, false },
        { "scrolled out of view", 355, 0, 0.5f, 0.0f, true },
        { "newest after the buffer wrapped", 5000, (5000 - 1) % 1024, 0.5f, 0.0f, false },
        { "not a number", 1, 0, nan, nan, true },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Panneau p;
        p.processeur.positionHistorique = c.position;
        p.processeur.historiqueEntree[(size_t) c.point] = c.entree;
        p.processeur.historiqueEchos[(size_t) c.point] = c.echo;
        EXPECT_EQ (pixelsIndication (p.peindre()) > 50, c.indication);
    }
}

// ---------------------------------------------------------------------------
// Repaint on change only

TEST (EcranActualiser, RepeintSeulementCeQuiAChange)
{
    Panneau p;
    auto& e = p.ecran;
    EXPECT_TRUE (e.actualiser()) << "first look";
    EXPECT_FALSE (e.actualiser()) << "nothing changed";

    e.duckingVu = 0.04f;
    EXPECT_FALSE (e.actualiser()) << "ducking moved 0.04 dB";
    e.duckingVu = 0.06f;
    EXPECT_TRUE (e.actualiser()) << "ducking moved 0.06 dB";
    EXPECT_FLOAT_EQ (e.duckingVu, 0.0f);

    regler (p.processeur, "drive", 60);
    EXPECT_FALSE (e.actualiser()) << "drive is not drawn";
    regler (p.processeur, "largeur", 40);
    EXPECT_TRUE (e.actualiser()) << "width changed";
    EXPECT_FALSE (e.actualiser());

    p.jouer (1, false);
    EXPECT_FALSE (e.actualiser()) << "silent points scrolling over a silent view";
    p.jouer (1, true);
    EXPECT_TRUE (e.actualiser()) << "history moved";
    EXPECT_FALSE (e.actualiser());
    p.jouer (1, false);
    EXPECT_TRUE (e.actualiser()) << "a sound still in view scrolls";

    // A parameter stuck on NaN repaints once, not on every tick.
    p.processeur.valeursBrutes[4]->store (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (e.actualiser());
    EXPECT_FALSE (e.actualiser());
}

TEST (EcranRobustesse, ReglagesAbsurdesEtFrequenceNulle)
{
    // Not prepared: the sample rate is 0. Every raw value is NaN.
    Panneau p;
    for (auto* brut : p.processeur.valeursBrutes)
        brut->store (std::numeric_limits<float>::quiet_NaN());
    const auto image = p.peindre();

    // The diagram falls back to sane values: the sound bar is drawn, and the
    // empty history shows the hint.
    EXPECT_LT (image.getPixelAt (52, rangeeHaute).getBrightness(), 0.75f);
    EXPECT_GT (pixelsIndication (image), 50);
}

// ---------------------------------------------------------------------------
// Logo and background picture

TEST (Logo, TientDansSaBoite)
{
    // Drawn on transparent black: every touched pixel has some alpha.
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        korvane::theme::dessinerLogo (g, 20.0f, 30.0f, 15.0f);
    }
    int gauche = 1000, droite = -1, haut = 1000, bas = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                gauche = std::min (gauche, x);
                droite = std::max (droite, x);
                haut = std::min (haut, y);
                bas = std::max (bas, y);
            }

    EXPECT_EQ (gauche, 20);
    EXPECT_NEAR (droite + 1 - gauche, 124, 2);
    EXPECT_GE (haut, 30 - 12);
    EXPECT_LE (bas + 1, 30 + 12);
    EXPECT_NEAR (korvane::theme::largeurLogo (15.0f), 124.0f, 1.0f);

    // The wordmark is white (dark palette), its capitals end on the baseline.
    EXPECT_EQ (image.getPixelAt (60, 40).getAlpha(), 0);
    int blancs = 0;
    for (int x = 52; x < 144; ++x)
        blancs += image.getPixelAt (x, 36) == juce::Colours::white ? 1 : 0;
    EXPECT_GT (blancs, 10);
}

TEST (Fond, JpegDeBaseAuDoubleDeLaFenetre)
{
    using namespace korvane::ressources;
    ASSERT_GT (fondTaille, 1000u);

    // Baseline: the frame is SOF0, never progressive (SOF2).
    bool sof0 = false;
    for (size_t i = 2; i + 4 <= fondTaille && fond[i] == 0xff;)
    {
        const int marqueur = fond[i + 1];
        if (marqueur == 0xda)
            break;
        sof0 = sof0 || marqueur == 0xc0;
        EXPECT_NE (marqueur, 0xc2);
        i += 2 + (size_t) ((fond[i + 2] << 8) | fond[i + 3]);
    }
    EXPECT_TRUE (sof0);

    const auto image = juce::ImageFileFormat::loadFrom (fond, fondTaille);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 2320);
    EXPECT_EQ (image.getHeight(), 1360);

    // Light header text needs a dark header band.
    float clarte = 0.0f;
    for (int x = 0; x < 2320; x += 8)
        clarte = std::max (clarte, image.getPixelAt (x, 60).getBrightness());
    EXPECT_LT (clarte, 0.35f);
}

// ---------------------------------------------------------------------------
// The still part kept as an image, repaints limited to what moved

namespace
{
// Stands in for the host's window: keeps what was painted and, on each tick,
// paints only the region the panel asked for, over the editor's background.
struct FenetreHote
{
    FenetreHote (DelaiEditor::Ecran& e, float echelle)
        : ecran (e), echelle (echelle), image (juce::Image::ARGB, juce::roundToInt (W * echelle), juce::roundToInt (H * echelle), true)
    {
        peindre (ecran.getLocalBounds());
    }

    void peindre (juce::Rectangle<int> zone)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        g.reduceClipRegion (zone);
        g.fillAll (fondEditeur);
        ecran.paintEntireComponent (g, false);
    }

    bool tic()
    {
        if (! ecran.actualiser())
            return false;
        ++repeints;
        peindre (ecran.zoneRepeinte);
        return true;
    }

    // The same panel painted from scratch, every part drawn directly.
    juce::Image reference() const
    {
        juce::Image ref (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        ecran.garderFond = false;
        {
            juce::Graphics g (ref);
            g.addTransform (juce::AffineTransform::scale (echelle));
            g.fillAll (fondEditeur);
            ecran.paintEntireComponent (g, false);
        }
        ecran.garderFond = true;
        return ref;
    }

    int pixelsDifferents() const
    {
        const auto ref = reference();
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y) != ref.getPixelAt (x, y) ? 1 : 0;
        return n;
    }

    static inline const juce::Colour fondEditeur { 0xff2b2730 };
    DelaiEditor::Ecran& ecran;
    float echelle;
    juce::Image image;
    int repeints = 0;
};

// 33 ms ticks while `blocs` blocks of 10 ms play.
int jouerEnTiquant (Panneau& p, FenetreHote& f, int blocs, bool son)
{
    int repeints = 0;
    for (int b = 0; b < blocs; b += 3)
    {
        p.jouer (std::min (3, blocs - b), son);
        repeints += f.tic() ? 1 : 0;
    }
    return repeints;
}
} // namespace

TEST (EcranFond, LImageGardeeDonneLaMemePeintureQuUnePeintureComplete)
{
    for (const float echelle : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (echelle);
        Panneau p;
        FenetreHote f (p.ecran, echelle);
        ASSERT_TRUE (f.tic());
        EXPECT_EQ (f.pixelsDifferents(), 0) << "defaults, empty history";

        jouerEnTiquant (p, f, 120, true);
        EXPECT_EQ (f.pixelsDifferents(), 0) << "a voice playing";

        regler (p.processeur, "feedback", 105);
        regler (p.processeur, "mode", 0);
        regler (p.processeur, "coupeHaut", 3000);
        jouerEnTiquant (p, f, 30, true);
        EXPECT_EQ (f.pixelsDifferents(), 0) << "changed settings";

        regler (p.processeur, "sync", 0);
        regler (p.processeur, "temps", 375);
        regler (p.processeur, "mode", 2);
        regler (p.processeur, "largeur", 50);
        jouerEnTiquant (p, f, 30, false);
        EXPECT_EQ (f.pixelsDifferents(), 0) << "free time, ping-pong";

        korvane::theme::choisirPalette (korvane::theme::paletteSombre);
        jouerEnTiquant (p, f, 30, true);
        EXPECT_EQ (f.pixelsDifferents(), 0) << "dark palette";

        p.processeur.tempoHote = 120.5;
        p.processeur.tempoHoteConnu = true;
        regler (p.processeur, "sync", 1);
        EXPECT_TRUE (f.tic());
        EXPECT_EQ (f.pixelsDifferents(), 0) << "host tempo";
        korvane::theme::choisirPalette (korvane::theme::paletteClaire);
    }
}

TEST (EcranFond, RefaitSeulementQuandSesEntreesChangent)
{
    Panneau p;
    FenetreHote f (p.ecran, 1.0f);
    f.tic();
    EXPECT_EQ (p.ecran.constructionsFond, 1);

    regler (p.processeur, "ducking", 60);  // ducking: the bars move, the still part does not
    f.tic();
    const int avant = p.ecran.constructionsFond;
    jouerEnTiquant (p, f, 150, true);
    EXPECT_EQ (p.ecran.constructionsFond, avant) << "only the history and the ducking moved";

    regler (p.processeur, "feedback", 60);
    f.tic();
    EXPECT_EQ (p.ecran.constructionsFond, avant + 1) << "settings";
    korvane::theme::choisirPalette (korvane::theme::paletteSombre);
    f.tic();
    EXPECT_EQ (p.ecran.constructionsFond, avant + 2) << "palette";
    korvane::theme::choisirPalette (korvane::theme::paletteClaire);
    f.tic();
    FenetreHote double_ (p.ecran, 2.0f);
    EXPECT_EQ (p.ecran.constructionsFond, avant + 4) << "back to the light palette, then scale 2";

    // A scale without whole device pixels per point keeps no image: everything is drawn directly.
    FenetreHote fractionnaire (p.ecran, 1.5f);
    EXPECT_EQ (p.ecran.constructionsFond, avant + 4);
    EXPECT_EQ (fractionnaire.pixelsDifferents(), 0);
}

TEST (EcranFond, LeDefilementSeulRepeintLaMoitieDroite)
{
    Panneau p;
    FenetreHote f (p.ecran, 1.0f);
    f.tic();
    p.jouer (3, true);
    ASSERT_TRUE (f.tic());
    // The history alone: the scrolling view, its scales' column and nothing of the diagram.
    EXPECT_GE (p.ecran.zoneRepeinte.getX(), 706);
    EXPECT_TRUE (p.ecran.zoneRepeinte.contains (juce::Rectangle<int> (758, 68, 354, 134)));
}

TEST (EcranFond, AucunRepeintQuandLeDernierSonASortiDeLaVue)
{
    Panneau p;
    regler (p.processeur, "feedback", 0);  // one echo, 500 ms after the voice
    FenetreHote f (p.ecran, 1.0f);
    f.tic();

    EXPECT_GT (jouerEnTiquant (p, f, 100, true), 25) << "a voice scrolls in: every tick repaints";
    // The voice ends at 1 s, its echo at 1.5 s; 3.54 s are in view: everything
    // has scrolled out by 5.1 s.
    EXPECT_GT (jouerEnTiquant (p, f, 420, false), 100) << "still scrolling out";
    EXPECT_EQ (jouerEnTiquant (p, f, 300, false), 0) << "silent view over silent points";
    EXPECT_GT (pixelsIndication (f.image), 50);
    EXPECT_EQ (f.pixelsDifferents(), 0);

    // One audible point brings the repaints back.
    p.jouer (1, true);
    EXPECT_TRUE (f.tic());
    EXPECT_EQ (pixelsIndication (f.image), 0);
}

TEST (EcranDirect, LaVoixResteVisibleSousDesEchosAussiForts)
{
    Panneau p;
    // A steady sound: every point of the view has voice and echoes at 0.5 (−6 dB).
    for (int j = 0; j < 400; ++j)
    {
        p.processeur.historiqueEntree[(size_t) j] = 0.5f;
        p.processeur.historiqueEchos[(size_t) j] = 0.5f;
    }
    p.processeur.positionHistorique = 400;
    const auto image = p.peindre ("ecran-voix-sous-echos.png");

    // −6.02 dB is y = 156 − 88 × 53.98 / 60 = 76.8: the voice's edge covers row 77
    // and shows its grey over the coral; below it the echoes' fill stays.
    for (const int x : { 800, 950, 1100 })
    {
        EXPECT_FALSE (estEcho (image.getPixelAt (x, 77))) << x;
        EXPECT_TRUE (estEcho (image.getPixelAt (x, 100))) << x;
        EXPECT_TRUE (estEcho (image.getPixelAt (x, 150))) << x;
    }
}

TEST (EcranDirect, LeZeroDuDuckingNeSeLitPasCommeLaSuiteDeLEchelle)
{
    Panneau p;
    const auto image = p.peindre();
    // The most inked pixel of each label: "−60" of the level scale at y 149 … 162,
    // "0" of the ducking strip at y 167 … 180, both in x 718 … 752.
    const auto encre = [&] (int y0)
    {
        juce::Colour plusFoncee (0xffffffff);
        for (int y = y0; y < y0 + 13; ++y)
            for (int x = 718; x < 752; ++x)
                if (image.getPixelAt (x, y).getBrightness() < plusFoncee.getBrightness())
                    plusFoncee = image.getPixelAt (x, y);
        return plusFoncee;
    };
    const auto niveau = encre (149), ducking = encre (167);
    EXPECT_LT (std::abs (niveau.getRed() - niveau.getBlue()), 30) << "the level scale stays grey";
    EXPECT_GT (ducking.getRed() - ducking.getGreen(), 50) << "the strip's scale takes the strip's coral";
}

