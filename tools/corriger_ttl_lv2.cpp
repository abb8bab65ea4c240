// Build step for the LV2 bundle: mends the Turtle files Debian's JUCE 7.0.5 writes.
//
// - dsp.ttl: the scale points of discrete parameters come as normalised values
//   (0, 0.2, … 1) although their port range is in plain units (0 … 5): hosts would
//   label the wrong choices. Each is rewritten into the parameter's own range.
// - dsp.ttl: the maintainer's empty e-mail comes out as "foaf:mbox <>", which
//   readers resolve to the bundle's own file URL: the empty line goes.
// - manifest.ttl: hosts (jalv, Ardour) decide whether the editor window may be
//   stretched from the UI's features in the manifest; ui.ttl's own declaration is
//   not read there. The UI is declared there with ui:noUserResize.
//
// Running it again on a mended bundle changes nothing. Anything that is not the
// shape written by the framework is refused, naming the file, the line and what
// was unexpected, and nothing is written: a new framework must be looked at, not
// mended blindly.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Fichier
{
    std::string chemin;
    std::vector<std::string> lignes;
    bool modifie = false;
};

struct Refus
{
    std::string message;
    explicit operator bool() const { return ! message.empty(); }
};

Refus refuser (const Fichier& f, size_t ligne, const std::string& quoi)
{
    return { f.chemin + ":" + std::to_string (ligne + 1) + ": " + quoi };
}

std::string sansBlancs (const std::string& s)
{
    const auto debut = s.find_first_not_of (" \t\r");
    if (debut == std::string::npos)
        return {};
    const auto fin = s.find_last_not_of (" \t\r");
    return s.substr (debut, fin - debut + 1);
}

bool commencePar (const std::string& s, const std::string& debut) { return s.rfind (debut, 0) == 0; }

// A subject starts at column 0; its statements are indented.
bool estSujet (const std::string& ligne)
{
    return ! ligne.empty() && ligne[0] != '\t' && ligne[0] != ' ' && ligne[0] != '@' && ligne[0] != '#'
        && ! sansBlancs (ligne).empty();
}

bool lire (Fichier& f)
{
    std::ifstream entree (f.chemin);
    if (! entree)
        return false;
    std::string ligne;
    while (std::getline (entree, ligne))
        f.lignes.push_back (ligne);
    return true;
}

bool ecrire (const Fichier& f)
{
    if (! f.modifie)
        return true;
    const auto provisoire = f.chemin + ".tmp";
    {
        std::ofstream sortie (provisoire, std::ios::trunc);
        for (const auto& l : f.lignes)
            sortie << l << '\n';
        if (! sortie.flush())
            return false;
    }
    return std::rename (provisoire.c_str(), f.chemin.c_str()) == 0;
}

// "<cle> <nombre> ;" or, ending its subject, "<cle> <nombre> ." (the statement's
// own line, blanks around); false when the line is anything else.
bool lireStatement (const std::string& ligne, const std::string& cle, double& valeur)
{
    const auto t = sansBlancs (ligne);
    if (! commencePar (t, cle + " "))
        return false;
    std::istringstream flux (t.substr (cle.size() + 1));
    if (! (flux >> valeur) || ! std::isfinite (valeur))
        return false;
    std::string reste;
    std::getline (flux, reste);
    reste = sansBlancs (reste);
    return reste == ";" || reste == ".";
}

bool contient (const std::string& s, const std::string& motif) { return s.find (motif) != std::string::npos; }

bool declarePrefixe (const Fichier& f, const std::string& prefixe, const std::string& iri)
{
    for (const auto& l : f.lignes)
        if (commencePar (l, "@prefix " + prefixe + ":") && contient (l, "<" + iri + ">"))
            return true;
    return false;
}

struct Bilan
{
    int pointsMisEnUnites = 0, pointsDejaEnUnites = 0;
    bool mboxRetire = false, fixeDeclare = false;
};

