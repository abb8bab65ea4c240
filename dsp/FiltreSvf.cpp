/*
 * Turns cut-off frequencies into coefficients for the filter step, one at a time or in runs given
 * as log2 Hz. The scalar route goes from hertz to g and from g to coefficients, an infinite g
 * standing for an open low-pass. The run route computes g in chunks of 64 and hands cut-offs near
 * or above the opening limit back to the scalar route. The magnitude response is worked out from
 * the same g values.
 */
#include "dsp/FiltreSvf.h"

#include "dsp/Constantes.h"
#include "dsp/Surechantillonneur.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
using korvane::pi;

double coefTangente (double fc, double fs) noexcept
{
    // Stopping at 0.45 fs (21600 Hz at 48 kHz) keeps the angle at 0.45π or less, short of the
    // tangent's pole at π/2.
    return std::tan (pi * std::clamp (fc, 1.0, 0.45 * fs) / fs);
}
} // namespace

CoefficientsSvf coefficientsSvf (double g) noexcept
{
    CoefficientsSvf c;
    c.g = g;

    // Handled apart because the formulas below would give a1 = 0 and then a2 = ∞ · 0, a NaN that
    // would stay in the filter's state.
    if (! std::isfinite (g))
    {
        // An open low-pass passes its input unchanged.
        c.a1 = 0.0;
        c.a2 = 0.0;
        c.a3 = 1.0;
        c.ouvert = true;
        return c;
    }

    c.a1 = 1.0 / (1.0 + g * (g + c.k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

double coefCoupeBas (double frequenceCoupure, double frequence) noexcept
{
    return coefTangente (frequenceCoupure, frequence);
}

double coefCoupeHaut (double frequenceCoupure, double frequence) noexcept
{
    const double c = 0.45 * frequence;
    const double lim = std::min (c, 16000.0);

    if (frequenceCoupure <= lim)
        return coefTangente (frequenceCoupure, frequence);

    // Must come before the division below, whose denominator reaches 0 at 20 kHz.
    if (frequenceCoupure >= 20000.0)
        return std::numeric_limits<double>::infinity();

    const double a = std::clamp ((std::log2 (frequenceCoupure) - std::log2 (lim)) / (std::log2 (20000.0) - std::log2 (lim)),
                                 0.0, 1.0);
    // Continuous at the limit, where a = 0. At 48 kHz the limit is 16 kHz with g = tan(π/3) ≈
    // 1.73; about 17.9 kHz is halfway in log frequency, so a = 0.5 and g ≈ 6.93.
    return std::tan (pi * lim / frequence) / ((1.0 - a) * (1.0 - a));
}

namespace
{
// tan x for 0 < x ≤ 0.45π, as sin ÷ cos from their series (to x^23 and x^24:
// the next terms are below 1e−21 there).
inline double tanSerie (double x) noexcept
{
    const double z = x * x;
    double s = -1.0 / 25852016738884976640000.0, c = 1.0 / 620448401733239439360000.0;
    const double fs[] = { 51090942171709440000.0, 121645100408832000.0, 355687428096000.0, 1307674368000.0,
                          6227020800.0, 39916800.0, 362880.0, 5040.0, 120.0, 6.0, 1.0 };
    const double fc[] = { 1124000727777607680000.0, 2432902008176640000.0, 6402373705728000.0, 20922789888000.0,
                          87178291200.0, 479001600.0, 3628800.0, 40320.0, 720.0, 24.0, 2.0, 1.0 };
    double signe = 1.0;
    for (double f : fs)
    {
        s = s * z + signe / f;
        signe = -signe;
    }
    signe = -1.0;
    for (double f : fc)
    {
        c = c * z + signe / f;
        signe = -signe;
    }
    return x * s / c;
}

inline void remplirCoefficients (double g, CoefficientsSvf& c) noexcept
{
    c.g = g;
    c.a1 = 1.0 / (1.0 + g * (g + c.k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    // Cleared explicitly: the caller's array may still hold an open low-pass from an earlier run,
    // and passeBas tests this flag before it looks at the coefficients.
    c.ouvert = false;
}

// g = tan (π·clamp (2^l, 1, haut) ÷ fs) for every value.
__attribute__ ((always_inline)) inline void tangentesCorps (const double* l, int n, double frequence, double haut, double* g) noexcept
{
    for (int i = 0; i < n; ++i)
        g[i] = tanSerie (pi * std::clamp (korvane::exp2Serie (l[i]), 1.0, haut) / frequence);
}

void tangentes (const double* l, int n, double frequence, double haut, double* g) noexcept
{
    korvane::selonJeu ([&] (auto) __attribute__ ((always_inline)) { tangentesCorps (l, n, frequence, haut, g); });
}
} // namespace

void coefficientsCoupeBasSuite (const double* l, int n, double frequence, CoefficientsSvf* sortie) noexcept
{
    double g[64];
    for (int debut = 0; debut < n; debut += 64)
    {
        const int m = std::min (64, n - debut);
        tangentes (l + debut, m, frequence, 0.45 * frequence, g);
        for (int i = 0; i < m; ++i)
            remplirCoefficients (g[i], sortie[debut + i]);
    }
}

void coefficientsCoupeHautSuite (const double* l, int n, double frequence, CoefficientsSvf* sortie) noexcept
{
    const double lim = std::min (0.45 * frequence, 16000.0);
    // The small margin sends a cut-off sitting on the limit to the scalar design whichever way its
    // logarithm was rounded; both routes agree there. Beyond it, the g already computed was
    // clamped to the limit and goes unused.
    const double seuil = std::log2 (lim) - 1e-9;
    double g[64];
    for (int debut = 0; debut < n; debut += 64)
    {
        const int m = std::min (64, n - debut);
        tangentes (l + debut, m, frequence, lim, g);
        for (int i = 0; i < m; ++i)
        {
            // Above the limit the filter opens towards 20 kHz: rare, and left to the scalar design.
            if (l[debut + i] > seuil)
                sortie[debut + i] = coefficientsSvf (coefCoupeHaut (std::exp2 (l[debut + i]), frequence));
            else
                remplirCoefficients (g[i], sortie[debut + i]);
        }
    }
}

double reponseFiltres (double f, double coupeBas, double coupeHaut, double frequence) noexcept
{
    // Trapezoidal integration maps a frequency to this tangent, so its ratio to g gives the
    // digital filter's own response. The clamp stays just below Nyquist, where the tangent
    // diverges.
    const double x = std::tan (pi * std::min (f, 0.4999 * frequence) / frequence);
    const double gB = coefTangente (coupeBas, frequence);
    const double gH = coefCoupeHaut (coupeHaut, frequence);

    const double r = std::isfinite (gH) ? x / gH : 0.0;
    // Second-order Butterworth magnitude: r = 1, at the cut-off, gives 1/√2, about −3 dB. An open
    // filter has r = 0 and gives 1.
    const double passeBasMag = 1.0 / std::sqrt (1.0 + r * r * r * r);
    const double s = x / gB;
    const double passeHautMag = s * s / std::sqrt (1.0 + s * s * s * s);
    return passeBasMag * passeHautMag;
}
