#pragma once

#include "dsp/Constantes.h"

#include <cstdint>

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
    void avancer (Phaseurs& p) noexcept
    {
        const double deriveAvant = phaseDerive;
        avancerPhases (1.0);
        tourner (p.wowC, p.wowS, rotWow);
        tourner (p.flGC, p.flGS, rotFlutterG);
        tourner (p.flDC, p.flDS, rotFlutterD);
        tourner (p.derC, p.derS, rotDerive);
        if (phaseDerive < deriveAvant)
        {
            // The drift phase lost 1: cos(π(p − 1)) = −cos(πp).
            p.derC = -p.derC;
            p.derS = -p.derS;
        }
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
        const auto avancerUne = [pas] (double& phase, double inc)
        {
            phase += pas * inc;
            if (phase >= deuxPi)
                phase -= deuxPi;
        };
        avancerUne (phaseWow, incWow);
        avancerUne (phaseFlutterG, incFlutterG);
        avancerUne (phaseFlutterD, incFlutterD);
        phaseDerive += pas * incDerive;
        if (phaseDerive >= 1.0)
        {
            phaseDerive -= 1.0;
            tirerDerive();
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

    // A rotating phasor (cos, sin) advanced by one step of `rot`.
    static void tourner (double& c, double& s, const double rot[2]) noexcept
    {
        const double c2 = c * rot[0] - s * rot[1];
        s = s * rot[0] + c * rot[1];
        c = c2;
    }

    double frequence = 48000.0;
    double phaseWow = 0.0, phaseFlutterG = 0.0, phaseFlutterD = 0.0;
    double incWow = 0.0, incFlutterG = 0.0, incFlutterD = 0.0;
    double phaseDerive = 0.0, incDerive = 0.0;   // in turns of π: 0…1
    // Rotation by one increment of each oscillator (cosine, sine).
    double rotWow[2] = { 1.0, 0.0 }, rotFlutterG[2] = { 1.0, 0.0 }, rotFlutterD[2] = { 1.0, 0.0 }, rotDerive[2] = { 1.0, 0.0 };
    struct Derive { double ancienne = 0.0, nouvelle = 0.0; };
    Derive derive[2];
    uint32_t graine = 0x9E3779B9u;
};
} // namespace korvane
