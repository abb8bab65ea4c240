#include "reseau/Json.h"

#include "reseau/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace korvane::reseau
{
namespace
{
// Strict JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
// Returns the length of the token, 0 when there is none.
std::size_t longueurNombre (const char* t, std::size_t n)
{
    std::size_t i = 0;
    const auto chiffres = [&]
    {
        const auto debut = i;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i - debut;
    };

    if (i < n && t[i] == '-')
        ++i;
    if (i < n && t[i] == '0')
        ++i;
    else if (chiffres() == 0)
        return 0;
    if (i < n && t[i] == '.')
    {
        ++i;
        if (chiffres() == 0)
            return 0;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E'))
    {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (chiffres() == 0)
            return 0;
    }
    return i;
}

// Reads a strict number token; integers as int or int64 (as juce::JSON does), others as double.
std::optional<juce::var> valeurNombre (const char* t, std::size_t n)
{
    bool entier = true;
    for (std::size_t i = 0; i < n; ++i)
        if (t[i] == '.' || t[i] == 'e' || t[i] == 'E')
            entier = false;

    if (entier)
    {
        std::int64_t v = 0;
        const auto r = std::from_chars (t, t + n, v);
        if (r.ec == std::errc() && r.ptr == t + n)
        {
            if (v >= -2147483647 && v <= 2147483647)
                return juce::var ((int) v);
            return juce::var ((juce::int64) v);
        }
    }

    double d = 0.0;
    const auto r = std::from_chars (t, t + n, d);
    if (r.ec != std::errc() || r.ptr != t + n || ! std::isfinite (d))
        return std::nullopt;
    return juce::var (d);
}

class Lecteur
{
public:
    Lecteur (const char* t, std::size_t n, const LimitesJson& l) : texte (t), taille (n), limites (l) {}

    bool racine (juce::var& resultat)
    {
        espaces();
        if (pos >= taille || (texte[pos] != '{' && texte[pos] != '['))
            return false;
        if (! valeur (resultat, 0))
            return false;
        espaces();
        return pos == taille;
    }

private:
    void espaces()
    {
        while (pos < taille && (texte[pos] == ' ' || texte[pos] == '\t' || texte[pos] == '\n' || texte[pos] == '\r'))
            ++pos;
    }

    bool suivi (const char* mot)
    {
        const auto n = std::strlen (mot);
        if (taille - pos < n || std::memcmp (texte + pos, mot, n) != 0)
            return false;
        pos += n;
        return true;
    }

    bool valeur (juce::var& v, int profondeur)
    {
        espaces();
        if (pos >= taille)
            return false;

        switch (texte[pos])
        {
            case '{': return objet (v, profondeur + 1);
            case '[': return tableau (v, profondeur + 1);
            case '"':
            {
                std::string s;
                if (! chaine (s))
                    return false;
                v = juce::String::fromUTF8 (s.data(), (int) s.size());
                return true;
            }
            case 't': v = true; return suivi ("true");
            case 'f': v = false; return suivi ("false");
            case 'n': v = juce::var(); return suivi ("null");
            default: break;
        }

        const auto n = longueurNombre (texte + pos, taille - pos);
        if (n == 0 || n > limites.chiffresNombre)
            return false;
        const auto lu = valeurNombre (texte + pos, n);
        if (! lu)
            return false;
        v = *lu;
        pos += n;
        return true;
    }

    bool objet (juce::var& v, int profondeur)
    {
        if (profondeur > limites.profondeur)
            return false;
        ++pos;   // '{'
        auto* o = new juce::DynamicObject();
        v = juce::var (o);
        espaces();
        if (pos < taille && texte[pos] == '}')
        {
            ++pos;
            return true;
        }

        for (int cles = 1;; ++cles)
        {
            if (cles > limites.clesParObjet)
                return false;
            espaces();
            std::string cle;
            if (pos >= taille || texte[pos] != '"' || ! chaine (cle) || cle.empty())
                return false;   // an identifier cannot be empty
            espaces();
            if (! suivi (":"))
                return false;
            juce::var element;
            if (! valeur (element, profondeur))
                return false;
            o->setProperty (juce::Identifier (juce::String::fromUTF8 (cle.data(), (int) cle.size())), element);
            espaces();
            if (suivi ("}"))
                return true;
            if (! suivi (","))
                return false;
        }
    }

    bool tableau (juce::var& v, int profondeur)
    {
        if (profondeur > limites.profondeur)
            return false;
        ++pos;   // '['
        v = juce::var (juce::Array<juce::var>());
        auto* a = v.getArray();
        espaces();
        if (pos < taille && texte[pos] == ']')
        {
            ++pos;
            return true;
        }

        for (;;)
        {
            juce::var element;
            if (! valeur (element, profondeur))
                return false;
            a->add (std::move (element));
            espaces();
            if (suivi ("]"))
                return true;
            if (! suivi (","))
                return false;
        }
    }

    bool hexa4 (std::uint32_t& u)
    {
        if (taille - pos < 4)
            return false;
        u = 0;
        for (int k = 0; k < 4; ++k)
        {
            const char c = texte[pos++];
            std::uint32_t d;
            if (c >= '0' && c <= '9') d = (std::uint32_t) (c - '0');
            else if (c >= 'a' && c <= 'f') d = (std::uint32_t) (c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = (std::uint32_t) (c - 'A' + 10);
            else return false;
            u = (u << 4) | d;
        }
        return true;
    }

    bool chaine (std::string& s)
    {
        ++pos;   // '"'
        for (;;)
        {
            if (pos >= taille || s.size() > limites.octetsTexte)
                return false;
            const char c = texte[pos++];
            if (c == '"')
                return s.size() <= limites.octetsTexte;
            if ((unsigned char) c < 0x20)
                return false;
            if (c != '\\')
            {
                s += c;
                continue;
            }
            if (pos >= taille)
                return false;
            switch (texte[pos++])
            {
                case '"': s += '"'; break;
                case '\\': s += '\\'; break;
                case '/': s += '/'; break;
                case 'a': s += '\a'; break;   // juce::JSON writes it
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'u':
                {
                    std::uint32_t u;
                    if (! hexa4 (u))
                        return false;
                    if (u >= 0xd800 && u <= 0xdbff)
                    {
                        std::uint32_t bas;
                        if (! suivi ("\\u") || ! hexa4 (bas) || bas < 0xdc00 || bas > 0xdfff)
                            return false;
                        u = 0x10000 + ((u - 0xd800) << 10) + (bas - 0xdc00);
                    }
                    else if ((u >= 0xdc00 && u <= 0xdfff) || u == 0)
                        return false;   // a lone half, or a zero that would cut the text
                    ajouterUtf8 (s, u);
                    break;
                }
                default: return false;
            }
        }
    }

    const char* texte;
    std::size_t taille;
    const LimitesJson& limites;
    std::size_t pos = 0;
};
} // namespace

juce::var lireJson (const char* texte, std::size_t taille, const LimitesJson& limites)
{
    if (texte == nullptr || ! utf8Valide (texte, taille, [] (unsigned char) { return true; }))
        return {};
    juce::var resultat;
    Lecteur l (texte, taille, limites);
    if (! l.racine (resultat))
        return {};
    return resultat;
}

std::optional<double> nombreDe (const juce::var& valeur)
{
    if (valeur.isInt() || valeur.isInt64() || valeur.isBool())
        return (double) (juce::int64) valeur;
    if (valeur.isDouble())
    {
        const auto d = (double) valeur;
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }
    if (! valeur.isString())
        return std::nullopt;

    // Text: exactly one JSON number, surrounding blanks allowed.
    const auto utf8 = valeur.toString().trim().toStdString();
    const auto n = longueurNombre (utf8.data(), utf8.size());
    if (n == 0 || n != utf8.size() || n > LimitesJson().chiffresNombre)
        return std::nullopt;
    const auto lu = valeurNombre (utf8.data(), n);
    if (! lu)
        return std::nullopt;
    return (double) *lu;
}
} // namespace korvane::reseau
