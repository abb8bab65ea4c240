#pragma once

#include "reference/DemiBande.h"

namespace korvane::reference
{

// The three half-band designs of the 8× oversampled saturator (β = 10).
struct DemiBandesSurechantillonnage
{
    FiltreDemiBande a = concevoirDemiBande (139, 10.0);
    FiltreDemiBande b = concevoirDemiBande (31, 10.0);
    FiltreDemiBande c = concevoirDemiBande (19, 10.0);
};

namespace korvane
{
// Two echo lines side by side in vector lanes (left, right).
typedef double Paire __attribute__ ((vector_size (16)));

// 8× oversampled saturator: three half-band stages up, the curve at 8×, three
// stages down. Latency: exactly 78 input samples, which the echo engine
// subtracts from its read delay. `Echantillon` is one line (double) or two
// lines processed together (Paire). Allocation-free.
template <typename Echantillon>
class ChaineSurechantillonnee
{
public:
    static constexpr int latence = 78;
    static constexpr int tapsA = 70, tapsB = 16, tapsC = 10;

    // Copies the side taps of the three designs (139, 31 and 19 taps). Not real-time.
    void preparer (const DemiBandesSurechantillonnage& filtres);

    void reinitialiser() noexcept;

    // One input sample through the chain; `gainDrive` raises the level into the
    // curve and is divided out after it. Inlined into a plain and an AVX2 build.
    __attribute__ ((always_inline)) inline Echantillon traiterEchantillon (Echantillon x, double drive, double gainDrive) noexcept;

private:
    static constexpr int taille = 128;

    // Mirrored ring: every value is stored twice, so the last 128 values always
    // form one contiguous run ending at fin().
    struct Anneau
    {
        alignas (64) Echantillon v[2 * taille] {};
        int indice = 0;

        void pousser (Echantillon x) noexcept
        {
            indice = (indice + 1) & (taille - 1);
            v[indice] = x;
            v[indice + taille] = x;
        }
        const Echantillon* fin() const noexcept { return v + indice + taille; }
        Echantillon ilYa (int j) const noexcept { return v[indice + taille - j]; }
    };

    template <int N>
    __attribute__ ((always_inline)) inline Echantillon conv (const double* q, const double* q4, const Echantillon* fin) noexcept;

    Anneau r1, r2, r3, r4, r5, r6, r7, r8, r9;
    // Side taps in the order they meet the ring's contiguous run.
    alignas (64) double qa[tapsA] {};
    alignas (64) double qb[tapsB] {};
    alignas (64) double qc[tapsC] {};
    // For two lines: the older taps in pairs, each repeated for both lanes.
    alignas (64) double q4a[2 * (tapsA - 2)] {};
    alignas (64) double q4b[2 * (tapsB - 2)] {};
    alignas (64) double q4c[2 * (tapsC - 2)] {};
};
} // namespace korvane

// One echo line.
class Surechantillonneur : public korvane::ChaineSurechantillonnee<double>
{
public:
    double traiter (double x, double drive, double gainDrive) noexcept;
};

// Both echo lines at once: the same arithmetic per line, in vector lanes.
class SurechantillonneurStereo : public korvane::ChaineSurechantillonnee<korvane::Paire>
{
public:
    void traiter (double& gauche, double& droite, double drive, double gainDrive) noexcept;
};

// Saturates n values in place (n even, at most 16): saturer(u·G, drive) ÷ G, in vector lanes.
void saturerBloc (double* u, int n, double drive, double gainDrive) noexcept;

} // namespace korvane::reference
