/*
 * Draws a rotary knob entirely by hand around an undrawn slider that takes the mouse and holds the
 * value. The slider is the only store of the value: a drag or a change from the parameter ends in
 * its onValueChange, which asks for a repaint, and paint() then rebuilds the whole picture from
 * it. Value arc, reference mark and pointer all get their place from angle(), so they stay
 * aligned, and sizes come from one of two fixed tables. The constructor attaches the parameter
 * last and the destructor detaches it first.
 */
#include "editor/Bouton.h"

#include "editor/Palette.h"
#include "editor/Textes.h"

#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double debutPiste = -0.75 * pi, finPiste = 0.75 * pi;

// A null caption becomes an empty string; the bytes are read as UTF-8, which the minus sign of the
// OUTPUT knob's caption needs.
juce::String depuisC (const char* texte) { return texte != nullptr ? juce::String::fromUTF8 (texte) : juce::String(); }

juce::Point<float> point (float cx, float cy, double a, double rayon)
{
    // Angles run clockwise from the top and screen y grows downwards, hence sine for x and minus
    // cosine for y: angle 0 gives (cx, cy - rayon), pi / 2 gives (cx + rayon, cy).
    return { (float) (cx + rayon * std::sin (a)), (float) (cy - rayon * std::cos (a)) };
}

