// The saved state as hosts hand it back: damaged, foreign or from older versions.
#include "Aide.h"
#include "plugin/DelaiProcessor.h"
#include "plugin/Etat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace essai;

namespace
{
using Valeurs = std::vector<float>;

const Valeurs defauts { 1, 3, 0, 300, 35, 2, 8000, 150, 10, 0, 0, 100, 25, 0 };

void charger (DelaiProcessor& p, const juce::MemoryBlock& m)
{
    p.setStateInformation (m.getData(), (int) m.getSize());
}

juce::MemoryBlock depuisHexa (const char* hexa)
{
    juce::MemoryBlock m;
    m.loadFromHexString (hexa);
    return m;
}

std::string avecDeclaration (const std::string& corps)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + corps;
}

// Saved text of an instance, for messages and for looking for empty values.
std::string texte (const juce::MemoryBlock& m)
{
    return std::string (static_cast<const char*> (m.getData()) + 8, m.getSize() - 9);
}

// save → load → save: same bytes, same values, never an empty value.
void verifierAllerRetour (DelaiProcessor& p, const std::string& cas)
{
    const auto premier = etat (p);
    EXPECT_EQ (texte (premier).find ("value=\"\""), std::string::npos) << cas;
    DelaiProcessor autre;
    eloigner (autre);
    charger (autre, premier);
    EXPECT_EQ (valeurs (autre), valeurs (p)) << cas;
    EXPECT_EQ (etat (autre), premier) << cas << "\n" << texte (premier) << "\n" << texte (etat (autre));
}
} // namespace

// What a previous version wrote, and what the XML format allows around it, loads.
TEST (EtatLu, FormesAcceptees)
{
    auto attendu = [] (std::initializer_list<std::pair<int, float>> ecarts)
    {
        auto v = defauts;
        for (const auto& [i, x] : ecarts)
            v[(size_t) i] = x;
        return v;
    };

    const struct { const char* nom; std::string xml; Valeurs valeurs; } cas[] = {
        { "without declaration", "<MIRAVEL><PARAM id=\"mix\" value=\"40.0\"/></MIRAVEL>", attendu ({ { 12, 40 } }) },
        { "value before id, single quotes, white space",
          "\n<MIRAVEL >\n  <PARAM value='60' id='drive' />\r\n\t<PARAM  id = \"mix\"  value = \"41.0\" ></PARAM>\n</MIRAVEL >\n",
          attendu ({ { 9, 60 }, { 12, 41 } }) },
        { "escapes the framework writes",
          avecDeclaration ("<MIRAVEL><PARAM id=\"m&#105;x\" value=\"&#x34;2.0\"/><PARAM id=\"x&amp;&lt;&gt;&quot;&apos;\" value=\"1\"/></MIRAVEL>"),
          attendu ({ { 12, 42 } }) },
        { "numbers as doubles print", avecDeclaration ("<MIRAVEL><PARAM id=\"temps\" value=\"1.25e2\"/><PARAM id=\"sortie\" value=\"-4.76837158203125e-07\"/>"
                                                       "<PARAM id=\"coupeBas\" value=\"+.5E3\"/></MIRAVEL>"),
          attendu ({ { 3, 125 }, { 7, 500 } }) },
        { "empty root", "<MIRAVEL/>", defauts },
        { "unknown identifiers and attributes", "<MIRAVEL version=\"2\"><PARAM id=\"inconnu\" value=\"3.0\"/><PARAM value=\"9\"/>"
                                                "<PARAM id=\"mix\" value=\"30\" autre=\"x\"/></MIRAVEL>",
          attendu ({ { 12, 30 } }) },
        // The faulty version wrote value="" for a parameter sitting at its default.
        { "empty value means the default", "<MIRAVEL><PARAM id=\"sync\" value=\"\"/><PARAM id=\"note\" value=\"\"/><PARAM id=\"mix\" value=\"50.0\"/></MIRAVEL>",
          attendu ({ { 12, 50 } }) },
        { "duplicates: the last entry", "<MIRAVEL><PARAM id=\"mix\" value=\"90.0\"/><PARAM id=\"mix\" value=\"25.0\"/><PARAM id=\"mix\" value=\"90.0\"/></MIRAVEL>",
          attendu ({ { 12, 90 } }) },
        // Finite decimals too small for a double: the nearest one (a zero), then clamped like any value.
        { "underflow: zero, then clamped", "<MIRAVEL><PARAM id=\"mix\" value=\"1e-400\"/><PARAM id=\"sortie\" value=\"-1e-400\"/>"
                                           "<PARAM id=\"temps\" value=\"1e-99999999999\"/><PARAM id=\"drive\" value=\"4e-320\"/></MIRAVEL>",
          attendu ({ { 12, 0 }, { 13, 0 }, { 3, 3 }, { 9, 0 } }) },
        { "out of range: clamped", "<MIRAVEL><PARAM id=\"feedback\" value=\"500\"/><PARAM id=\"temps\" value=\"0\"/><PARAM id=\"sortie\" value=\"-1e300\"/>"
                                   "<PARAM id=\"note\" value=\"9\"/><PARAM id=\"sync\" value=\"-3\"/></MIRAVEL>",
          attendu ({ { 4, 110 }, { 3, 3 }, { 13, -12 }, { 1, 5 }, { 0, 0 } }) },
    };

    for (const auto& c : cas)
    {
        DelaiProcessor p;
        eloigner (p);
        charger (p, enveloppe (c.xml));
        EXPECT_EQ (valeurs (p), c.valeurs) << c.nom;
        verifierAllerRetour (p, c.nom);
    }
}

