#include "dsp/ModulationBande.h"

#include "dsp/Constantes.h"

#include <cmath>
#include <utility>

namespace korvane
{
namespace
{
// sin(x) for x in [−π, 3π), to about 1e−13: needed four times per block, and
// cheaper than the library's sine, which also differs slightly between builds.
double sinus (double x) noexcept
{
    if (x >= pi)
        x -= deuxPi;
    if (x > 0.5 * pi)
        x = pi - x;
    else if (x < -0.5 * pi)
        x = -pi - x;
    const double x2 = x * x;
    // Taylor series up to x^17: the remainder on [−π/2, π/2] is below 1e−13.
    double p = 1.0 / 355687428096000.0;
    p = p * x2 - 1.0 / 1307674368000.0;
    p = p * x2 + 1.0 / 6227020800.0;
    p = p * x2 - 1.0 / 39916800.0;
    p = p * x2 + 1.0 / 362880.0;
    p = p * x2 - 1.0 / 5040.0;
    p = p * x2 + 1.0 / 120.0;
    p = p * x2 - 1.0 / 6.0;
    p = p * x2 + 1.0;
    return x * p;
}

double cosinus (double x) noexcept { return sinus (x + 0.5 * pi); }
} // namespace

void ModulationBande::preparer (double f) noexcept
{
    frequence = f;
    // Wow 0.55 Hz, flutter 6.1 Hz left and 7.3 Hz right, drift a turn of π every 0.7 s.
    inc = V4 { deuxPi * 0.55 / frequence, deuxPi * 6.1 / frequence, deuxPi * 7.3 / frequence, 1.0 / (0.7 * frequence) };
    const double angles[4] = { inc[0], inc[1], inc[2], pi * inc[3] };
    for (int k = 0; k < 4; ++k)
    {
        const double c = std::cos (angles[k]), s = std::sin (angles[k]);
        rotCos[k / 2][2 * (k % 2)] = rotCos[k / 2][2 * (k % 2) + 1] = c;
        rotSin[k / 2][2 * (k % 2)] = -s;
        rotSin[k / 2][2 * (k % 2) + 1] = s;
    }
    reinitialiser();
}

void ModulationBande::reinitialiser() noexcept
{
    for (double& phase : phases)
        phase = 0.0;
    derive[0] = derive[1] = Derive {};
    graine = 0x9E3779B9u;
}

ModulationBande::Phaseurs ModulationBande::debutBloc() const noexcept
{
    return { cosinus (phases[0]), sinus (phases[0]), cosinus (phases[1]),      sinus (phases[1]),
             cosinus (phases[2]), sinus (phases[2]), cosinus (pi * phases[3]), sinus (pi * phases[3]) };
}
} // namespace korvane
