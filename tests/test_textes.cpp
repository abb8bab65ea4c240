#include "AideEditeur.h"
#include "editor/Textes.h"

#include <gtest/gtest.h>

#include <limits>

using namespace korvane::textes;
using essai::u;

namespace
{
struct CasTexte
{
    juce::String obtenu;
    const char* attendu;
};
} // namespace

TEST (Textes, FormatsAuxValeursLimites)
{
    const CasTexte cas[] = {
        { texteNote (3, 1), "1/4 point\xc3\xa9" },
        { texteNote (7, 0), "1/1" },
        { texteNote (-1, 2), "1/32 triolet" },
        { texteDuree (375), "375 ms" },
        { texteDuree (12.5), "12 ms" },        // halves to even
        { texteDuree (999.5), "1000 ms" },
        { texteDuree (999.6), "1000 ms" },
        { texteDuree (1000), "1,00 s" },
        { texteDuree (1500), "1,50 s" },
        { texteFrequence (250), "250 Hz" },
        { texteFrequence (2000), "2,00 kHz" },
        { texteFrequence (9999), "10,00 kHz" },
        { texteFrequence (10000), "10,0 kHz" },
        { texteFrequence (12500), "12,5 kHz" },
        { valeurCoupeHaut (20000), "OFF" },
        { valeurCoupeHaut (19999.5), "OFF" },
        { valeurCoupeHaut (19999), "20,0 kHz" },
        { texteSigne (1.25), "+1,3" },
        { texteSigne (-3), "\xe2\x88\x92" "3,0" },
        { texteSigne (-0.04), "0,0" },
        { texteSigne (-0.0), "0,0" },
        { texteSigne (0), "0,0" },
        { valeurSortie (-0.04), "0,0 dB" },
        { valeurSortie (6), "+6,0 dB" },
        { valeurSortie (-12), "\xe2\x88\x92" "12,0 dB" },
        { valeurPourcent (110), "110 %" },
        { valeurPourcent (34.5), "34 %" },
        { valeurNote (2, 1), "1/8 point\xc3\xa9" },
        { ligneFeedback (35), "chaque \xc3\xa9" "cho \xe2\x88\x92" "9,1 dB" },
        { ligneFeedback (0), "un seul \xc3\xa9" "cho" },
        { ligneFeedback (100), "au-del\xc3\xa0 de 100 % : les \xc3\xa9" "chos tiennent" },
        { ligneFeedback (110), "au-del\xc3\xa0 de 100 % : les \xc3\xa9" "chos tiennent" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (c.obtenu, u (c.attendu));
}

TEST (Textes, LignesSecondairesDesGrandsBoutons)
{
    Reglages r;  // 1/4 straight
    EXPECT_EQ (ligneNote (r, 120.0, false), u ("500 ms \xc3\xa0 120 BPM (par d\xc3\xa9" "faut)"));

    r.note = 2;
    r.rythme = 1;
    r.tempo = 128.0;  // 1/8 dotted = 0.75 beat at 128 BPM: 351.56 ms
    EXPECT_EQ (ligneNote (r, 128.0, true), u ("352 ms \xc3\xa0 128 BPM"));

    Reglages libre;
    libre.sync = false;
    libre.temps = 375.0f;
    EXPECT_EQ (ligneTemps (libre, 120.0), u ("\xe2\x89\x88 1/8 point\xc3\xa9 \xc3\xa0 120 BPM"));
    EXPECT_EQ (ligneTemps (libre, 127.996), u ("\xe2\x89\x88 1/8 point\xc3\xa9 \xc3\xa0 128 BPM"));
}

TEST (Textes, EntreesAberrantesDonnentUnTexteSain)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double x : { nan, inf, -inf, 1e300, -1e300, 3e9 })
    {
        for (const auto& t : { texteNombre (x, 2), texteDuree (x), texteFrequence (x), texteSigne (x), valeurPourcent (x),
                               valeurCoupeHaut (x), valeurSortie (x), valeurNote (x, 0), ligneFeedback ((float) x) })
        {
            EXPECT_TRUE (t.isNotEmpty());
            EXPECT_LT (t.length(), 400);
            EXPECT_FALSE (t.containsIgnoreCase ("nan"));
        }
    }
    Reglages r;
    r.tempo = nan;
    EXPECT_TRUE (ligneNote (r, nan, false).contains ("BPM"));
    EXPECT_TRUE (ligneTemps (r, -inf).contains ("BPM"));
}

