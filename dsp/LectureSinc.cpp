#include "dsp/LectureSinc.h"

#include "dsp/Constantes.h"
#include "dsp/DemiBande.h"
#include "dsp/Surechantillonneur.h"

#include <cmath>
#include <cstring>

void remplirTableSinc (tableSinc& table) noexcept
{
    using korvane::pi;
    const double i0 = besselI0 (7.0);

    for (int r = 0; r <= 256; ++r)
    {
        double somme = 0.0;

        for (int j = 0; j < 16; ++j)
        {
            const double c = j - 8 + r / 256.0;
            const double s = std::abs (c) < 1e-12 ? 1.0 : std::sin (pi * c) / (pi * c);
            const double q = c / 8.0;
            const double w = std::abs (q) < 1.0 ? besselI0 (7.0 * std::sqrt (1.0 - q * q)) / i0 : 0.0;
            table[(size_t) r][(size_t) j] = w * s;
            somme += w * s;
        }

        for (auto& e : table[(size_t) r])
            e /= somme;
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
namespace
{
// The same body compiled for x86-64-v3, taken on the build the chain runs on
// (one rule for every build choice: see jeuInstructions).
__attribute__ ((target ("arch=x86-64-v3"))) double lireLigneV3 (const float* ligne, int masque, int positionEcriture,
                                                                const tableSinc& table, double retard) noexcept
{
    return korvane::lireLigneEnLigne (ligne, masque, positionEcriture, table, retard);
}
} // namespace
#endif

double lireLigne (const float* ligne, int masque, int positionEcriture, const tableSinc& table, double retard) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    if (korvane::jeuInstructions() != korvane::JeuInstructions::simple)
        return lireLigneV3 (ligne, masque, positionEcriture, table, retard);
#endif
    return korvane::lireLigneEnLigne (ligne, masque, positionEcriture, table, retard);
}
