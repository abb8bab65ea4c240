#include "dsp/LectureSinc.h"

#include "dsp/DemiBande.h"

#include <cmath>

void remplirTableSinc (tableSinc& table) noexcept
{
    constexpr double pi = 3.141592653589793;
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

double lireLigne (const float* ligne, int masque, int positionEcriture, const tableSinc& table, double retard) noexcept
{
    const int i = (int) retard;
    const double fr = retard - i;
    const int base = positionEcriture - i;

    if (fr == 0.0)
        return ligne[base & masque];

    const double t = fr * 256.0;
    const int r = t < 255.0 ? (int) t : 255;
    const double u = t - r;
    const double* t0 = table[(size_t) r].data();
    const double* t1 = table[(size_t) r + 1].data();
    const int debut = (base - 8) & masque;

    // Products first, then a pairwise sum: no loop-carried dependency.
    double p[16];
    if (debut + 16 <= masque + 1)
    {
        const float* x = ligne + debut;
        for (int j = 0; j < 16; ++j)
            p[j] = (t0[j] + (t1[j] - t0[j]) * u) * (double) x[j];
    }
    else
    {
        for (int j = 0; j < 16; ++j)
            p[j] = (t0[j] + (t1[j] - t0[j]) * u) * (double) ligne[(debut + j) & masque];
    }

    for (int n = 8; n > 0; n /= 2)
        for (int j = 0; j < n; ++j)
            p[j] += p[j + n];
    return p[0];
}
