#include "plugin/Etat.h"

#include "dsp/Texte.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvane::etat
{
namespace
{
constexpr std::uint32_t magie = 0x21324356;   // "VC2!"

// Far beyond what the plug-in writes (a state of about 1 KB, identifiers of a
// few letters, numbers of at most 24 characters): anything larger is damaged or
// foreign, and is refused before it costs anything.
constexpr std::size_t tailleMaxTexte = 65536;
constexpr std::size_t tailleMaxValeur = 64;   // an attribute's value, once decoded
constexpr std::size_t tailleMaxNom = 64;      // an attribute's name

// Well-formed UTF-8 and none of the control characters XML forbids.
bool texteValide (std::string_view t)
{
    return korvane::texte::utf8Valide (t.data(), t.size(),
                                       [] (unsigned char c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; });
}

bool pointXmlPermis (std::uint32_t p)
{
    return p == 0x9 || p == 0xa || p == 0xd || (p >= 0x20 && p <= 0xd7ff)
        || (p >= 0xe000 && p <= 0xfffd) || (p >= 0x10000 && p <= 0x10ffff);
}

// A decimal number as the framework prints doubles ("300.0", "-3.2", "1e-06").
std::optional<double> nombre (std::string_view t)
{
    return korvane::texte::nombreExact (t.data(), t.size(), korvane::texte::Forme::souple, tailleMaxValeur);
}

struct Attribut
{
    std::string_view nom;
    std::string valeur;
};

class Lecteur
{
public:
    explicit Lecteur (std::string_view t) : texte (t) {}

    bool fini() const { return pos >= texte.size(); }

    void espaces()
    {
        while (pos < texte.size() && estEspace (texte[pos]))
            ++pos;
    }

    bool suivi (std::string_view motif)
    {
        if (texte.substr (pos, motif.size()) != motif)
            return false;
        pos += motif.size();
        return true;
    }

    bool regarde (std::string_view motif) const { return texte.substr (pos, motif.size()) == motif; }

    // "<?xml" … "?>": its pseudo-attributes carry nothing the plug-in uses.
    bool declaration()
    {
        if (! suivi ("<?xml") || fini() || ! estEspace (texte[pos]))
            return false;
        const auto fin = texte.find ("?>", pos);
        if (fin == std::string_view::npos)
            return false;
        pos = fin + 2;
        return true;
    }

    // "<NOM", then its attributes, up to "/>" (vide) or ">".
    bool ouverture (std::string_view nom, std::vector<Attribut>& attributs, bool& vide)
    {
        attributs.clear();
        if (! suivi ("<") || ! suivi (nom))
            return false;
        for (;;)
        {
            const bool separe = ! fini() && estEspace (texte[pos]);
            espaces();
            if (suivi ("/>")) { vide = true; return true; }
            if (suivi (">")) { vide = false; return true; }
            if (! separe)
                return false;

            Attribut a;
            if (! nomXml (a.nom))
                return false;
            espaces();
            if (! suivi ("="))
                return false;
            espaces();
            if (! valeurAttribut (a.valeur))
                return false;
            // XML allows each attribute once; the plug-in writes two, so a handful is plenty
            // (and keeps this check from growing with the square of a hostile count).
            if (attributs.size() >= 16)
                return false;
            for (const auto& autre : attributs)
                if (autre.nom == a.nom)
                    return false;
            attributs.push_back (std::move (a));
        }
    }

    bool fermeture (std::string_view nom)
    {
        if (! suivi ("</") || ! suivi (nom))
            return false;
        espaces();
        return suivi (">");
    }

private:
    static bool estEspace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool debutNom (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
    static bool suiteNom (char c) { return debutNom (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    bool nomXml (std::string_view& nom)
    {
        const auto debut = pos;
        if (fini() || ! debutNom (texte[pos]))
            return false;
        while (pos < texte.size() && suiteNom (texte[pos]))
            if (++pos - debut > tailleMaxNom)
                return false;
        nom = texte.substr (debut, pos - debut);
        return true;
    }

    bool valeurAttribut (std::string& valeur)
    {
        if (fini() || (texte[pos] != '"' && texte[pos] != '\''))
            return false;
        const char guillemet = texte[pos++];
        for (;;)
        {
            if (fini() || valeur.size() > tailleMaxValeur)
                return false;
            const char c = texte[pos++];
            if (c == guillemet)
                return valeur.size() <= tailleMaxValeur;
            if (c == '<')
                return false;
            if (c != '&')
            {
                valeur += c;
                continue;
            }
            if (! reference (valeur))
                return false;
        }
    }

    // After '&': one of the five named escapes or a numeric character reference.
    bool reference (std::string& valeur)
    {
        static const struct { std::string_view nom; char c; } nommees[] = {
            { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
        };
        for (const auto& n : nommees)
            if (suivi (n.nom))
            {
                valeur += n.c;
                return true;
            }

        if (! suivi ("#"))
            return false;
        const bool hexa = suivi ("x");
        std::uint32_t point = 0;
        int chiffres = 0;
        while (! fini() && texte[pos] != ';')
        {
            const char c = texte[pos++];
            const int v = hexa ? korvane::texte::chiffreHexa (c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (v < 0)
                return false;
            if (++chiffres > 8)
                return false;
            point = point * (hexa ? 16u : 10u) + (std::uint32_t) v;
        }
        if (chiffres == 0 || ! suivi (";") || ! pointXmlPermis (point))
            return false;
        korvane::texte::ajouterUtf8 (valeur, point);
        return true;
    }

    std::string_view texte;
    std::size_t pos = 0;
};

const std::string* chercher (const std::vector<Attribut>& attributs, std::string_view nom)
{
    for (const auto& a : attributs)
        if (a.nom == nom)
            return &a.valeur;
    return nullptr;
}
} // namespace

std::optional<Lecture> lire (const void* donnees, std::size_t taille, const char* const* ids, std::size_t nombreIds)
{
    if (donnees == nullptr || taille <= 8)
        return std::nullopt;

    const auto* octets = static_cast<const unsigned char*> (donnees);
    const auto entier = [octets] (std::size_t i)
    {
        return (std::uint32_t) octets[i] | (std::uint32_t) octets[i + 1] << 8
             | (std::uint32_t) octets[i + 2] << 16 | (std::uint32_t) octets[i + 3] << 24;
    };
    if (entier (0) != magie)
        return std::nullopt;
    const auto longueur = (std::int32_t) entier (4);
    if (longueur <= 0)
        return std::nullopt;

    // A length beyond the data reads what is there; the text ends at its first zero
    // byte, looked for no further than the longest text accepted.
    const auto* debut = reinterpret_cast<const char*> (octets + 8);
    auto utiles = std::min (taille - 8, (std::size_t) longueur);
    if (const auto* zero = static_cast<const char*> (std::memchr (debut, 0, std::min (utiles, tailleMaxTexte + 1))))
        utiles = (std::size_t) (zero - debut);
    if (utiles > tailleMaxTexte)
        return std::nullopt;
    const std::string_view texte (debut, utiles);
    if (! texteValide (texte))
        return std::nullopt;

    Lecteur l (texte);
    l.espaces();
    if (l.regarde ("<?") && ! l.declaration())
        return std::nullopt;
    l.espaces();

    std::vector<Attribut> attributs;
    bool vide = false;
    if (! l.ouverture ("MIRAVEL", attributs, vide))
        return std::nullopt;

    Lecture lecture (nombreIds);
    if (! vide)
    {
        for (;;)
        {
            l.espaces();
            if (l.regarde ("</"))
                break;
            if (! l.ouverture ("PARAM", attributs, vide))
                return std::nullopt;
            if (! vide)
            {
                l.espaces();
                if (! l.fermeture ("PARAM"))
                    return std::nullopt;
            }

            const auto* id = chercher (attributs, "id");
            const auto* valeur = chercher (attributs, "value");
            std::optional<double> v;
            if (valeur != nullptr && ! valeur->empty())
            {
                v = nombre (*valeur);
                if (! v)
                    return std::nullopt;
            }
            if (id == nullptr)
                continue;
            for (std::size_t i = 0; i < nombreIds; ++i)
                if (*id == ids[i])
                    lecture[i] = v;
        }
        if (! l.fermeture ("MIRAVEL"))
            return std::nullopt;
    }

    l.espaces();
    if (! l.fini())
        return std::nullopt;
    return lecture;
}
} // namespace korvane::etat
