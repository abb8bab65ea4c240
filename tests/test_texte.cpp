// The one decimal reader behind the saved state, the network and the values
// hosts type, and the integers shown to the user.
#include "dsp/Texte.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace korvane::texte;

namespace
{
constexpr double infini = std::numeric_limits<double>::infinity();
constexpr double plusPetit = 4.9406564584124654e-324;   // the smallest denormal, 2^-1074
} // namespace

TEST (Texte, LireNombre)
{
    const std::string chiffres400 = "1" + std::string (399, '0');
    const std::string zeros400 = "0." + std::string (399, '0') + "1";
    const auto J = Forme::json;
    const auto S = Forme::souple;

    // Text, shape → characters read (0: no number), value, whole number.
    const struct { std::string texte; Forme forme; std::size_t longueur; double valeur; bool entier; } cas[] = {
        // Plain forms and signs.
        { "0", J, 1, 0.0, true }, { "-0", J, 2, -0.0, true }, { "42", J, 2, 42.0, true },
        { "-2.5", J, 4, -2.5, false }, { "+2.5", J, 0, 0.0, false }, { "+2.5", S, 4, 2.5, false },
        { "-", J, 0, 0.0, false }, { "-", S, 0, 0.0, false }, { "+", S, 0, 0.0, false },
        // Leading zeros, bare points: JSON stops where its grammar does.
        { "01", J, 1, 0.0, true }, { "01", S, 2, 1.0, true }, { ".5", J, 0, 0.0, false }, { ".5", S, 2, 0.5, false },
        { "-.5", S, 3, -0.5, false }, { "5.", J, 1, 5.0, true }, { "5.", S, 2, 5.0, false }, { ".", S, 0, 0.0, false },
        { "1.e3", S, 4, 1000.0, false },
        // Exponents: either case, signed, or not part of the number without digits.
        { "1E+2", J, 4, 100.0, false }, { "2.5e-3", J, 6, 0.0025, false }, { "3e", S, 1, 3.0, true },
        { "3e+", J, 1, 3.0, true }, { "3e-x", S, 1, 3.0, true }, { "0e99999999999", J, 13, 0.0, false },
        // What follows the number is not read.
        { "37.5 ms", S, 4, 37.5, false }, { "12abc", J, 2, 12.0, true }, { "1,5", S, 1, 1.0, true },
        // Nor are the words and forms C would take.
        { "nan", S, 0, 0.0, false }, { "inf", S, 0, 0.0, false }, { "-Infinity", J, 0, 0.0, false },
        { "0x10", S, 1, 0.0, true }, { " 1", S, 0, 0.0, false }, { "", S, 0, 0.0, false },
        // Edges of the double range.
        { "1.7976931348623157e308", J, 22, DBL_MAX, false }, { "2.2250738585072014e-308", J, 23, DBL_MIN, false },
        { "4e-320", J, 6, 4.0e-320, false }, { "4.9406564584124654e-324", J, 23, plusPetit, false },
        { "2.4703282292062328e-324", J, 23, plusPetit, false },   // just above half the smallest: rounds up to it
        // Underflow: the nearest double, a zero of the number's sign.
        { "2.4703282292062327e-324", J, 23, 0.0, false }, { "1e-400", J, 6, 0.0, false }, { "-1e-400", J, 7, -0.0, false },
        { "1e-99999999999", S, 14, 0.0, false }, { "0.001e-322", J, 10, 0.0, false }, { zeros400, S, 402, 0.0, false },
        // Overflow: infinite, with its sign.
        { "1.7976931348623159e308", J, 22, infini, false }, { "1e400", J, 5, infini, false }, { "-1e400", S, 6, -infini, false },
        { "1e99999999999", J, 13, infini, false }, { "0.001e400", J, 9, infini, false },
        // Length alone decides nothing: 400 digits are read exactly.
        { chiffres400, J, 400, infini, true }, { "9999999999999999999999", J, 22, 1e22, true },
        { "000000000000000000000000000001e-320", S, 35, 1e-320, false },
    };

    for (const auto& c : cas)
    {
        const auto lu = lireNombre (c.texte.data(), c.texte.size(), c.forme);
        const auto nom = "\"" + c.texte.substr (0, 30) + "\" " + (c.forme == J ? "json" : "souple");
        EXPECT_EQ (lu.longueur, c.longueur) << nom;
        if (c.longueur == 0)
            continue;
        EXPECT_EQ (lu.valeur, c.valeur) << nom;
        EXPECT_EQ (std::signbit (lu.valeur), std::signbit (c.valeur)) << nom;
        EXPECT_EQ (lu.entier, c.entier) << nom;
    }
}

TEST (Texte, NombreExact)
{
    const struct { std::string texte; std::optional<double> attendu; } cas[] = {
        { "300.0", 300.0 }, { "-4.76837158203125e-07", -4.76837158203125e-07 }, { "+.5E3", 500.0 },
        { "1e-400", 0.0 }, { "1e400", std::nullopt }, { "-1e400", std::nullopt }, { "12abc", std::nullopt },
        { "", std::nullopt }, { " 1", std::nullopt }, { "3e", std::nullopt },
        { std::string (64, '1'), 1.1111111111111111e63 }, { std::string (65, '1'), std::nullopt },
    };
    for (const auto& c : cas)
        EXPECT_EQ (nombreExact (c.texte.data(), c.texte.size(), Forme::souple), c.attendu) << c.texte;
    EXPECT_EQ (nombreExact (nullptr, 0, Forme::json), std::nullopt);
}

TEST (Texte, Entier)
{
    constexpr std::int64_t grand = 1000000000000000;
    const struct { double v; std::int64_t limite, attendu; } cas[] = {
        { 2.5, grand, 2 }, { 3.5, grand, 4 }, { -2.5, grand, -2 }, { -0.4, grand, 0 }, { 0.5000001, grand, 1 },
        { std::nan (""), grand, 0 }, { infini, grand, grand }, { -infini, grand, -grand }, { 1e300, 100, 100 },
        { 2147483647.6, 2147483647, 2147483647 }, { -3e38, 2147483647, -2147483647 },
    };
    for (const auto& c : cas)
        EXPECT_EQ (entier (c.v, c.limite), c.attendu) << c.v;
    EXPECT_FALSE (std::signbit ((double) entier (-0.3, 10)));
}

TEST (Texte, Utf8)
{
    const auto tout = [] (unsigned char) { return true; };
    const struct { std::string octets; bool valide; } cas[] = {
        { "abc", true }, { "\xc3\xa9", true }, { "\xe2\x80\xa6", true }, { "\xf0\x9f\x8e\xb5", true },
        { "\xc0\xaf", false }, { "\xe0\x80\xaf", false }, { "\xed\xa0\x80", false }, { "\xf4\x90\x80\x80", false },
        { "\xc3", false }, { "\x80", false }, { "\xe2\x80", false },
    };
    for (const auto& c : cas)
        EXPECT_EQ (utf8Valide (c.octets.data(), c.octets.size(), tout), c.valide) << c.octets;
    EXPECT_FALSE (utf8Valide ("a\x01", 2, [] (unsigned char c) { return c >= 0x20; }));

    std::string s;
    for (std::uint32_t p : { 0x41u, 0xe9u, 0x2026u, 0x1f3b5u })
        ajouterUtf8 (s, p);
    EXPECT_EQ (s, "A\xc3\xa9\xe2\x80\xa6\xf0\x9f\x8e\xb5");
}