void trait (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float epaisseur)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    g.strokePath (p, juce::PathStrokeType (epaisseur, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void arc (juce::Graphics& g, float cx, float cy, float r, double de, double a, float epaisseur)
{
    juce::Path p;
    // addCentredArc also measures clockwise from the top, so it takes the same angles as point().
    p.addCentredArc (cx, cy, r, r, 0.0f, (float) de, (float) a, true);
    g.strokePath (p, juce::PathStrokeType (epaisseur, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

const DelaiEditor::Bouton::Geometrie& DelaiEditor::Bouton::geometrie (bool grandBouton)
{
    // The numbers follow the member order of Geometrie, so moving a field there shifts them here.
    // The sums are distances from the dial centre written as track radius plus a margin (58 + 20,
    // 58 + 28): a new r must be changed in them too.
    static const Geometrie grande { 104, 58, 44, 126, 20, 15, 7, 20, 58 + 20, 11, 72, 3.6f, 3.2f, 58 + 28, 24, 320 };
    static const Geometrie petite { 58, 28, 20, 66, 16, 11.5f, 4.5f, 10, 28 + 13, 9.5f, 40, 2.6f, 2.4f, 28 + 18, 15, 240 };
    return grandBouton ? grande : petite;
}

DelaiEditor::Bouton::Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& idParametre,
                             const char* titreBouton, bool grandBouton, int styleBouton,
                             std::function<juce::String (double)> texte, const char* min, const char* max,
                             std::function<juce::String()> secondaire)
    : titre (depuisC (titreBouton)),
      legendeMin (depuisC (min)),
      legendeMax (depuisC (max)),
      ligneSecondaire (std::move (secondaire)),
      grand (grandBouton),
      style (styleBouton),
      texteValeur (std::move (texte))
{
    curseur.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The same arc as the painted track, one turn further on: 1.25 pi - 2 pi = -0.75 pi. The final
    // true stops a drag at the ends instead of letting it wrap round.
    curseur.setRotaryParameters ((float) (1.25 * pi), (float) (2.75 * pi), true);
    curseur.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    auto* parametre = arbre.getParameter (idParametre);
    jassert (parametre != nullptr);  // the editor passes only ids of the layout

    if (parametre != nullptr)
    {
        const auto& plage = parametre->getNormalisableRange();
        // The parameter gives its default as a 0 to 1 proportion while the slider works in real
        // units, so it is converted and then snapped to a value the range allows.
        const float defaut = plage.snapToLegalValue (plage.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parametre->getDefaultValue())));
        curseur.setDoubleClickReturnValue (true, defaut, juce::ModifierKeys::altModifier);
    }

    curseur.setLookAndFeel (&korvane::theme::SansDessin::instance());
    // The distance in pixels that sweeps the full range: 320 for the large knob, 240 for the small
    // one.
    curseur.setMouseDragSensitivity (geometrie (grand).glissement);
    curseur.onValueChange = [this] { repaint(); };
    addAndMakeVisible (curseur);

    // The attachment gives the slider its range and current value as soon as it is built, so the
    // slider's callback is already in place by then.
    if (parametre != nullptr)
        attache = std::make_unique<juce::SliderParameterAttachment> (*parametre, curseur, arbre.undoManager);

    // Only the dial square takes the mouse.
    setInterceptsMouseClicks (false, true);
}

DelaiEditor::Bouton::~Bouton()
{
    // The attachment listens to the slider, so it goes while the slider is still whole; the shared
    // look-and-feel is then released.
    attache.reset();
    curseur.setLookAndFeel (nullptr);
}

void DelaiEditor::Bouton::setTooltip (const juce::String& texte)
{
    juce::SettableTooltipClient::setTooltip (texte);
    curseur.setTooltip (texte);
}

void DelaiEditor::Bouton::resized()
{
    const auto& geo = geometrie (grand);
    // The square is centred on the dial, not on the component: a large knob 300 wide gets x = 150
    // - 63 = 87 and y = 104 - 63 = 41, with a side of 126.
    curseur.setBounds (juce::roundToInt (getWidth() / 2.0 - geo.cote / 2.0), juce::roundToInt (geo.cy - geo.cote / 2.0),
                       (int) geo.cote, (int) geo.cote);
}

// Goes through the slider's own proportion, so a skewed range is respected; the cast is there
// because that JUCE method is not const. A proportion that is not finite counts as 0, and one
// outside 0 to 1 stops at the track's end. Proportion 0.5 gives angle 0, straight up.
double DelaiEditor::Bouton::angle (double valeur) const
{
    double p = const_cast<juce::Slider&> (curseur).valueToProportionOfLength (valeur);
    if (! std::isfinite (p))
        p = 0.0;
    return juce::jlimit (0.0, 1.0, p) * 1.5 * pi - 0.75 * pi;
}

bool DelaiEditor::Bouton::estBipolaire() const
{
    // Both tests are strict: a range that starts or ends at 0 is not bipolar, and its arc grows
    // from the track's start.
    return curseur.getMinimum() < 0.0 && curseur.getMaximum() > 0.0;
}

void DelaiEditor::Bouton::paint (juce::Graphics& g)
{
    using namespace korvane::textes;
    const auto& pal = korvane::theme::paletteCourante();
    const auto& geo = geometrie (grand);
    const float w = (float) getWidth(), h = (float) getHeight();
    const float cx = w / 2.0f, cy = geo.cy, r = geo.r, R = geo.R;
    const double v = curseur.getValue();
    const double aV = angle (v);
    const bool bipolaire = estBipolaire();
    const double aO = bipolaire ? angle (0.0) : debutPiste;
    const bool neutre = style == 1;
    const juce::Colour couleurArc = neutre ? pal.accentClair : pal.accent;
    const juce::Colour couleurValeur = neutre ? pal.texte : pal.accentFonce;
    // 0.01 radian is about 0.2 % of the 1.5 pi track. Below that no arc is drawn, as its round
    // caps would still leave a blob, and the pointer takes its resting colour.
    const bool aLOrigine = std::abs (aV - aO) < 0.01;

    // Title.
    g.setColour (pal.texte);
    g.setFont (policeLibelle (geo.policeTitre));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, w, std::min (h, geo.hauteurTitre)), juce::Justification::centred, true);

    // Track, then the value arc from the origin.
    g.setColour (pal.pisteBouton);
    arc (g, cx, cy, r, debutPiste, finPiste, geo.epaisseur);

    if (! aLOrigine)
    {
        // Sorted because a bipolar value may lie on either side of the origin.
        const double de = std::min (aV, aO), a = std::max (aV, aO);
        if (grand)
        {
            // The glow is two wide, faint strokes laid under the solid arc, so they must come
            // first.
            g.setColour (couleurArc.withAlpha (0.10f));
            arc (g, cx, cy, r, de, a, 22.0f);
            g.setColour (couleurArc.withAlpha (0.18f));
            arc (g, cx, cy, r, de, a, 13.0f);
        }
        g.setColour (couleurArc);
        arc (g, cx, cy, r, de, a, geo.epaisseur);
    }

    // Ticks.
    const int n = geo.graduations;
    const float interieur = r + (grand ? 9.0f : 6.0f);
    for (int i = 0; i <= n; ++i)
    {
        // n steps make n + 1 ticks, both ends included: the large dial has 21, spaced 270 / 20 =
        // 13.5 degrees apart. The middle tick is major only on a bipolar knob, and exists only if
        // n is even.
        const double a = i * (1.5 * pi) / n - 0.75 * pi;
        const bool majeure = i == 0 || i == n || (bipolaire && i * 2 == n);
        const float exterieur = r + (grand ? (majeure ? 16.0f : 13.0f) : (majeure ? 11.0f : 9.0f));
        g.setColour (majeure ? pal.texteSecondaire : pal.graduation);
        g.drawLine (juce::Line<float> (point (cx, cy, a, interieur), point (cx, cy, a, exterieur)), majeure ? 1.6f : 1.0f);
    }

    // The mark (FEEDBACK's 100 %).
    if (! std::isnan (valeurRepere))
    {
        const double aM = angle (valeurRepere);
        g.setColour (pal.accentFonce2);
        g.drawLine (juce::Line<float> (point (cx, cy, aM, r + 8.0), point (cx, cy, aM, r + 19.0)), 2.2f);
        g.setFont (policeTexte (9.5f, true));
        const auto centre = point (cx, cy, aM, r + 28.0);
        g.drawText (juce::String (entier (valeurRepere)),
                    juce::Rectangle<float> (30.0f, 12.0f).withCentre (centre), juce::Justification::centred, false);
    }

    // Captions at both ends of the track.
    g.setColour (pal.texteDiscret);
    g.setFont (policeTexte (geo.policeLegende, true));
    const double e = geo.legende;
    // The shifts of -44 and -16 are mirror images: with a box 60 wide they put the two caption
    // centres 14 px outside the track-end points, left and right.
    g.drawText (legendeMin,
                juce::Rectangle<float> ((float) (cx + e * std::sin (debutPiste) - 44.0), (float) (cy - e * std::cos (debutPiste) + 1.0), 60.0f, 14.0f),
                juce::Justification::centred, false);
    g.drawText (legendeMax,
                juce::Rectangle<float> ((float) (cx + e * std::sin (finPiste) - 16.0), (float) (cy - e * std::cos (finPiste) + 1.0), 60.0f, 14.0f),
                juce::Justification::centred, false);

    // Body: shadow, gradient, knurling.
    g.setColour (pal.ombreBouton);
    const float dOmbre = 2.15f * R;
    g.fillEllipse (cx - dOmbre / 2.0f, cy + 0.14f * R - dOmbre / 2.0f, dOmbre, dOmbre);
    g.setGradientFill (juce::ColourGradient (pal.corpsHaut, cx - R, cy - R, pal.corpsBas, cx + R, cy + R, false));
    g.fillEllipse (cx - R, cy - R, 2.0f * R, 2.0f * R);

    for (int j = 0; j < geo.stries; ++j)
    {
        // Spread over the full turn. Both tables give an even count (72 and 40), so the two
        // alternating colours also alternate where the circle closes.
        const double a = j * 2.0 * pi / geo.stries;
        g.setColour (j % 2 == 0 ? pal.strie : pal.strieAlternee);
        g.drawLine (juce::Line<float> (point (cx, cy, a, 0.84 * R), point (cx, cy, a, 0.985 * R)), 1.0f);
    }

    // Cap and its highlight.
    const float rc = 0.78f * R;
    g.setColour (pal.bordCapuchon);
    g.drawEllipse (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc, 1.2f);
    g.setGradientFill (juce::ColourGradient (pal.capuchonClair, cx - 0.35f * rc, cy - 0.45f * rc,
                                             pal.capuchonSombre, cx + 0.6f * rc, cy + 0.7f * rc, true));
    g.fillEllipse (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc);
    g.setColour (pal.refletCapuchon);
    g.fillEllipse (cx - 0.3f * rc - 0.45f * rc, cy - 0.45f * rc - 0.25f * rc, 0.9f * rc, 0.5f * rc);

    // Pointer: glow, shadow, line.
    const auto dedans = point (cx, cy, aV, 0.24 * R), dehors = point (cx, cy, aV, 0.92 * R);
    if (grand && ! aLOrigine)
    {
        g.setColour (couleurArc.withAlpha ((juce::uint8) 0x59));
        trait (g, dedans, dehors, 7.0f);
    }
    g.setColour (pal.ombreAiguille);
    trait (g, dedans.translated (0.8f, 0.8f), dehors.translated (0.8f, 0.8f), geo.ombreAiguille);
    g.setColour (aLOrigine ? pal.aiguilleRepos : couleurArc.interpolatedWith (pal.aiguilleMelange, pal.aiguilleProportion));
    trait (g, dedans, dehors, geo.aiguille);

    // Value text and the secondary line.
    const float ty = cy + geo.decalageValeur;
    const int hauteurValeur = (int) geo.hauteurValeur;
    g.setColour (couleurValeur);
    g.setFont (grand ? policeTexte (21.0f, true)
                     : policeMono (12.5f, true));
    // Calling an empty std::function would throw, so a knob without a text function just shows no
    // value.
    if (texteValeur)
        g.drawFittedText (texteValeur (v),
                          juce::Rectangle<int> (juce::roundToInt (cx - w / 2.0f), juce::roundToInt (ty - hauteurValeur / 2.0f),
                                                juce::roundToInt (w), hauteurValeur),
                          juce::Justification::centred, 1, 0.8f);

    if (ligneSecondaire)
    {
        g.setColour (pal.texteDiscret);
        g.setFont (policeTexte (11.5f, false));
        // On a large knob the value box is 24 high and centred on ty, so it ends at ty + 12 and
        // this line starts 2 px below it.
        g.drawFittedText (ligneSecondaire(),
                          juce::Rectangle<int> (juce::roundToInt (cx - w / 2.0f), juce::roundToInt (ty + 14.0f), juce::roundToInt (w), 14),
                          juce::Justification::centred, 1, 0.8f);
    }
}
