#pragma once

#include "dsp/Constantes.h"

#include <cstdint>
#include <cstring>

namespace korvane
{
// Tape wow and flutter for the two delay lines: a 0.55 Hz wow (sine on the left,
// cosine on the right), flutter at 6.1 Hz left and 7.3 Hz right, and a random
// drift that glides to a new target per line every 0.7 s. The result is a read
// offset in samples per line; the echo period bounds its depth. Latency: 0.
class ModulationBande
{
public:
    // The oscillators within one block: (cos, sin) pairs rotated sample by
    // sample from exact values at the block's start. A plain value, so that
    // the loop keeps it in registers.
    struct Phaseurs
    {
        double wowC, wowS, flGC, flGS, flDC, flDS, derC, derS;
    };

    void preparer (double frequence) noexcept;
    // Phases to 0, drift targets to 0, the random sequence from its start.
    void reinitialiser() noexcept;

    // Exact oscillator values at the current phases.
    Phaseurs debutBloc() const noexcept;

    // One sample on: phases, rotations and, every 0.7 s, the next drift targets.
    // The four phases and the four phasors move as vectors (the loop runs this
    // every sample); lane by lane, the arithmetic of one oscillator at a time.
    void avancer (Phaseurs& p) noexcept
    {
        static_assert (sizeof (Phaseurs) == 2 * sizeof (V4));
        V4 ph, a, b;
        std::memcpy (&ph, phases, sizeof (ph));
        ph += inc;
        const V4L tour = ph >= modulo;
        ph = tour ? ph - modulo : ph;
        std::memcpy (phases, &ph, sizeof (ph));

        // (c, s) → (c·cos θ − s·sin θ, s·cos θ + c·sin θ), two phasors a vector.
        std::memcpy (&a, &p.wowC, sizeof (a));
        std::memcpy (&b, &p.flDC, sizeof (b));
        a = a * rotCos[0] + V4 { a[1], a[0], a[3], a[2] } * rotSin[0];
        b = b * rotCos[1] + V4 { b[1], b[0], b[3], b[2] } * rotSin[1];
        if (tour[3] != 0)
        {
            // The drift phase lost 1: cos(π(p − 1)) = −cos(πp).
            tirerDerive();
            b = b * V4 { 1.0, 1.0, -1.0, -1.0 };
        }
        std::memcpy (&p.wowC, &a, sizeof (a));
        std::memcpy (&p.flDC, &b, sizeof (b));
    }
    // n samples on at once, for a block the loop skips (n ≤ 1024, so each
    // phase wraps at most once).
    void avancerBloc (int n) noexcept { avancerPhases ((double) n); }

    // Read offsets in samples for `modulation` (0…1) with an echo period of
    // `periode` samples: 1 ms of depth at full modulation, at most an eighth
    // of the period so that short echoes never read ahead of their writes.
    void decalages (const Phaseurs& p, double modulation, double periode, double& mG, double& mD) const noexcept
    {
        double m = modulation * frequence / 1000.0;
        if (m > periode * 0.125)
            m = periode * 0.125;
        const double f = 0.5 - 0.5 * p.derC;
        const double driftG = derive[0].ancienne + (derive[0].nouvelle - derive[0].ancienne) * f;
        const double driftD = derive[1].ancienne + (derive[1].nouvelle - derive[1].ancienne) * f;
        mG = m * (1.4 * p.wowS + 0.5 * driftG + 0.1 * p.flGS);
        mD = m * (1.4 * p.wowC + 0.5 * driftD + 0.1 * p.flDS);
    }

private:
    void avancerPhases (double pas) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            phases[k] += pas * inc[k];
            if (phases[k] >= modulo[k])
            {
                phases[k] -= modulo[k];
                if (k == 3)
                    tirerDerive();
            }
        }
    }
    // The drift's next random targets in [−1, 1), one per line.
    void tirerDerive() noexcept
    {
        for (auto& d : derive)
        {
            graine = graine * 1664525u + 1013904223u;
            d.ancienne = d.nouvelle;
            d.nouvelle = (double) (graine >> 8) * (1.0 / 8388608.0) - 1.0;
        }
    }

    typedef double V4 __attribute__ ((vector_size (32)));
    typedef long long V4L __attribute__ ((vector_size (32)));

    double frequence = 48000.0;
    // Wow, flutter left, flutter right in radians (0…2π); drift in turns of π (0…1).
    alignas (32) double phases[4] {};
    alignas (32) V4 inc {}, modulo { deuxPi, deuxPi, deuxPi, 1.0 };
    // One increment of rotation for the phasors as Phaseurs lays them out, two
    // a vector: (cos θ, cos θ, …) and (−sin θ, sin θ, …).
    alignas (32) V4 rotCos[2] { { 1.0, 1.0, 1.0, 1.0 }, { 1.0, 1.0, 1.0, 1.0 } };
    alignas (32) V4 rotSin[2] {};
    struct Derive { double ancienne = 0.0, nouvelle = 0.0; };
    Derive derive[2];
    uint32_t graine = 0x9E3779B9u;
};
} // namespace korvane
