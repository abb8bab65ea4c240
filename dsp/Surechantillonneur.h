#pragma once

#include <type_traits>

#include "dsp/DemiBande.h"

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

    // Largest magnitude held anywhere in the chain's memory.
    double plusGrandeValeur() const noexcept;

    // One input sample through the chain; `gainDrive` raises the level into the
    // curve and is divided out after it. Inlined into a plain, an AVX2 and an
    // AVX-512 build; `Largeur` is the widest vector, in doubles, the build uses.
    template <int Largeur>
    __attribute__ ((always_inline)) inline Echantillon traiterEchantillon (Echantillon x, double drive, double gainDrive) noexcept;

    // Most samples one run may hold.
    static constexpr int runMax = 64;

    // A run of n ≤ runMax input samples at once, in place, each stage as a
    // filter across time over the whole run; drive and gainDrive per sample.
    // The same arithmetic as n calls of traiterEchantillon, to rounding.
    template <int Largeur>
    __attribute__ ((always_inline)) inline void traiterSuite (Echantillon* x, int n, const double* drive, const double* gainDrive) noexcept;

private:
    static constexpr int taille = 128;

    // The last R values pushed into a ring, newest first, held in registers.
    template <int R>
    struct Recents
    {
        Echantillon v[static_cast<unsigned long> (R)];
        void pousser (Echantillon x) noexcept
        {
            for (int j = R - 1; j > 0; --j)
                v[j] = v[j - 1];
            v[0] = x;
        }
    };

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
        template <int R>
        Recents<R> recents() const noexcept
        {
            Recents<R> h;
            for (int j = 0; j < R; ++j)
                h.v[j] = ilYa (j);
            return h;
        }
    };

    template <int N, int Largeur, int R>
    __attribute__ ((always_inline)) inline Echantillon conv (const double* q, const double* q4, const Echantillon* fin,
                                                             const Recents<R>& recents) noexcept;

    Anneau r1, r2, r3, r4, r5, r6, r7, r8, r9;

    // The run form keeps each stage's sequence in a straight buffer: the last
    // H values the filters still need, then the run's new ones, then room for
    // the vector loops to overrun. Only one form holds the chain's memory at a
    // time; switching copies the histories across.
    template <int H, int Nouveaux>
    struct Suite
    {
        static constexpr int histoire = H;
        alignas (64) Echantillon v[static_cast<unsigned long> (H + Nouveaux + 32)] {};
        Echantillon* nouveaux() noexcept { return v + H; }
        void garderHistoire (int n) noexcept;
    };
    Suite<69, runMax> sx;          // input                  (r1)
    Suite<15, 2 * runMax> sa;      // 2× up                  (r2)
    Suite<9, 4 * runMax> sb;       // 4× up                  (r3)
    Suite<9, 4 * runMax> swp;      // 8× saturated, even     (r4)
    Suite<5, 4 * runMax> swi;      // 8× saturated, odd      (r5)
    Suite<7, 2 * runMax> sdp;      // 4× down, even          (r6)
    Suite<15, 2 * runMax> sdi;     // 4× down, odd           (r7)
    Suite<34, runMax> sep;         // 2× down, even          (r8)
    Suite<69, runMax> sei;         // 2× down, odd           (r9)
    alignas (64) Echantillon tampon[static_cast<unsigned long> (4 * runMax + 32)] {};
    bool enSuites = false;

    void versSuites() noexcept;
    void versAnneaux() noexcept;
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

    // n ≤ runMax samples of both lines at once, in place, {left, right} each.
    void traiterRun (korvane::Paire* x, int n, const double* drive, const double* gainDrive) noexcept;
};

namespace korvane
{
// The builds of the chain; the best one the processor has is chosen at load time.
enum class JeuInstructions { simple = 0, avx2 = 1, avx512 = 2 };

JeuInstructions meilleurJeuInstructions() noexcept;
JeuInstructions jeuInstructions() noexcept;
// For tests and benchmarks: run the chain on another build, at most the best one.
void choisirJeuInstructions (JeuInstructions jeu) noexcept;

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
 #define MIRAVEL_X86 1
// corps() compiled for x86-64-v3 (AVX2, FMA) or x86-64-v4 (AVX-512): corps must be
// an always_inline lambda, so that its whole body is compiled for that level.
// Call them only on a processor jeuInstructions() says has it.
template <typename F>
__attribute__ ((target ("arch=x86-64-v3"))) auto avecAvx2 (F& corps) noexcept
{
    return corps();
}

template <typename F>
__attribute__ ((target ("arch=x86-64-v4,prefer-vector-width=512"))) auto avecAvx512 (F& corps) noexcept
{
    return corps();
}
#else
 #define MIRAVEL_X86 0
#endif

// corps (largeur) compiled for the best level jeuInstructions() allows, where
// largeur is a std::integral_constant<int, W>: W doubles per vector, 8 for
// x86-64-v4, 4 for x86-64-v3, 2 (SSE2 pairs) otherwise. corps must be an
// always_inline lambda.
template <typename F>
__attribute__ ((always_inline)) inline auto selonJeu (F&& corps) noexcept
{
#if MIRAVEL_X86
    const JeuInstructions jeu = jeuInstructions();
    if (jeu == JeuInstructions::avx512)
    {
        auto large = [&]() __attribute__ ((always_inline)) { return corps (std::integral_constant<int, 8> {}); };
        return avecAvx512 (large);
    }
    if (jeu == JeuInstructions::avx2)
    {
        auto moyen = [&]() __attribute__ ((always_inline)) { return corps (std::integral_constant<int, 4> {}); };
        return avecAvx2 (moyen);
    }
#endif
    return corps (std::integral_constant<int, 2> {});
}
} // namespace korvane

// Saturates n values in place (n even, at most 16): saturer(u·G, drive) ÷ G, in vector lanes.
void saturerBloc (double* u, int n, double drive, double gainDrive) noexcept;
