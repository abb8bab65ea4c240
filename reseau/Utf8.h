#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-8 as the saved state and the network read it: strict, no allocation.
namespace korvane::reseau
{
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
} // namespace korvane::reseau
