// The JSON reader for what peers send: what juce::JSON writes reads back, and
// nothing a hostile peer sends can recurse, overflow or run long.
#include "reseau/Json.h"
#include "reseau/Protocole.h"

#include <gtest/gtest.h>

#include <limits>

using namespace korvane::reseau;

namespace
{
juce::var lire (const juce::String& texte)
{
    return lireJson (texte.toRawUTF8(), texte.getNumBytesAsUTF8());
}

juce::var lireOctets (const std::string& octets)
{
    return lireJson (octets.data(), octets.size());
}

juce::String ecrire (const juce::var& v)
{
    return juce::JSON::toString (v, true, 15);
}
} // namespace

// Text → what the reader gives, written back on one line by juce::JSON.
TEST (Json, TextesAcceptes)
{
    const struct { const char* texte; const char* ecrit; } cas[] = {
        { "{}", "{}" },
        { " [ ] ", "[]" },
        { "{\"a\": 1, \"b\": -2, \"c\": 0.5, \"d\": -0, \"e\": 1E+2, \"f\": 2.5e-3}",
          "{\"a\": 1, \"b\": -2, \"c\": 0.5, \"d\": 0, \"e\": 100.0, \"f\": 0.0025}" },
        { "[true, false, null, [[]], {\"x\": {}}]", "[true, false, null, [[]], {\"x\": {}}]" },
        { "{\"t\": \"a\\\"b\\\\c\\/d\\n\\t\\a\"}", "{\"t\": \"a\\\"b\\\\c/d\\n\\t\\a\"}" },
        { "{\"t\": \"\\u00e9\\ud83c\\udfb5\"}", "{\"t\": \"\\u00e9\\ud83c\\udfb5\"}" },
        { "{\"t\": \"\xc3\xa9\"}", "{\"t\": \"\\u00e9\"}" },   // raw UTF-8 as well
        { "{\"a\": 1, \"a\": 2}", "{\"a\": 2}" },
        // Past int64 a whole number is read as a double, never overflowed.
        { "{\"a\": 9999999999999999999999}", "{\"a\": 1.0e22}" },
        { "{\"a\": 2147483648, \"b\": -2147483648}", "{\"a\": 2147483648, \"b\": -2147483648}" },
    };

    for (const auto& c : cas)
    {
        const auto v = lire (juce::String::fromUTF8 (c.texte));
        EXPECT_FALSE (v.isVoid()) << c.texte;
        EXPECT_EQ (ecrire (v), juce::String::fromUTF8 (c.ecrit)) << c.texte;
    }
}

TEST (Json, TextesRefuses)
{
    const std::string profond (33, '[');
    const struct { const char* nom; std::string texte; } cas[] = {
        { "single quotes", "{'type': 'regler'}" },
        { "single-quoted string in an array", "['a']" },
        { "number overflowing the exponent", "{\"a\":1e30800000000}" },
        { "number beyond double", "[1e309]" },
        { "number too long", "[" + std::string (65, '1') + "]" },
        { "leading zero", "[01]" },
        { "plus sign", "[+1]" },
        { "bare fraction", "[.5]" },
        { "fraction without digits", "[1.]" },
        { "NaN", "[NaN]" },
        { "Infinity", "[-Infinity]" },
        { "nesting of 33", profond + std::string (33, ']') },
        { "text after the value", "{} x" },
        { "two values", "{}{}" },
        { "scalar", "\"type\"" },
        { "empty", "" },
        { "unterminated string", "[\"abc" },
        { "raw control character", "[\"a\nb\"]" },
        { "unknown escape", "[\"\\x41\"]" },
        { "short unicode escape", "[\"\\u12\"]" },
        { "lone high surrogate", "[\"\\ud83c\"]" },
        { "lone low surrogate", "[\"\\udfb5\"]" },
        { "zero character", "[\"a\\u0000b\"]" },
        { "bad UTF-8", "[\"\xc0\xaf\"]" },
        { "UTF-8 surrogate", "[\"\xed\xa0\x80\"]" },
        { "empty key", "{\"\": 1}" },
        { "key without quotes", "{a: 1}" },
        { "trailing comma", "[1,]" },
        { "missing colon", "{\"a\" 1}" },
        { "text over 64 KiB", "[\"" + std::string (65537, 'x') + "\"]" },
    };

    for (const auto& c : cas)
        EXPECT_TRUE (lireOctets (c.texte).isVoid()) << c.nom;
}