TEST (Textes, AidesSansEspaceInsecableEtAvecLesBonsSignes)
{
    for (const char* a : { aide::note, aide::temps, aide::feedback, aide::coupeBas, aide::coupeHaut, aide::drive,
                           aide::modulation, aide::ducking, aide::largeur, aide::mix, aide::sortie, aide::sync,
                           aide::rythme, aide::mode, aide::ecran, aide::autoReglage })
    {
        const auto t = u (a);
        EXPECT_FALSE (t.containsChar (0x00a0)) << t;
        EXPECT_FALSE (t.containsChar (0x202f)) << t;
        EXPECT_FALSE (t.contains (u ("\xc2\xab" "\xc2\xa0")));
    }
    EXPECT_TRUE (u (aide::modulation).containsChar (0x2014));
    EXPECT_TRUE (u (aide::ducking).contains (u ("\xe2\x88\x92" "24 dB")));
    EXPECT_TRUE (u (aide::temps).contains (u ("un \xc2\xab slapback \xc2\xbb.")));
    EXPECT_TRUE (u (aide::autoReglage).contains (u ("d'avant. Il cale Time")));
}

TEST (Polices, TexteSimpleEnFaceReguliereEtGrasEnFaceGrasse)
{
    const auto simple = policeTexte (12.0f, false), gras = policeTexte (12.0f, true);
    ASSERT_NE (simple.getTypefacePtr(), nullptr);
    const auto style = simple.getTypefacePtr()->getStyle();
    EXPECT_FALSE (style.containsIgnoreCase ("Bold")) << style;
    EXPECT_FALSE (style.containsIgnoreCase ("Condensed")) << style;
    EXPECT_FALSE (style.containsIgnoreCase ("Light")) << style;
    EXPECT_TRUE (gras.isBold());

    const auto essai = juce::String::fromUTF8 ("le delay : des \xc3\xa9" "chos cal\xc3\xa9s sur le tempo");
    EXPECT_GT (simple.getStringWidthFloat (essai), 100.0f);  // a real face renders, headless too
    EXPECT_LT (simple.getStringWidthFloat (essai), gras.getStringWidthFloat (essai));

    const auto libelle = policeLibelle (10.0f);
    EXPECT_TRUE (libelle.isBold());
    EXPECT_FLOAT_EQ (libelle.getExtraKerningFactor(), 0.16f);
}

TEST (Textes, UnTempoUnTexte)
{
    // Whole numbers when the tempo has no decimals (within 0.005), otherwise two.
    const CasTexte formats[] = {
        { texteTempo (128.0), "128" },   { texteTempo (120.5), "120,50" }, { texteTempo (127.996), "128" },
        { texteTempo (127.99), "127,99" }, { texteTempo (99.004), "99" }, { texteTempo (99.25), "99,25" },
    };
    for (const auto& c : formats)
        EXPECT_EQ (c.obtenu, u (c.attendu));

    // The times beside it are computed with that same tempo: 60000 / 120.5 = 497.9 ms.
    Reglages r;
    r.tempo = 120.5;
    EXPECT_EQ (ligneNote (r, 120.5, true), u ("498 ms \xc3\xa0 120,50 BPM"));
    Reglages libre;
    libre.sync = false;
    libre.temps = 375.0f;
    libre.tempo = 120.5;
    EXPECT_EQ (ligneTemps (libre, 120.5), u ("\xe2\x89\x88 1/8 point\xc3\xa9 \xc3\xa0 120,50 BPM"));

    // A host tempo below the arithmetic's floor: the time is computed at 20 BPM, and says so.
    Reglages lent;
    lent.tempo = 1.5;
    EXPECT_EQ (ligneNote (lent, 1.5, true), u ("3,00 s \xc3\xa0 20 BPM"));
}
