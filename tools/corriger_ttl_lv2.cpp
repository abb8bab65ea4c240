// Build step for the LV2 bundle. Debian's JUCE 7.0.5 writes the scale points of
// discrete parameters as normalised values (0, 0.2, … 1) although their port
// range is in plain units (0 … 5): hosts would label the wrong choices. This
// rewrites each scale point value into the parameter's own range.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
bool lireNombreApres (const std::string& ligne, const std::string& cle, double& valeur)
{
    const auto p = ligne.find (cle);
    if (p == std::string::npos)
        return false;
    std::istringstream flux (ligne.substr (p + cle.size()));
    return static_cast<bool> (flux >> valeur);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: corriger_ttl_lv2 dsp.ttl\n";
        return 2;
    }

    std::ifstream entree (argv[1]);
    if (! entree)
    {
        std::cerr << "corriger_ttl_lv2: cannot read " << argv[1] << "\n";
        return 1;
    }

    std::ostringstream sortie;
    std::string ligne;
    double mini = 0.0, maxi = 1.0;
    int corriges = 0;

    while (std::getline (entree, ligne))
    {
        if (ligne.rfind ("plug:", 0) == 0)
        {
            mini = 0.0;
            maxi = 1.0;
        }
        lireNombreApres (ligne, "lv2:minimum ", mini);
        lireNombreApres (ligne, "lv2:maximum ", maxi);

        double v;
        const auto p = ligne.find ("rdf:value ");
        if (p != std::string::npos && ligne.find (';', p) != std::string::npos && lireNombreApres (ligne, "rdf:value ", v))
        {
            char texte[64];
            std::snprintf (texte, sizeof (texte), "%.10g", mini + v * (maxi - mini));
            ligne = ligne.substr (0, p) + "rdf:value " + texte + " ;";
            ++corriges;
        }
        sortie << ligne << '\n';
    }
    entree.close();

    std::ofstream ecriture (argv[1], std::ios::trunc);
    ecriture << sortie.str();
    if (! ecriture)
    {
        std::cerr << "corriger_ttl_lv2: cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "corriger_ttl_lv2: " << corriges << " scale points in plain units\n";
    return 0;
}
