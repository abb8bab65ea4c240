/*
 * Turns the detector's and the reduction's time constants into per-sample coefficients, then
 * clears both states.
 */
#include "dsp/Ducking.h"

#include "dsp/Constantes.h"

namespace korvane
{
void Ducking::preparer (double f) noexcept
{
    coefAttaque = coefTemps (0.001, f);
    coefRelachement = coefTemps (0.05, f);
    coefMontee = coefTemps (0.015, f);
    coefDescente = coefTemps (0.1, f);
    reinitialiser();
}
} // namespace korvane
