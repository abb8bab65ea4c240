// Draws the editor's background picture and writes it as a baseline JPEG.
//
//   generer_fond editor/ressources/fond.jpg [--qualite 0.82] [--apercu apercu.png] [--image image.png]
//
// The picture is twice the window's size: a dark wine-red field crossed by thin
// coral rings spreading from two centres, a few glowing dots, and darker bands
// under the header and the footer so that their light text stays readable.
// --apercu also writes the picture at window size with the display, the card,
// the Auto button and the logo in place, to judge it as it will be seen;
// --image writes the bare picture at window size.

#include "editor/Logo.h"
#include "editor/Palette.h"
#include "editor/Textes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <random>

namespace
{
constexpr int largeur = 2320, hauteur = 1360;

const juce::Colour corail (0xffff7f72), peche (0xffffc9bd);

struct Source
{
    float x, y;      // centre of the rings
    float versX;     // the side the rings fade towards
    int nombre;      // rings
    float premier, pas, croissance;  // radius of the first, spacing, spacing growth per ring
    float opacite;
};

void dessinerAnneaux (juce::Graphics& g, const Source& s)
{
    // The rings fade across the picture, away from their centre, and with their radius.
    const juce::ColourGradient fondu (corail, s.x, s.y, corail.withAlpha (0.0f), s.versX, s.y, false);

    float r = s.premier, pas = s.pas;
    for (int n = 0; n < s.nombre; ++n)
    {
        const float opacite = s.opacite * std::exp (-r / 1400.0f) * (n % 4 == 0 ? 1.35f : 1.0f);
        juce::Path cercle;
        cercle.addEllipse (s.x - r, s.y - r, 2.0f * r, 2.0f * r);

        // A faint halo under each ring, then the ring itself: thin, not hard.
        juce::FillType halo (fondu);
        halo.setOpacity (opacite * 0.16f);
        g.setFillType (halo);
        g.strokePath (cercle, juce::PathStrokeType (9.0f));

        juce::FillType anneau (fondu);
        anneau.setOpacity (opacite);
        g.setFillType (anneau);
        g.strokePath (cercle, juce::PathStrokeType (n % 4 == 0 ? 2.4f : 1.6f));

        r += pas;
        pas *= s.croissance;
    }
}

void dessinerPoint (juce::Graphics& g, float x, float y, float rayon, float eclat)
{
    const float halo = rayon * 9.0f;
    g.setGradientFill (juce::ColourGradient (corail.withAlpha (0.30f * eclat), x, y, corail.withAlpha (0.0f), x + halo, y, true));
    g.fillEllipse (x - halo, y - halo, 2.0f * halo, 2.0f * halo);
    g.setGradientFill (juce::ColourGradient (peche.withAlpha (eclat), x, y, corail.withAlpha (0.0f), x + rayon * 2.2f, y, true));
    g.fillEllipse (x - rayon * 2.2f, y - rayon * 2.2f, rayon * 4.4f, rayon * 4.4f);
    g.setColour (juce::Colours::white.withAlpha (0.85f * eclat));
    g.fillEllipse (x - rayon * 0.55f, y - rayon * 0.55f, rayon * 1.1f, rayon * 1.1f);
}

// A point on a ring of the given source, at an angle in degrees (0 = right, y down).
juce::Point<float> surAnneau (const Source& s, int n, float angle)
{
    float r = s.premier, pas = s.pas;
    for (int i = 0; i < n; ++i)
    {
        r += pas;
        pas *= s.croissance;
    }
    const float a = juce::degreesToRadians (angle);
    return { s.x + r * std::cos (a), s.y + r * std::sin (a) };
}

juce::Image dessinerFond()
{
    juce::Image image (juce::Image::RGB, largeur, hauteur, true);
    juce::Graphics g (image);

    // The wine-red field, lighter where the rings start.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c0d15), largeur * 0.5f, hauteur * 0.48f,
                                             juce::Colour (0xff12050a), largeur * 0.5f + 1500.0f, hauteur * 0.48f, true));
    g.fillAll();
    for (auto [x, y, rayon, force] : { std::tuple { 120.0f, 1040.0f, 1100.0f, 0.26f }, { 2210.0f, 330.0f, 1000.0f, 0.22f } })
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff7a2232).withAlpha (force), x, y,
                                                 juce::Colour (0xff7a2232).withAlpha (0.0f), x + rayon, y, true));
        g.fillEllipse (x - rayon, y - rayon, 2.0f * rayon, 2.0f * rayon);
    }

    const Source gauche { 110.0f, 1030.0f, 2000.0f, 26, 46.0f, 30.0f, 1.045f, 0.34f };
    const Source droite { 2230.0f, 320.0f, 300.0f, 24, 40.0f, 32.0f, 1.05f, 0.30f };
    dessinerAnneaux (g, gauche);
    dessinerAnneaux (g, droite);

    // A few dots resting on the rings, sparse and mostly near the edges.
    const struct { const Source* s; int n; float angle, rayon, eclat; } points[] = {
        { &gauche, 5, -58.0f, 3.2f, 0.95f },  { &gauche, 11, -34.0f, 2.6f, 0.75f }, { &gauche, 16, -71.0f, 2.4f, 0.6f },
        { &gauche, 8, 12.0f, 2.8f, 0.7f },    { &droite, 4, 118.0f, 3.0f, 0.9f },   { &droite, 9, 152.0f, 2.5f, 0.7f },
        { &droite, 14, 104.0f, 2.4f, 0.6f },  { &droite, 7, 196.0f, 2.2f, 0.55f },
    };
    for (const auto& p : points)
    {
        const auto c = surAnneau (*p.s, p.n, p.angle);
        if (c.x > 0.0f && c.x < largeur && c.y > 0.0f && c.y < hauteur)
            dessinerPoint (g, c.x, c.y, p.rayon, p.eclat);
    }

    // Darker bands under the header and the footer, with soft edges.
    juce::ColourGradient bandes (juce::Colours::black.withAlpha (0.56f), 0.0f, 0.0f,
                                 juce::Colours::black.withAlpha (0.60f), 0.0f, (float) hauteur, false);
    bandes.addColour (0.07, juce::Colours::black.withAlpha (0.40f));
    bandes.addColour (0.15, juce::Colours::black.withAlpha (0.0f));
    bandes.addColour (0.82, juce::Colours::black.withAlpha (0.0f));
    bandes.addColour (0.90, juce::Colours::black.withAlpha (0.42f));
    g.setGradientFill (bandes);
    g.fillAll();

    // Corners a little darker still.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, largeur * 0.5f, hauteur * 0.5f,
                                             juce::Colours::black.withAlpha (0.35f), 0.0f, 0.0f, true));
    g.fillAll();

    // A trace of grain: no banding in the dark gradients once compressed.
    std::mt19937 hasard (20260101u);
    std::uniform_real_distribution<float> bruit (-1.6f, 1.6f);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const float n = bruit (hasard);
            const auto canal = [n] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v + n)); };
            pixels.setPixelColour (x, y, juce::Colour (canal (c.getRed()), canal (c.getGreen()), canal (c.getBlue())));
        }
    return image;
}

