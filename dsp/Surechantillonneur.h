#pragma once

#include "dsp/DemiBande.h"

// The three half-band designs of the 8× oversampled saturator (β = 10).
struct DemiBandesSurechantillonnage
{
    FiltreDemiBande a = concevoirDemiBande (139, 10.0);
    FiltreDemiBande b = concevoirDemiBande (31, 10.0);
    FiltreDemiBande c = concevoirDemiBande (19, 10.0);
};

// 8× oversampled saturator for one echo line: three half-band stages up, the
// curve at 8×, three stages down. Latency: exactly 78 input samples, which the
// echo engine subtracts from its read delay. Allocation-free.
class Surechantillonneur
{
public:
    static constexpr int latence = 78;

    // Copies the side taps of the three designs (139, 31 and 19 taps). Not real-time.
    void preparer (const DemiBandesSurechantillonnage& filtres);

    void reinitialiser() noexcept;

    // One input sample through the chain; `gainDrive` raises the level into the
    // curve and is divided out after it.
    double traiter (double x, double drive, double gainDrive) noexcept;

    static constexpr int tapsA = 70, tapsB = 16, tapsC = 10;

private:
    static constexpr int taille = 128;

    // Mirrored ring: every value is stored twice, so the last 128 values always
    // form one contiguous run ending at fin().
    struct Anneau
    {
        alignas (64) double v[2 * taille] {};
        int indice = 0;

        void pousser (double x) noexcept
        {
            indice = (indice + 1) & (taille - 1);
            v[indice] = x;
            v[indice + taille] = x;
        }
        const double* fin() const noexcept { return v + indice + taille; }
        double ilYa (int j) const noexcept { return v[indice + taille - j]; }
    };

    Anneau r1, r2, r3, r4, r5, r6, r7, r8, r9;
    // Side taps in the order they meet the ring's contiguous run.
    alignas (64) double qa[tapsA] {};
    alignas (64) double qb[tapsB] {};
    alignas (64) double qc[tapsC] {};
};

// Saturates n values in place: saturer(u·G, drive) ÷ G, in vector lanes.
void saturerBloc (double* u, int n, double drive, double gainDrive) noexcept;