// One parameter's scale points, lines [debut, fin) of dsp.ttl.
Refus corrigerPoints (Fichier& f, size_t debut, size_t fin, Bilan& bilan)
{
    const std::string nom = sansBlancs (f.lignes[debut]);
    bool parametre = false, echelle = false;
    bool aMini = false, aMaxi = false;
    double mini = 0.0, maxi = 0.0;
    std::vector<size_t> lignesValeurs;
    std::vector<double> valeurs;
    int etiquettesDePoints = 0;

    for (size_t i = debut + 1; i < fin; ++i)
    {
        const auto t = sansBlancs (f.lignes[i]);
        if (t == "a lv2:Parameter ;")
            parametre = true;
        else if (commencePar (t, "lv2:minimum"))
        {
            if (! lireStatement (t, "lv2:minimum", mini))
                return refuser (f, i, "unreadable minimum of " + nom + ": '" + t + "'");
            aMini = true;
        }
        else if (commencePar (t, "lv2:maximum"))
        {
            if (! lireStatement (t, "lv2:maximum", maxi))
                return refuser (f, i, "unreadable maximum of " + nom + ": '" + t + "'");
            aMaxi = true;
        }
        else if (commencePar (t, "lv2:scalePoint"))
        {
            if (echelle || t != "lv2:scalePoint [")
                return refuser (f, i, "unexpected scale point list of " + nom + ": '" + t + "'");
            echelle = true;
        }
        else if (commencePar (t, "rdf:value"))
        {
            double v;
            if (! echelle || ! lireStatement (t, "rdf:value", v))
                return refuser (f, i, "unexpected value of " + nom + ": '" + t + "'");
            lignesValeurs.push_back (i);
            valeurs.push_back (v);
        }
        else if (echelle && commencePar (t, "rdfs:label"))
            ++etiquettesDePoints;
    }

    if (! echelle)
        return {};
    if (! parametre || ! aMini || ! aMaxi)
        return refuser (f, debut, "scale points on " + nom + ", which is not a parameter with a minimum and a maximum");
    const auto n = valeurs.size();
    if (n < 2 || (size_t) etiquettesDePoints != n)
        return refuser (f, debut, "the scale points of " + nom + " do not each have one label and one value");
    // Choices and switches: one point per whole step of the range.
    if (std::abs ((maxi - mini) - (double) (n - 1)) > 1e-9)
        return refuser (f, debut, nom + " has " + std::to_string (n) + " scale points over the range "
                                      + std::to_string (mini) + " ... " + std::to_string (maxi) + ", not one per step");

    // The framework prints floats to six significant digits.
    bool normalises = true, enUnites = true;
    for (size_t k = 0; k < n; ++k)
    {
        const double plain = mini + (double) k;
        normalises = normalises && std::abs (valeurs[k] - (double) k / (double) (n - 1)) <= 1e-6;
        enUnites = enUnites && std::abs (valeurs[k] - plain) <= 1e-6 * std::max (1.0, std::abs (plain));
    }

    if (enUnites)
    {
        bilan.pointsDejaEnUnites += (int) n;
        return {};
    }
    if (! normalises)
        return refuser (f, lignesValeurs.front(), "the scale points of " + nom
                                                   + " are neither normalised nor in the parameter's units");

    for (size_t k = 0; k < n; ++k)
    {
        auto& ligne = f.lignes[lignesValeurs[k]];
        char texte[64];
        std::snprintf (texte, sizeof (texte), "%.10g", mini + (double) k);
        ligne = ligne.substr (0, ligne.find ("rdf:value")) + "rdf:value " + texte + " ;";
    }
    bilan.pointsMisEnUnites += (int) n;
    f.modifie = true;
    return {};
}

Refus corrigerDsp (Fichier& f, Bilan& bilan)
{
    if (! declarePrefixe (f, "lv2", "http://lv2plug.in/ns/lv2core#") || ! declarePrefixe (f, "rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"))
        return refuser (f, 0, "not the plug-in description expected (no lv2: and rdf: prefixes)");

    int plugins = 0;
    size_t debut = f.lignes.size();
    for (size_t i = 0; i <= f.lignes.size(); ++i)
    {
        if (i < f.lignes.size() && ! estSujet (f.lignes[i]))
            continue;
        if (debut < f.lignes.size())
        {
            if (commencePar (f.lignes[debut], "plug:"))
            {
                if (auto r = corrigerPoints (f, debut, i, bilan))
                    return r;
            }
            else
                for (size_t j = debut; j < i; ++j)
                    if (contient (f.lignes[j], "rdf:value") || contient (f.lignes[j], "lv2:scalePoint"))
                        return refuser (f, j, "scale points outside any parameter");
        }
        debut = i;
    }

    for (size_t i = 0; i < f.lignes.size(); ++i)
    {
        const auto t = sansBlancs (f.lignes[i]);
        if (t == "a lv2:Plugin ;")
            ++plugins;
        if (contient (t, "rdf:value") && ! commencePar (t, "rdf:value"))
            return refuser (f, i, "unexpected value statement: '" + t + "'");
    }
    if (plugins != 1)
        return refuser (f, 0, "expected one plug-in, found " + std::to_string (plugins));

    for (size_t i = 0; i < f.lignes.size(); ++i)
    {
        const auto t = sansBlancs (f.lignes[i]);
        if (! contient (t, "foaf:mbox"))
            continue;
        if (t == "foaf:mbox <> ;")
        {
            f.lignes.erase (f.lignes.begin() + (long) i);
            bilan.mboxRetire = true;
            f.modifie = true;
            break;
        }
        if (! commencePar (t, "foaf:mbox <mailto:") || t.back() != ';')
            return refuser (f, i, "unexpected e-mail statement: '" + t + "'");
    }
    return {};
}