TEST (Json, LimitesExactes)
{
    const auto imbrique = [] (int n) { return std::string ((size_t) n, '[') + std::string ((size_t) n, ']'); };
    EXPECT_FALSE (lireOctets (imbrique (32)).isVoid());
    EXPECT_TRUE (lireOctets (imbrique (33)).isVoid());

    const auto cles = [] (int n)
    {
        std::string t = "{";
        for (int i = 0; i < n; ++i)
            t += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";
        return t + "}";
    };
    EXPECT_FALSE (lireOctets (cles (256)).isVoid());
    EXPECT_TRUE (lireOctets (cles (257)).isVoid());

    EXPECT_FALSE (lireOctets ("[\"" + std::string (65536, 'x') + "\"]").isVoid());
    EXPECT_FALSE (lireOctets ("[" + std::string (64, '1') + "]").isVoid());
}

// A '"' inside a single-quoted string hid every later bracket from the old
// guard, and the parser then recursed 800 000 levels deep.
TEST (Json, GuillemetsSimplesNeCachentRien)
{
    const std::string piege = "['\"'," + std::string (800000, '[');
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (depuisBloc (juce::MemoryBlock (piege.data(), piege.size())).isVoid());
    EXPECT_TRUE (lireOctets ("['\"'," + std::string (40, '[') + std::string (40, ']') + "]").isVoid());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, 1000.0);
}

// Every message the network sends reads back as it was written.
TEST (Json, MessagesAllerRetour)
{
    const auto liste = juce::var (juce::Array<juce::var> {
        objetJson ({ { "id", "temps" }, { "nom", "Time" }, { "valeur", 0.123456789012345 }, { "brut", 300.0 },
                     { "texte", juce::String::fromUTF8 ("300 ms \xe2\x80\xa6 \xc2\xab\xc2\xbb") }, { "pas", 2147483647 } }) });
    const juce::var messages[] = {
        objetJson ({ { "type", "bonjour" }, { "id", "0123456789abcdef0123456789abcdef" }, { "plugin", "Miravel" },
                     { "piste", juce::String::fromUTF8 ("Voix \xf0\x9f\x8e\xa4 \"lead\"\n") }, { "parametres", liste } }),
        objetJson ({ { "type", "mesures" }, { "entree", -150.0 }, { "echos", -6.02059991327962 }, { "ducking", 1.0e-7 },
                     { "temps", 1234567.5 }, { "tempo", 120.0 } }),
        objetJson ({ { "type", "regler" }, { "parametre", "mix" }, { "brut", (juce::int64) 1 << 40 } }),
    };

    for (const auto& m : messages)
    {
        const auto bloc = versBloc (m);
        const auto relu = depuisBloc (bloc);
        ASSERT_FALSE (relu.isVoid()) << bloc.toString();
        EXPECT_EQ (versBloc (relu).toString(), bloc.toString());
    }
}

TEST (Json, NombreDe)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct { juce::var valeur; std::optional<double> attendu; } cas[] = {
        { 3, 3.0 }, { (juce::int64) 1 << 40, 1099511627776.0 }, { 2.5, 2.5 }, { true, 1.0 },
        { "40", 40.0 }, { " -2.5e1 ", -25.0 }, { "9999999999999999999999", 1e22 },
        { "nan", std::nullopt }, { "inf", std::nullopt }, { "1e30800000000", std::nullopt },
        { "12abc", std::nullopt }, { "", std::nullopt }, { nan, std::nullopt },
        { std::numeric_limits<double>::infinity(), std::nullopt }, { juce::var(), std::nullopt },
        { juce::var (juce::Array<juce::var> { 1 }), std::nullopt },
    };
    for (const auto& c : cas)
        EXPECT_EQ (nombreDe (c.valeur), c.attendu) << c.valeur.toString();
}

