#pragma once

#include <algorithm>
#include <cmath>

namespace korvane
{
// Ducking: pulls the echoes down while the dry input is loud. A peak follower
// (1 ms attack, 50 ms release) drives a reduction of up to 24 dB × depth, from
// none at −54 dBFS to all of it at −36 dBFS and above, which rises in 15 ms and
// falls back in 100 ms. Latency: 0. Inline: it runs once per sample in the loop.
class Ducking
{
public:
    void preparer (double frequence) noexcept;
    void reinitialiser() noexcept { enveloppe = reduction = 0.0; }

    // The detector runs while there is depth or a reduction still to release.
    bool actif (double profondeur) const noexcept { return profondeur > 0.0 || reduction > 0.0; }
    // Nothing left in the detector at all.
    bool auRepos() const noexcept { return reduction == 0.0 && enveloppe == 0.0; }

    // Current reduction in dB (0…24).
    double reductionDb() const noexcept { return reduction; }

    // The echoes' gain steps from one sample to the next within a block.
    void debutBloc() noexcept { reductionPrecedente = 0.0; gainPrecedent = 1.0; }

    // One sample of input magnitude at depth 0…1: the echoes' gain, 10^(−reduction ÷ 20).
    double traiter (double niveau, double profondeur) noexcept
    {
        if (! actif (profondeur))
        {
            enveloppe = 0.0;
            return 1.0;
        }
        suivre (niveau, profondeur);
        double gain = 1.0;
        if (reduction > 0.0)
        {
            // Exact at the first reduced sample of the block, then by the step since
            // the last sample, e^δ with |δ| < 0.004 (series to δ^5).
            constexpr double k = -2.302585092994046 / 20.0;
            if (reductionPrecedente > 0.0)
            {
                const double dx = (reduction - reductionPrecedente) * k;
                gainPrecedent *= 1.0 + dx * (1.0 + dx * (0.5 + dx * (1.0 / 6.0 + dx * (1.0 / 24.0 + dx * (1.0 / 120.0)))));
            }
            else
                gainPrecedent = std::exp (reduction * k);
            gain = gainPrecedent;
        }
        reductionPrecedente = reduction;
        return gain;
    }

    // One sample of silence when the echoes' gain is not needed.
    void traiterSilence (double profondeur) noexcept
    {
        if (actif (profondeur))
            suivre (0.0, profondeur);
        else
            enveloppe = 0.0;
    }

private:
    void suivre (double niveau, double profondeur) noexcept
    {
        enveloppe += (niveau - enveloppe) * (niveau > enveloppe ? coefAttaque : coefRelachement);
        if (std::abs (enveloppe) < 1e-30)
            enveloppe = 0.0;
        // The level only matters between −54 and −36 dBFS: skip the logarithm outside.
        double m;
        if (enveloppe >= 0.0159)
            m = 1.0;
        else if (enveloppe <= 0.00199)
            m = 0.0;
        else
            m = std::clamp ((20.0 * std::log10 (enveloppe + 1e-15) + 54.0) / 18.0, 0.0, 1.0);
        const double visee = profondeur * 24.0 * m;
        reduction += (visee - reduction) * (visee > reduction ? coefMontee : coefDescente);
        if (reduction < 1e-7)
            reduction = 0.0;
    }

    double enveloppe = 0.0, reduction = 0.0;
    double coefAttaque = 1.0, coefRelachement = 1.0, coefMontee = 1.0, coefDescente = 1.0;
    double reductionPrecedente = 0.0, gainPrecedent = 1.0;
};
} // namespace korvane
