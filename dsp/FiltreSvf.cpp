#include "dsp/FiltreSvf.h"

#include "dsp/Constantes.h"

#include <algorithm>
#include <limits>

namespace
{
using korvane::pi;

double coefTangente (double fc, double fs) noexcept
{
    return std::tan (pi * std::clamp (fc, 1.0, 0.45 * fs) / fs);
}
} // namespace

CoefficientsSvf coefficientsSvf (double g) noexcept
{
    CoefficientsSvf c;
    c.g = g;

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

    if (frequenceCoupure >= 20000.0)
        return std::numeric_limits<double>::infinity();

    const double a = std::clamp ((std::log2 (frequenceCoupure) - std::log2 (lim)) / (std::log2 (20000.0) - std::log2 (lim)),
                                 0.0, 1.0);
    return std::tan (pi * lim / frequence) / ((1.0 - a) * (1.0 - a));
}

double reponseFiltres (double f, double coupeBas, double coupeHaut, double frequence) noexcept
{
    const double x = std::tan (pi * std::min (f, 0.4999 * frequence) / frequence);
    const double gB = coefTangente (coupeBas, frequence);
    const double gH = coefCoupeHaut (coupeHaut, frequence);

    const double r = std::isfinite (gH) ? x / gH : 0.0;
    const double passeBasMag = 1.0 / std::sqrt (1.0 + r * r * r * r);
    const double s = x / gB;
    const double passeHautMag = s * s / std::sqrt (1.0 + s * s * s * s);
    return passeBasMag * passeHautMag;
}