// The editor must still say it is not resizable, or the manifest would contradict it.
Refus verifierUi (const Fichier& f)
{
    for (size_t i = 0; i < f.lignes.size(); ++i)
    {
        if (sansBlancs (f.lignes[i]) != "lv2:optionalFeature")
            continue;
        bool fixe = false;
        for (size_t j = i + 1; j < f.lignes.size(); ++j)
        {
            const auto t = sansBlancs (f.lignes[j]);
            if (commencePar (t, "ui:resize"))
                return refuser (f, j, "the editor declares itself resizable (ui:resize)");
            fixe = fixe || commencePar (t, "ui:noUserResize");
            if (t.empty() || t.back() == ';' || t.back() == '.')
                break;
        }
        if (fixe)
            return {};
        return refuser (f, i, "the editor's optional features do not include ui:noUserResize");
    }
    return refuser (f, 0, "no optional features for the editor");
}

Refus corrigerManifeste (Fichier& f, Bilan& bilan)
{
    if (! declarePrefixe (f, "lv2", "http://lv2plug.in/ns/lv2core#") || ! declarePrefixe (f, "ui", "http://lv2plug.in/ns/extensions/ui#"))
        return refuser (f, 0, "not the manifest expected (no lv2: and ui: prefixes)");

    const std::string declaration = "lv2:optionalFeature ui:noUserResize ;";
    size_t typeUi = f.lignes.size();
    for (size_t i = 0; i < f.lignes.size(); ++i)
    {
        const auto t = sansBlancs (f.lignes[i]);
        if (commencePar (t, "a ui:"))
        {
            if (t != "a ui:X11UI ;")
                return refuser (f, i, "unexpected editor type: '" + t + "'");
            if (typeUi != f.lignes.size())
                return refuser (f, i, "a second editor");
            typeUi = i;
        }
        else if (contient (t, "optionalFeature") && t != declaration)
            return refuser (f, i, "unexpected feature statement: '" + t + "'");
    }
    if (typeUi == f.lignes.size())
        return refuser (f, 0, "no X11 editor declared");

    // The editor's statements run from its type to the line that ends its subject.
    for (size_t i = typeUi + 1; i < f.lignes.size(); ++i)
    {
        const auto t = sansBlancs (f.lignes[i]);
        if (t == declaration)
            return {};
        if (t.empty() || t.back() == '.')
            break;
    }
    for (size_t i = 0; i < f.lignes.size(); ++i)
        if (i != typeUi && sansBlancs (f.lignes[i]) == declaration)
            return refuser (f, i, "ui:noUserResize declared outside the editor");

    f.lignes.insert (f.lignes.begin() + (long) typeUi + 1, "\t" + declaration);
    f.modifie = true;
    bilan.fixeDeclare = true;
    return {};
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: corriger_ttl_lv2 BUNDLE.lv2\n";
        return 2;
    }

    const std::string bundle = argv[1];
    Fichier dsp { bundle + "/dsp.ttl" }, manifeste { bundle + "/manifest.ttl" }, ui { bundle + "/ui.ttl" };
    for (auto* f : { &dsp, &manifeste, &ui })
        if (! lire (*f))
        {
            std::cerr << "corriger_ttl_lv2: cannot read " << f->chemin << "\n";
            return 1;
        }

    Bilan bilan;
    Refus refus = corrigerDsp (dsp, bilan);
    if (! refus)
        refus = verifierUi (ui);
    if (! refus)
        refus = corrigerManifeste (manifeste, bilan);
    if (refus)
    {
        std::cerr << "corriger_ttl_lv2: refused, nothing written: " << refus.message << "\n";
        return 1;
    }

    for (const auto* f : { &dsp, &manifeste })
        if (! ecrire (*f))
        {
            std::cerr << "corriger_ttl_lv2: cannot write " << f->chemin << "\n";
            return 1;
        }

    std::cout << "corriger_ttl_lv2: " << bilan.pointsMisEnUnites << " scale points put in plain units ("
              << bilan.pointsDejaEnUnites << " already were); "
              << (bilan.mboxRetire ? "empty foaf:mbox removed; " : "")
              << "editor " << (bilan.fixeDeclare ? "declared" : "already declared") << " not resizable in the manifest\n";
    return 0;
}