// The picture at window size with the editor's panels where they will be.
juce::Image apercu (const juce::Image& fond)
{
    juce::Image image (juce::Image::RGB, 1160, 680, true);
    juce::Graphics g (image);
    g.drawImage (fond, { 0.0f, 0.0f, 1160.0f, 680.0f }, juce::RectanglePlacement::fillDestination);

    const auto& claire = korvane::theme::paletteClaire;
    const auto& sombre = korvane::theme::paletteSombre;
    for (auto [x, y, w, h, r] : { std::tuple { 16, 56, 1128, 232, 10 }, { 16, 298, 1128, 308, 10 }, { 948, 14, 196, 32, 7 } })
    {
        juce::Path p;
        p.addRoundedRectangle ((float) x, (float) y, (float) w, (float) h, (float) r);
        juce::DropShadow (juce::Colour (0x6b000000), 20, { 0, 6 }).drawForPath (g, p);
        g.setColour (claire.surface);
        g.fillPath (p);
    }

    korvane::theme::dessinerLogo (g, 16.0f, 30.0f, 15.0f);
    g.setColour (sombre.texteDiscret);
    g.setFont (korvane::textes::policeTexte (12.0f, false));
    g.drawText (korvane::textes::utf8 (u8"le delay : des échos calés sur le tempo, pour les voix et les leads"),
                juce::Rectangle<int> (156, 12, 988, 36), juce::Justification::centredLeft, false);
    g.setFont (korvane::textes::policeTexte (11.0f, false));
    g.drawText (korvane::textes::utf8 (u8"Aucune latence : le son d'origine n'est jamais retardé · tempo du morceau : 128 BPM"),
                juce::Rectangle<int> (22, 612, 1116, 18), juce::Justification::centredLeft, false);
    return image;
}

bool ecrire (const juce::Image& image, juce::ImageFileFormat& format, const juce::File& fichier)
{
    fichier.deleteFile();
    juce::FileOutputStream flux (fichier);
    return flux.openedOk() && format.writeImageToStream (image, flux);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String sortie, fichierApercu, fichierImage;
    float qualite = 0.82f;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a == "--qualite" && i + 1 < argc)
            qualite = juce::String (argv[++i]).getFloatValue();
        else if (a == "--apercu" && i + 1 < argc)
            fichierApercu = argv[++i];
        else if (a == "--image" && i + 1 < argc)
            fichierImage = argv[++i];
        else if (! a.startsWith ("--") && sortie.isEmpty())
            sortie = a;
        else
        {
            std::cerr << "Usage: generer_fond fond.jpg [--qualite 0..1] [--apercu apercu.png] [--image image.png]\n";
            return 2;
        }
    }
    if (sortie.isEmpty())
    {
        std::cerr << "Usage: generer_fond fond.jpg [--qualite 0..1] [--apercu apercu.png] [--image image.png]\n";
        return 2;
    }

    const auto fond = dessinerFond();

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (qualite);
    const juce::File fichier = juce::File::getCurrentWorkingDirectory().getChildFile (sortie);
    if (! ecrire (fond, jpeg, fichier))
    {
        std::cerr << "Cannot write " << sortie << "\n";
        return 1;
    }
    std::cout << fichier.getFullPathName() << ": " << fichier.getSize() << " bytes\n";

    juce::PNGImageFormat png;
    for (auto [nom, image] : { std::pair { fichierApercu, fichierApercu.isNotEmpty() ? apercu (fond) : juce::Image() },
                               std::pair { fichierImage, fond.rescaled (1160, 680, juce::Graphics::highResamplingQuality) } })
    {
        if (nom.isEmpty())
            continue;
        if (! ecrire (image, png, juce::File::getCurrentWorkingDirectory().getChildFile (nom)))
        {
            std::cerr << "Cannot write " << nom << "\n";
            return 1;
        }
    }
    return 0;
}