// The inputs, and the other forms the reader must refuse: nothing changes, at once.
TEST (EtatLu, RefusSansEffet)
{
    const std::string profond = "<MIRAVEL>" + juce::String::repeatedString ("<PARAM>", 100000).toStdString();
    const std::string profondAutre = "<MIRAVEL>" + juce::String::repeatedString ("<a>", 100000).toStdString();
    std::string attributs;
    for (int i = 0; i < 200000; ++i)
        attributs += " a" + std::to_string (i) + "=''";

    // Ten megabytes, as a damaged project may hand over: refused before being read through.
    const std::string dixMega (10 << 20, '4');
    const std::string long100 (100, 'a');

    const struct { const char* nom; juce::MemoryBlock donnees; } cas[] = {
        { "a value that never ends, 10 MB", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"" + dixMega) },
        { "an identifier that never ends, 10 MB", enveloppe ("<MIRAVEL><PARAM id=\"" + dixMega) },
        { "white space that never ends, 10 MB", enveloppe ("<MIRAVEL>" + std::string (10 << 20, ' ')) },
        { "more text than the plug-in writes", enveloppe ("<MIRAVEL>" + std::string (70000, ' ') + "<PARAM id=\"mix\" value=\"40\"/></MIRAVEL>") },
        { "an identifier longer than any", enveloppe ("<MIRAVEL><PARAM id=\"" + long100 + "\" value=\"40\"/><PARAM id=\"mix\" value=\"40\"/></MIRAVEL>") },
        { "an attribute name longer than any", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"40\" " + long100 + "=\"1\"/></MIRAVEL>") },
        { "JUCE's parser loops for ever on it", depuisHexa ("564332210f0000003c4d49524156454c3e203c3f3f3e7800") },
        { "JUCE's parser reads past it", depuisHexa ("564332210a0000003c4d49524156454c3ef400") },
        { "a character reference cut short", depuisHexa ("564332210c0000003c4d49524156454c3e26237800") },
        { "100 000 nested PARAM", enveloppe (profond) },
        { "100 000 nested elements", enveloppe (profondAutre) },
        { "nan", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"nan\"/></MIRAVEL>") },
        { "inf", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"-inf\"/></MIRAVEL>") },
        { "beyond double", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"1e400\"/></MIRAVEL>") },
        { "not a number", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"12abc\"/></MIRAVEL>") },
        { "hexadecimal", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"0x10\"/></MIRAVEL>") },
        { "digits without end", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"" + std::string (100, '9') + "\"/></MIRAVEL>") },
        { "unknown entity", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"&nbsp;4\"/></MIRAVEL>") },
        { "character zero", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"4&#0;\"/></MIRAVEL>") },
        { "reference beyond Unicode", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"&#x110000;\"/></MIRAVEL>") },
        { "raw < in a value", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"<4\"/></MIRAVEL>") },
        { "bad UTF-8", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"40\" x=\"\xc0\xaf\"/></MIRAVEL>") },
        { "control character", enveloppe ("<MIRAVEL>\x01<PARAM id=\"mix\" value=\"40\"/></MIRAVEL>") },
        { "text in the root", enveloppe ("<MIRAVEL>x<PARAM id=\"mix\" value=\"40\"/></MIRAVEL>") },
        { "comment", enveloppe ("<MIRAVEL><!-- --><PARAM id=\"mix\" value=\"40\"/></MIRAVEL>") },
        { "element inside PARAM", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"40\"><PARAM/></PARAM></MIRAVEL>") },
        { "other element", enveloppe ("<MIRAVEL><PARAMS id=\"mix\" value=\"40\"/></MIRAVEL>") },
        { "attribute twice", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"40\" value=\"50\"/></MIRAVEL>") },
        { "200 000 attributes", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"40\"" + attributs + "/></MIRAVEL>") },
        { "attributes run together", enveloppe ("<MIRAVEL><PARAM id=\"mix\"value=\"40\"/></MIRAVEL>") },
        { "root left open", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"40\"/>") },
        { "something after the root", enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"40\"/></MIRAVEL><MIRAVEL/>") },
        { "declaration left open", enveloppe ("<?xml version=\"1.0\" <MIRAVEL/>") },
        { "other root", enveloppe ("<AUTRE><PARAM id=\"mix\" value=\"40\"/></AUTRE>") },
    };

    for (const auto& c : cas)
    {
        DelaiProcessor p;
        eloigner (p);
        const auto avant = valeurs (p);
        const auto debut = juce::Time::getMillisecondCounterHiRes();
        charger (p, c.donnees);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, 1000.0) << c.nom;
        EXPECT_EQ (valeurs (p), avant) << c.nom;
    }
}

