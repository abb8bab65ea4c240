#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

// Numbers and UTF-8 in the texts this program reads: the saved state, the
// network's messages, the values hosts type. One reader for all of them,
// independent of the locale and of the framework, allocating nothing; in this
// header alone, so that every layer and every build that compiles its own list
// of sources has it.
namespace korvane::texte
{
// The shapes of decimal number accepted.
enum class Forme
{
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    json,
    // [+-]?([0-9]+.?[0-9]*|.[0-9]+)([eE][+-]?[0-9]+)?: what the framework and C
    // print, without hexadecimal, infinities or NaN.
    souple
};

struct Nombre
{
    // Characters read; 0 when the text does not begin with a number. An exponent
    // marker without digits is not part of it ("3e" reads "3").
    std::size_t longueur = 0;
    // The nearest double: ±0 or a denormal below the smallest magnitude (as
    // "1e-400"), ±infinity beyond the largest.
    double valeur = 0.0;
    // Neither fraction nor exponent.
    bool entier = false;
};

// The number at the start of t[0 … n), as long as the shape allows.
inline Nombre lireNombre (const char* t, std::size_t n, Forme forme) noexcept;

// The whole of t[0 … n) as one finite number of that shape, at most `longueurMax`
// characters long; nothing otherwise. The length is checked before anything is read.
inline std::optional<double> nombreExact (const char* t, std::size_t n, Forme forme, std::size_t longueurMax = 64) noexcept;

// The value of one hexadecimal digit (either case), -1 for any other character.
inline int chiffreHexa (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The nearest integer, halves to the even one, within ±limite (limite at most
// 2^53); NaN gives 0 and infinities saturate. Never "-0".
inline std::int64_t entier (double v, std::int64_t limite) noexcept;

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF);
// `asciiPermis` decides about each byte below 0x80.
template <typename Ascii>
bool utf8Valide (const char* t, std::size_t n, Ascii asciiPermis)
{
    for (std::size_t i = 0; i < n;)
    {
        const auto c = (unsigned char) t[i];
        if (c < 0x80)
        {
            if (! asciiPermis (c))
                return false;
            ++i;
            continue;
        }

        int suite;
        std::uint32_t point;
        if (c >= 0xc2 && c <= 0xdf) { suite = 1; point = c & 0x1fu; }
        else if (c >= 0xe0 && c <= 0xef) { suite = 2; point = c & 0x0fu; }
        else if (c >= 0xf0 && c <= 0xf4) { suite = 3; point = c & 0x07u; }
        else return false;

        if (n - i <= (std::size_t) suite)
            return false;
        for (int k = 1; k <= suite; ++k)
        {
            const auto s = (unsigned char) t[i + (std::size_t) k];
            if ((s & 0xc0u) != 0x80u)
                return false;
            point = (point << 6) | (s & 0x3fu);
        }
        if ((suite == 2 && (point < 0x800 || (point >= 0xd800 && point <= 0xdfff)))
            || (suite == 3 && (point < 0x10000 || point > 0x10ffff)))
            return false;
        i += (std::size_t) suite + 1;
    }
    return true;
}

// Appends one code point (at most U+10FFFF) in UTF-8.
inline void ajouterUtf8 (std::string& s, std::uint32_t point);

namespace detail
{
inline bool chiffre (char c) { return c >= '0' && c <= '9'; }
} // namespace detail

inline Nombre lireNombre (const char* t, std::size_t n, Forme forme) noexcept
{
    std::size_t i = 0;
    const auto chiffres = [&]
    {
        const auto debut = i;
        while (i < n && detail::chiffre (t[i]))
            ++i;
        return i - debut;
    };

    bool negatif = false;
    if (i < n && (t[i] == '-' || (forme == Forme::souple && t[i] == '+')))
        negatif = t[i++] == '-';

    const auto debutEntiers = i;
    std::size_t nombreEntiers;
    if (forme == Forme::json && i < n && t[i] == '0')
    {
        ++i;   // no leading zeros: "01" is "0" followed by something else
        nombreEntiers = 1;
    }
    else
    {
        nombreEntiers = chiffres();
        if (forme == Forme::json && nombreEntiers == 0)
            return {};
    }
    const auto finEntiers = i;

    bool point = false;
    std::size_t debutFraction = i, nombreFraction = 0;
    if (i < n && t[i] == '.')
    {
        ++i;
        debutFraction = i;
        nombreFraction = chiffres();
        point = forme == Forme::json ? nombreFraction > 0 : nombreEntiers + nombreFraction > 0;
        if (! point)
        {
            i = finEntiers;   // the number, if any, ends before the point
            nombreFraction = 0;
        }
    }
    if (nombreEntiers + nombreFraction == 0)
        return {};

    // The exponent saturates: beyond a billion only its sign matters.
    bool avecExposant = false;
    std::int64_t exposant = 0;
    if (i < n && (t[i] == 'e' || t[i] == 'E'))
    {
        auto j = i + 1;
        bool exposantNegatif = false;
        if (j < n && (t[j] == '+' || t[j] == '-'))
            exposantNegatif = t[j++] == '-';
        const auto debutExposant = j;
        while (j < n && detail::chiffre (t[j]))
        {
            if (exposant < 1000000000)
                exposant = exposant * 10 + (t[j] - '0');
            ++j;
        }
        if (j > debutExposant)
        {
            i = j;
            avecExposant = true;
            exposant = exposantNegatif ? -exposant : exposant;
        }
    }

    // from_chars reads regardless of the locale; it takes no '+'.
    const char* debut = t + (t[0] == '+' ? 1 : 0);
    double v = 0.0;
    const auto lu = std::from_chars (debut, t + i, v);
    if (lu.ptr != t + i)
        return {};
    if (lu.ec == std::errc::result_out_of_range)
    {
        // Too small or too large for a double: the decimal order of the first
        // significant digit tells which (out of range means one exists).
        std::int64_t ordre = 0;
        const auto* entiers = std::find_if (t + debutEntiers, t + finEntiers, [] (char c) { return c != '0'; });
        if (entiers != t + finEntiers)
            ordre = (std::int64_t) (t + finEntiers - entiers) - 1;
        else
        {
            const auto* fraction = std::find_if (t + debutFraction, t + debutFraction + nombreFraction,
                                                 [] (char c) { return c != '0'; });
            ordre = -(std::int64_t) (fraction - (t + debutFraction)) - 1;
        }
        v = ordre + exposant < 0 ? 0.0 : std::numeric_limits<double>::infinity();
        v = negatif ? -v : v;
    }
    else if (lu.ec != std::errc())
        return {};

    Nombre r;
    r.longueur = i;
    r.valeur = v;
    r.entier = ! point && ! avecExposant;
    return r;
}

inline std::optional<double> nombreExact (const char* t, std::size_t n, Forme forme, std::size_t longueurMax) noexcept
{
    if (t == nullptr || n == 0 || n > longueurMax)
        return std::nullopt;
    const auto lu = lireNombre (t, n, forme);
    if (lu.longueur != n || ! std::isfinite (lu.valeur))
        return std::nullopt;
    return lu.valeur;
}

inline std::int64_t entier (double v, std::int64_t limite) noexcept
{
    // Converting NaN or a value beyond int64 to an integer is undefined.
    if (std::isnan (v))
        return 0;
    const auto l = (double) limite;
    // nearbyint follows the default rounding mode: halves go to the even neighbour.
    const double r = std::nearbyint (std::clamp (v, -l, l));
    return r == 0.0 ? 0 : (std::int64_t) r;
}

inline void ajouterUtf8 (std::string& s, std::uint32_t point)
{
    if (point < 0x80)
        s += (char) point;
    else if (point < 0x800)
    {
        s += (char) (0xc0 | (point >> 6));
        s += (char) (0x80 | (point & 0x3f));
    }
    else if (point < 0x10000)
    {
        s += (char) (0xe0 | (point >> 12));
        s += (char) (0x80 | ((point >> 6) & 0x3f));
        s += (char) (0x80 | (point & 0x3f));
    }
    else
    {
        s += (char) (0xf0 | (point >> 18));
        s += (char) (0x80 | ((point >> 12) & 0x3f));
        s += (char) (0x80 | ((point >> 6) & 0x3f));
        s += (char) (0x80 | (point & 0x3f));
    }
}
} // namespace korvane::texte
