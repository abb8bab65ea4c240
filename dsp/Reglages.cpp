#include "dsp/Reglages.h"

#include <algorithm>
#include <cmath>

namespace
{
double tempoValide (double t)
{
    return std::isfinite (t) ? std::clamp (t, 20.0, 999.0) : 120.0;
}
} // namespace

double Reglages::tempsRetard() const
{
    double secondes;

    if (sync)
    {
        const int n = std::clamp (note, 0, 5);
        const int r = std::clamp (rythme, 0, 2);
        secondes = korvane::facteurParRythme[r] * korvane::tempsParNote[n] * 60.0 / tempoValide (tempo);
    }
    else
    {
        const double ms = std::isfinite (temps) ? std::clamp ((double) temps, 3.0, 2000.0) : 300.0;
        secondes = ms / 1000.0;
    }

    return std::clamp (secondes, 0.003, 6.0);
}

double tempoUtilise (double tempo) noexcept
{
    return tempoValide (tempo);
}

void noteLaPlusProche (double ms, double tempo, int& note, int& rythme)
{
    const double t = tempoValide (tempo);
    note = 3;
    rythme = 0;
    // NaN stays NaN here, so no candidate ever wins and 1/4 straight remains.
    const double a = ms < 0.001 ? 0.001 : ms;

    // Straight wins ties: dotted and triplet carry a tiny penalty.
    constexpr double penalite[3] = { 0.0, 1e-9, 1e-9 };
    double meilleur = 1e300;

    for (int i = 0; i < 6; ++i)
    {
        const double longueur = korvane::tempsParNote[i] * 1000.0 * 60.0 / t;

        for (int r = 0; r < 3; ++r)
        {
            const double distance = std::abs (std::log (a / (longueur * korvane::facteurParRythme[r]))) + penalite[r];

            if (distance < meilleur)
            {
                meilleur = distance;
                note = i;
                rythme = r;
            }
        }
    }
}