// Loading a state that lacks parameters into an instance whose parameters sit at
// their defaults used to leave them without a value in the tree: the next save
// wrote value="" and reopening gave 0 (sync 1 → 0, time 300 → 3, feedback 35 → 0…).
TEST (EtatLu, ParametresAbsentsSurviventALaSauvegarde)
{
    DelaiProcessor p;
    charger (p, enveloppe (avecDeclaration ("<MIRAVEL><PARAM id=\"mix\" value=\"40.0\"/></MIRAVEL>")));
    auto attendu = defauts;
    attendu[12] = 40.0f;
    EXPECT_EQ (valeurs (p), attendu);
    verifierAllerRetour (p, "one parameter");
}

// The live parameter and the saved state agree on duplicates: both take the last.
TEST (EtatLu, DoublonsCoherents)
{
    DelaiProcessor p;
    charger (p, enveloppe ("<MIRAVEL><PARAM id=\"mix\" value=\"25.0\"/><PARAM id=\"mix\" value=\"90.0\"/></MIRAVEL>"));
    EXPECT_FLOAT_EQ (p.valeursBrutes[12]->load(), 90.0f);
    EXPECT_NE (texte (etat (p)).find ("<PARAM id=\"mix\" value=\"90.0\"/>"), std::string::npos);
    verifierAllerRetour (p, "duplicates");
}

// Every value the parameters can hold survives save and reload exactly.
TEST (EtatLu, AllerRetourDeValeursQuelconques)
{
    juce::Random aleatoire (11);
    for (int essai = 0; essai < 40; ++essai)
    {
        DelaiProcessor p;
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (aleatoire.nextFloat());
        verifierAllerRetour (p, "random values " + std::to_string (essai));
    }
}

// The reader on its own: the identifiers asked for, in order, and what the state says of each.
TEST (EtatLu, LectureSeule)
{
    const char* ids[] = { "a", "b", "c" };
    const auto m = enveloppe ("<MIRAVEL><PARAM id=\"c\" value=\"1.5\"/><PARAM id=\"a\" value=\"\"/><PARAM id=\"b\" value=\"-2\"/></MIRAVEL>");
    const auto lu = korvane::etat::lire (m.getData(), m.getSize(), ids, 3);
    ASSERT_TRUE (lu.has_value());
    ASSERT_EQ (lu->size(), 3u);
    EXPECT_FALSE ((*lu)[0].has_value());
    EXPECT_EQ ((*lu)[1], -2.0);
    EXPECT_EQ ((*lu)[2], 1.5);

    EXPECT_FALSE (korvane::etat::lire (nullptr, 0, ids, 3).has_value());
    EXPECT_FALSE (korvane::etat::lire (m.getData(), 8, ids, 3).has_value());
}
