/*
 * Designs a half-band low-pass as a Kaiser-windowed sinc, with the window's Bessel values summed
 * from their power series, and returns its taps split by index parity.
 */
#include "dsp/DemiBande.h"

#include "dsp/Constantes.h"

#include <algorithm>
#include <cmath>

double besselI0 (double x) noexcept
{
    double somme = 1.0, terme = 1.0;

    for (int k = 1; k <= 63; ++k)
    {
        const double q = x / (2.0 * k);
        terme *= q * q;
        somme += terme;
        if (terme < somme * 1e-17)
            break;
    }

    return somme;
}

FiltreDemiBande concevoirDemiBande (int longueur, double beta)
{
    using korvane::pi;
    const int c = (longueur - 1) / 2;
    std::vector<double> h ((size_t) longueur, 0.0);
    const double i0Beta = besselI0 (beta);
    double sommeCotes = 0.0;

    for (int i = 0; i < longueur; ++i)
    {
        const int n = i - c;

        if (n == 0)
            h[(size_t) i] = 0.5;
        else if (n % 2 != 0)
        {
            const double r = (double) n / c;
            h[(size_t) i] = std::sin (pi * n / 2.0) / (pi * n) * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
            sommeCotes += h[(size_t) i];
        }
    }

    // The centre stays at 0.5 and the side taps are scaled to add up to 0.5, so the gain at DC is
    // one.
    for (int i = 0; i < longueur; ++i)
        if (i != c)
            h[(size_t) i] *= 0.5 / sommeCotes;

    FiltreDemiBande f;
    f.longueur = longueur;
    // For length 7 the centre is index 3: the even half gets the four side taps, the odd half 0,
    // 0.5, 0.
    for (int i = 0; i < longueur; ++i)
        (i % 2 == 0 ? f.pairs : f.impairs).push_back (h[(size_t) i]);
    return f;
}
