/*
 * Pins down the parameter layout, ranges and texts that a host sees on a DelaiProcessor. The tests
 * that need parameters build a fresh processor, so they start from defaults and share no state
 * beyond the constant table of expected rows. Values cross between three forms: plain units, the
 * host's 0 to 1 scale, and text. Most checks go through the parameter objects and convert back to
 * plain units before comparing. The test for values between steps calls the korvane text functions
 * directly, because a parameter's range could snap such values first.
 */
#include "plugin/DelaiProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// One expected row, in plain units rather than the host's 0 to 1 scale. The step is compared only
// for continuous parameters; for discrete ones the number of steps follows from maxi.
struct LigneParametre
{
    const char* id;
    const char* nom;
    const char* unite;
    float mini, maxi, pas, defaut;
    const char* texteDefaut;
};

// Expected layout, in host order. Choices and the switch use 0…n−1 as plain values.
const LigneParametre tableau[] = {
    { "sync", "Sync", "", 0, 1, 1, 1, "On" },
    { "note", "Note", "", 0, 5, 1, 3, "1/4" },
    { "rythme", "Rhythm", "", 0, 2, 1, 0, "Straight" },
    { "temps", "Time", "ms", 3, 2000, 0.1f, 300, "300" },
    { "feedback", "Feedback", "%", 0, 110, 1, 35, "35" },
    { "mode", "Mode", "", 0, 2, 1, 2, "Ping-Pong" },
    { "coupeHaut", "High Cut", "Hz", 1000, 20000, 1, 8000, "8000" },
    { "coupeBas", "Low Cut", "Hz", 20, 2000, 1, 150, "150" },
    { "modulation", "Modulation", "%", 0, 100, 1, 10, "10" },
    { "drive", "Drive", "%", 0, 100, 1, 0, "0" },
    { "ducking", "Ducking", "%", 0, 100, 1, 0, "0" },
    { "largeur", "Width", "%", 0, 100, 1, 100, "100" },
    { "mix", "Mix", "%", 0, 100, 1, 25, "25" },
    { "sortie", "Output", "dB", -12, 12, 0.1f, 0, "0.0" },
};

// The reference points into the processor's own parameter tree, so it must not outlive p. The id
// is printed on failure because many callers loop over ids.
juce::RangedAudioParameter& parametre (DelaiProcessor& p, const char* id)
{
    auto* r = p.parametres.getParameter (id);
    EXPECT_NE (r, nullptr) << id;
    return *r;
}
} // namespace

TEST (Parametres, TableDansLOrdreDeLHote)
{
    DelaiProcessor p;
    const auto& liste = p.getParameters();
    // Fatal, since the loop below indexes the host list with the table's row numbers.
    ASSERT_EQ (liste.size(), 14);

    // The same index serves the table, the host list and valeursBrutes, so moving one parameter
    // without the others fails here.
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (tableau[i].id);
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (liste[i]);
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->getParameterID(), tableau[i].id);
        // JUCE uses the version hint when ordering Audio Unit parameters, so it counts as part of
        // the layout.
        EXPECT_EQ (r->getVersionHint(), 1);
        // 100 is a maximum length, well above the longest name, so nothing is cut before the
        // comparison.
        EXPECT_EQ (r->getName (100), tableau[i].nom);
        EXPECT_EQ (r->getLabel(), tableau[i].unite);
        const auto& plage = r->getNormalisableRange();
        EXPECT_FLOAT_EQ (plage.start, tableau[i].mini);
        EXPECT_FLOAT_EQ (plage.end, tableau[i].maxi);
        // Discrete values run from 0 to maxi, which gives maxi + 1 steps: 6 for "note", 2 for
        // "sync".
        if (r->isDiscrete())
            EXPECT_EQ (r->getNumSteps(), (int) tableau[i].maxi + 1);
        else
            EXPECT_FLOAT_EQ (plage.interval, tableau[i].pas);
        // The default is reported on the 0 to 1 scale: feedback gives 35 / 110, about 0.318, which
        // converts back to 35. The raw values on the next line are already plain.
        EXPECT_FLOAT_EQ (r->convertFrom0to1 (r->getDefaultValue()), tableau[i].defaut);
        EXPECT_FLOAT_EQ (p.valeursBrutes[(size_t) i]->load(), tableau[i].defaut);
        EXPECT_EQ (r->getCurrentValueAsText(), tableau[i].texteDefaut);
        EXPECT_TRUE (r->isAutomatable());
    }
}

