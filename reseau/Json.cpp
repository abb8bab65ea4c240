#include "reseau/Json.h"

#include "dsp/Texte.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane::reseau
{
namespace
{
// A JSON number token, already read; whole numbers as int or int64 (as
// juce::JSON gives them), others as double. Nothing when it is not finite.
std::optional<juce::var> valeurNombre (const char* t, const korvane::texte::Nombre& lu)
{
    if (lu.entier)
    {
        std::int64_t v = 0;
        const auto r = std::from_chars (t, t + lu.longueur, v);
        if (r.ec == std::errc() && r.ptr == t + lu.longueur)
        {
            if (v >= -2147483647 && v <= 2147483647)
                return juce::var ((int) v);
            return juce::var ((juce::int64) v);
        }
    }
    if (! std::isfinite (lu.valeur))
        return std::nullopt;
    return juce::var (lu.valeur);
}

// Every key the protocol uses, made identifiers once for the life of the process.
// Identifiers live in the framework's string pool, which only a periodic sweep
// empties: a key a peer invents must not become one for good.
const juce::Identifier* cleDuProtocole (std::string_view cle)
{
    static const std::array<const char*, 19> noms {
        "type", "id", "plugin", "role", "version", "piste", "logiciel", "parametres", "nom", "valeur",
        "brut", "texte", "pas", "entree", "echos", "ducking", "temps", "tempo", "parametre"
    };
    static const auto identifiants = []
    {
        std::array<juce::Identifier, noms.size()> ids;
        for (size_t i = 0; i < noms.size(); ++i)
            ids[i] = juce::Identifier (noms[i]);
        return ids;
    }();

    for (size_t i = 0; i < noms.size(); ++i)
        if (cle == noms[i])
            return &identifiants[i];
    return nullptr;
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
                if (! chaine (s, limites.octetsTexte))
                    return false;
                v = juce::String::fromUTF8 (s.data(), (int) s.size());
                return true;
            }
            case 't': v = true; return suivi ("true");
            case 'f': v = false; return suivi ("false");
            case 'n': v = juce::var(); return suivi ("null");
            default: break;
        }

        const auto lu = korvane::texte::lireNombre (texte + pos, taille - pos, korvane::texte::Forme::json);
        if (lu.longueur == 0 || lu.longueur > limites.chiffresNombre)
            return false;
        const auto nombre = valeurNombre (texte + pos, lu);
        if (! nombre)
            return false;
        v = *nombre;
        pos += lu.longueur;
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
            if (pos >= taille || texte[pos] != '"' || ! chaine (cle, limites.octetsCle) || cle.empty())
                return false;   // an identifier cannot be empty
            espaces();
            if (! suivi (":"))
                return false;
            juce::var element;
            if (! valeur (element, profondeur))
                return false;
            bool trop = false;
            if (const auto* id = identifiant (cle, trop))
                o->setProperty (*id, element);
            else if (trop)
                return false;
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
            const int d = korvane::texte::chiffreHexa (texte[pos++]);
            if (d < 0)
                return false;
            u = (u << 4) | (std::uint32_t) d;
        }
        return true;
    }

    bool chaine (std::string& s, std::size_t limite)
    {
        ++pos;   // '"'
        for (;;)
        {
            if (pos >= taille || s.size() > limite)
                return false;
            const char c = texte[pos++];
            if (c == '"')
                return s.size() <= limite;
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
                    korvane::texte::ajouterUtf8 (s, u);
                    break;
                }
                default: return false;
            }
        }
    }

    // The identifier for a key: the protocol's own, or one of this text's others,
    // made once per text while within the limit. Null for a key dropped, and for
    // one over the limit (`trop`).
    const juce::Identifier* identifiant (const std::string& cle, bool& trop)
    {
        if (const auto* connue = cleDuProtocole (cle))
            return connue;
        if (! limites.garderAutresCles)
            return nullptr;
        auto it = autres.find (cle);
        if (it == autres.end())
        {
            if ((int) autres.size() >= limites.autresCles)
            {
                trop = true;
                return nullptr;
            }
            it = autres.emplace (cle, juce::Identifier (juce::String::fromUTF8 (cle.data(), (int) cle.size()))).first;
        }
        return &it->second;
    }

public:
    int nombreAutresCles() const noexcept { return (int) autres.size(); }

private:
    const char* texte;
    std::size_t taille;
    const LimitesJson& limites;
    std::size_t pos = 0;
    std::unordered_map<std::string, juce::Identifier> autres;
};
} // namespace

juce::var lireJson (const char* texte, std::size_t taille, const LimitesJson& limites, int* autresCles)
{
    if (autresCles != nullptr)
        *autresCles = 0;
    if (texte == nullptr || ! korvane::texte::utf8Valide (texte, taille, [] (unsigned char) { return true; }))
        return {};
    juce::var resultat;
    Lecteur l (texte, taille, limites);
    const bool lu = l.racine (resultat);
    if (autresCles != nullptr)
        *autresCles = l.nombreAutresCles();   // made even when the text is refused
    if (! lu)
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
    return korvane::texte::nombreExact (utf8.data(), utf8.size(), korvane::texte::Forme::json, LimitesJson().chiffresNombre);
}
} // namespace korvane::reseau