TEST (Protocole, LongueurCharge)
{
    const auto entete = [] (juce::uint32 magie, juce::uint32 longueur)
    {
        juce::MemoryOutputStream s;
        s.writeInt ((int) magie);
        s.writeInt ((int) longueur);
        return s.getMemoryBlock();
    };
    const struct { juce::uint32 magie, longueur; int attendu; } cas[] = {
        { magieTrame, 300, 300 }, { magieTrame, 0, 0 }, { magieTrame, 0x80000000u, 0 },
        { magieTrame, (juce::uint32) tailleMaxMessage, tailleMaxMessage }, { magieTrame, (juce::uint32) tailleMaxMessage + 1, -1 },
        { 0x12345678u, 4, -1 },
    };
    for (const auto& c : cas)
        EXPECT_EQ (longueurCharge (entete (c.magie, c.longueur).getData()), c.attendu) << c.longueur;
}

// Keys a peer invents: dropped where nothing reads them; otherwise kept, each a
// new identifier in the framework's string pool, so at most 256 different ones
// per text, counted for the caller.
TEST (Json, AutresCles)
{
    const std::string texte = "{\"type\": \"regler\", \"zz\": {\"yy\": 1}, \"parametre\": \"mix\", "
                              "\"parametres\": [{\"id\": \"a\", \"xx\": 2}, {\"xx\": 3}], \"brut\": 3}";
    int autres = -1;
    LimitesJson sansAutres;
    sansAutres.garderAutresCles = false;
    EXPECT_EQ (ecrire (lireJson (texte.data(), texte.size(), sansAutres, &autres)),
               "{\"type\": \"regler\", \"parametre\": \"mix\", \"parametres\": [{\"id\": \"a\"}, {}], \"brut\": 3}");
    EXPECT_EQ (autres, 0);
    EXPECT_EQ (ecrire (lireJson (texte.data(), texte.size(), {}, &autres)),
               "{\"type\": \"regler\", \"zz\": {\"yy\": 1}, \"parametre\": \"mix\", "
               "\"parametres\": [{\"id\": \"a\", \"xx\": 2}, {\"xx\": 3}], \"brut\": 3}");
    EXPECT_EQ (autres, 3);   // zz, yy, xx

    // n different keys over two objects of the protocol's list.
    const auto cles = [] (int n)
    {
        std::string t = "{\"parametres\": [{";
        for (int i = 0; i < n; ++i)
            t += (i == n / 2 ? "}, {\"k" : (i > 0 ? ", \"k" : "\"k")) + std::to_string (i) + "\": 0";
        return t + "}]}";
    };
    EXPECT_FALSE (lireOctets (cles (256)).isVoid());
    EXPECT_TRUE (lireOctets (cles (257)).isVoid());
    EXPECT_FALSE (lireJson (cles (257).data(), cles (257).size(), sansAutres).isVoid());   // dropped: no limit

    EXPECT_FALSE (lireOctets ("{\"" + std::string (256, 'k') + "\": 1}").isVoid());
    EXPECT_TRUE (lireOctets ("{\"" + std::string (257, 'k') + "\": 1}").isVoid());
}

// Decimals too small for a double read as the nearest one; too large ones refuse the text.
TEST (Json, NombresHorsDesDoubles)
{
    const auto v = lireOctets ("[1e-400, -1e-400, 1e-99999999999, 4e-320, 2.5e-3]");
    ASSERT_TRUE (v.isArray());
    const double attendus[] = { 0.0, -0.0, 0.0, 4e-320, 0.0025 };
    ASSERT_EQ (v.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((double) v[i], attendus[i]) << i;
    EXPECT_TRUE (lireOctets ("[1e99999999999]").isVoid());
    EXPECT_EQ (nombreDe ("1e-400"), 0.0);
    EXPECT_EQ (nombreDe ("-1e400"), std::nullopt);
}