TEST (Parametres, ChoixEtInterrupteur)
{
    DelaiProcessor p;
    const std::pair<const char*, juce::StringArray> choix[] = {
        { "note", { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" } },
        { "rythme", { "Straight", "Dotted", "Triplet" } },
        { "mode", { "Mono", "Stereo", "Ping-Pong" } },
    };

    // The order of the texts matters as much as their wording, because the stored value is the
    // index: mode 2 means Ping-Pong.
    for (const auto& [id, textes] : choix)
    {
        auto* c = dynamic_cast<juce::AudioParameterChoice*> (&parametre (p, id));
        ASSERT_NE (c, nullptr) << id;
        EXPECT_EQ (c->choices, textes) << id;
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parametre (p, "sync")), nullptr);
}

// Skews from the centre values c: ln 0.5 / ln((c − start) / (end − start)).
TEST (Parametres, PlagesAvecCentre)
{
    DelaiProcessor p;
    // For "temps", (150 − 3) / (2000 − 3) is 0.07361, and ln 0.5 / ln 0.07361 gives 0.26568.
    const struct { const char* id; double skew; float centre; } cas[] = {
        { "temps", 0.265679, 150.0f },
        { "coupeHaut", 0.407813, 4472.0f },
        { "coupeBas", 0.289065, 200.0f },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.id);
        auto& r = parametre (p, c.id);
        EXPECT_NEAR (r.getNormalisableRange().skew, c.skew, 1e-6);
        EXPECT_FLOAT_EQ (r.convertFrom0to1 (0.5f), c.centre);
        EXPECT_NEAR (r.convertTo0to1 (c.centre), 0.5f, 1e-4);
        // Skewing must leave both ends of the range exactly reachable.
        EXPECT_FLOAT_EQ (r.convertFrom0to1 (0.0f), r.getNormalisableRange().start);
        EXPECT_FLOAT_EQ (r.convertFrom0to1 (1.0f), r.getNormalisableRange().end);
    }

    // Linear ranges snap to their step.
    EXPECT_FLOAT_EQ (parametre (p, "feedback").convertFrom0to1 (0.5f), 55.0f);
    EXPECT_FLOAT_EQ (parametre (p, "sortie").convertFrom0to1 (0.5f), 0.0f);
    // −12 + 0.52 × 24 is 0.48, which snaps to 0.5 on the 0.1 step.
    EXPECT_FLOAT_EQ (parametre (p, "sortie").convertFrom0to1 (0.52f), 0.5f);
}

TEST (Parametres, TextesDesValeurs)
{
    DelaiProcessor p;
    // Times show one decimal below 100 and none from 100 up. Output gains carry a plus sign only
    // when the printed figure is above zero, so 0.04 gives "0.0".
    const struct { const char* id; float valeur; const char* texte; } cas[] = {
        { "coupeHaut", 20000.0f, "Off" },
        { "coupeHaut", 19999.5f, "Off" },
        { "coupeHaut", 19999.0f, "19999" },
        { "coupeHaut", 1000.0f, "1000" },
        { "temps", 3.0f, "3.0" },
        { "temps", 37.5f, "37.5" },
        { "temps", 99.9f, "99.9" },
        { "temps", 100.0f, "100" },
        { "temps", 2000.0f, "2000" },
        { "sortie", 0.04f, "0.0" },
        { "sortie", 0.1f, "+0.1" },
        { "sortie", 1.5f, "+1.5" },
        { "sortie", -3.2f, "-3.2" },
        { "sortie", -12.0f, "-12.0" },
        { "sortie", 12.0f, "+12.0" },
        { "feedback", 110.0f, "110" },
        { "coupeBas", 20.0f, "20" },
        { "mix", 100.0f, "100" },
    };

    for (const auto& c : cas)
    {
        auto& r = parametre (p, c.id);
        // The value travels to the 0 to 1 scale and back before it is printed, as it does when a
        // host asks for a text.
        EXPECT_EQ (r.getText (r.convertTo0to1 (c.valeur), 0), c.texte) << c.id << " at " << c.valeur;
    }
}

