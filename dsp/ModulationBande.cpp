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
    incWow = deuxPi * 0.55 / frequence;
    incFlutterG = deuxPi * 6.1 / frequence;
    incFlutterD = deuxPi * 7.3 / frequence;
    incDerive = 1.0 / (0.7 * frequence);
    for (auto [rot, angle] : { std::pair<double*, double> { rotWow, incWow }, { rotFlutterG, incFlutterG },
                               { rotFlutterD, incFlutterD }, { rotDerive, pi * incDerive } })
    {
        rot[0] = std::cos (angle);
        rot[1] = std::sin (angle);
    }
    reinitialiser();
}

void ModulationBande::reinitialiser() noexcept
{
    phaseWow = phaseFlutterG = phaseFlutterD = phaseDerive = 0.0;
    derive[0] = derive[1] = Derive {};
    graine = 0x9E3779B9u;
}

ModulationBande::Phaseurs ModulationBande::debutBloc() const noexcept
{
    return { cosinus (phaseWow),      sinus (phaseWow),      cosinus (phaseFlutterG), sinus (phaseFlutterG),
             cosinus (phaseFlutterD), sinus (phaseFlutterD), cosinus (pi * phaseDerive), sinus (pi * phaseDerive) };
}
} // namespace korvane
