#include "dsp/Ducking.h"

namespace korvane
{
namespace
{
// One-pole coefficient for a time constant of t seconds.
double coefTemps (double t, double f) noexcept { return 1.0 - std::exp (-1.0 / (t * f)); }
} // namespace

void Ducking::preparer (double f) noexcept
{
    coefAttaque = coefTemps (0.001, f);
    coefRelachement = coefTemps (0.05, f);
    coefMontee = coefTemps (0.015, f);
    coefDescente = coefTemps (0.1, f);
    reinitialiser();
}
} // namespace korvane