// Values between steps (automation curves, raw writes) still print sensibly.
TEST (Parametres, TextesHorsPas)
{
    EXPECT_EQ (korvane::texteEntierArrondi (2.5f), "2");   // halves go to even
    EXPECT_EQ (korvane::texteEntierArrondi (3.5f), "4");
    // A negative that rounds to zero must lose its sign, here and for the output gain below.
    EXPECT_EQ (korvane::texteEntierArrondi (-0.4f), "0");
    EXPECT_EQ (korvane::texteCoupeHaut (19999.5f), "Off");
    EXPECT_EQ (korvane::texteCoupeHaut (19999.4f), "19999");
    EXPECT_EQ (korvane::texteSortie (0.04f), "0.0");
    EXPECT_EQ (korvane::texteSortie (-0.01f), "0.0");
    // As a float, 0.05 lies just above the tie, so it rounds up to a tenth.
    EXPECT_EQ (korvane::texteSortie (0.05f), "+0.1");
    EXPECT_EQ (korvane::texteTemps (99.94f), "99.9");

    // Any value a host may ask about gets a text, without undefined conversions.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN prints as 0, and for the high cut it must not fall into the "Off" case.
    EXPECT_EQ (korvane::texteEntierArrondi (nan), "0");
    EXPECT_EQ (korvane::texteCoupeHaut (nan), "0");
    // Huge magnitudes are held to ±10^15, which a 64-bit integer can represent.
    EXPECT_EQ (korvane::texteEntierArrondi (std::numeric_limits<float>::infinity()), "1000000000000000");
    EXPECT_EQ (korvane::texteEntierArrondi (-3.0e38f), "-1000000000000000");
}

TEST (Parametres, TexteVersValeur)
{
    DelaiProcessor p;
    auto& temps = parametre (p, "temps");
    // getValueForText answers on the 0 to 1 scale, hence the conversion back.
    EXPECT_FLOAT_EQ (temps.convertFrom0to1 (temps.getValueForText ("37.5")), 37.5f);
    auto& feedback = parametre (p, "feedback");
    EXPECT_FLOAT_EQ (feedback.convertFrom0to1 (feedback.getValueForText ("110")), 110.0f);
    EXPECT_FLOAT_EQ (feedback.convertFrom0to1 (feedback.getValueForText ("500")), 110.0f);
    auto& mode = parametre (p, "mode");
    EXPECT_FLOAT_EQ (mode.convertFrom0to1 (mode.getValueForText ("Stereo")), 1.0f);

    // Whatever a host hands over reads as a number without overflow, then clamps.
    const struct { const char* id; const char* texte; float valeur; } cas[] = {
        { "temps", "37.5 ms", 37.5f }, { "temps", "  +250", 250.0f }, { "temps", "3e2", 300.0f },
        { "temps", "3e", 3.0f }, { "temps", ".5e1", 5.0f }, { "temps", "abc", 3.0f },
        { "feedback", "1e30800000000", 110.0f }, { "feedback", "9999999999999999999999", 110.0f },
        { "feedback", "-1e30800000000", 0.0f }, { "feedback", "1e-30800000000", 0.0f },
        { "sortie", "-3.2 dB", -3.2f }, { "sortie", "-", 0.0f },
        { "sync", "off", 0.0f }, { "sync", "Yes", 1.0f }, { "sync", "-2147483648", 1.0f }, { "sync", "0", 0.0f },
    };
    // An exponent without digits is dropped, so "3e" is 3. Text with no number reads as 0 and then
    // clamps: "abc" becomes 3 for "temps", whose range starts there, while "-" stays 0 for
    // "sortie". The exponent 30800000000 does not fit in 32 bits. For the switch a non-zero number
    // means on, including the lowest 32-bit integer, whose negation would overflow.
    for (const auto& c : cas)
    {
        auto& r = parametre (p, c.id);
        EXPECT_NEAR (r.convertFrom0to1 (r.getValueForText (c.texte)), c.valeur, 1e-4) << c.id << " \"" << c.texte << "\"";
    }
}
