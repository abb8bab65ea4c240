#include "reference/Surechantillonneur.h"

#include "reference/Saturation.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace korvane::reference
{

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
 #define MIRAVEL_X86 1
#else
 #define MIRAVEL_X86 0
#endif

namespace
{
// Σ q[m]·x[m] over the contiguous run of N values ending at `fin`. The chain
// is latency-bound, so the sums are split into independent partial sums.
template <int N, typename E>
__attribute__ ((always_inline)) inline E convoluer (const double* q, const E* fin) noexcept
{
    constexpr int P = N >= 32 ? 8 : 4;
    const E* x = fin - (N - 1);
    E s[P] {};
    int m = 0;
    for (; m + P <= N; m += P)
        for (int k = 0; k < P; ++k)
            s[k] += q[m + k] * x[m + k];
    for (int k = 0; m < N; ++m, ++k)
        s[k] += q[m] * x[m];
    for (int largeur = P / 2; largeur > 0; largeur /= 2)
        for (int k = 0; k < largeur; ++k)
            s[k] += s[k + largeur];
    return s[0];
}

typedef double v4d __attribute__ ((vector_size (32)));

// Two lines: the window's older values are read two time steps at a time
// (left, right, left, right) against taps laid out the same way, so each
// vector op covers two taps of both lines. The two newest values, stored just
// before, are read on their own so the wide loads never wait on those stores.
template <int N>
__attribute__ ((always_inline)) inline korvane::Paire convoluerPaires (const double* q4, const double* q,
                                                                         const korvane::Paire* fin) noexcept
{
    static_assert (N % 2 == 0);
    constexpr int paires = (N - 2) / 2;
    constexpr int P = paires >= 16 ? 4 : 2;
    const double* x = reinterpret_cast<const double*> (fin - (N - 1));
    v4d s[P] {};
    int t = 0;
    for (; t + P <= paires; t += P)
        for (int k = 0; k < P; ++k)
        {
            v4d a, b;
            std::memcpy (&a, q4 + 4 * (t + k), sizeof (a));
            std::memcpy (&b, x + 4 * (t + k), sizeof (b));
            s[k] += a * b;
        }
    for (int k = 0; t < paires; ++t, ++k)
    {
        v4d a, b;
        std::memcpy (&a, q4 + 4 * t, sizeof (a));
        std::memcpy (&b, x + 4 * t, sizeof (b));
        s[k] += a * b;
    }
    for (int k = 1; k < P; ++k)
        s[0] += s[k];
    const korvane::Paire bas = { s[0][0], s[0][1] }, haut = { s[0][2], s[0][3] };
    return (bas + haut) + (q[N - 2] * fin[-1] + q[N - 1] * fin[0]);
}

void copierInverse (const std::vector<double>& pairs, double* q, double* q4, int n)
{
    assert ((int) pairs.size() == n);
    for (int m = 0; m < n; ++m)
        q[m] = pairs[(size_t) (n - 1 - m)];
    for (int t = 0; t < (n - 2) / 2; ++t)
    {
        q4[4 * t] = q4[4 * t + 1] = q[2 * t];
        q4[4 * t + 2] = q4[4 * t + 3] = q[2 * t + 1];
    }
}
} // namespace

namespace
{
typedef double v4d __attribute__ ((vector_size (32)));
typedef long long v4i __attribute__ ((vector_size (32)));

// tanh in vector lanes, to within about 2e−16 absolute: sign(x)·(1 − 2 ÷ (1 + e^{2|x|})),
// with e^y from a Cody–Waite reduction and a degree-13 polynomial. Absolute
// accuracy is what the curve needs (it adds T·tanh to a value of order 1).
__attribute__ ((always_inline)) inline v4d tanhVecteur (v4d x) noexcept
{
    const v4i signe = (v4i) x & (v4i) (v4d {} - 0.0);
    v4d y = (v4d) ((v4i) x & ~(v4i) (v4d {} - 0.0)) * 2.0;
    y = y < 40.0 ? y : 40.0;   // beyond, tanh is 1 in double precision (NaN becomes 40 too)

    constexpr double log2e = 1.4426950408889634, ln2Haut = 0.6931471805598903, ln2Bas = 5.497923018708371e-14;
    constexpr double magique = 6755399441055744.0;   // 1.5·2^52: adding it rounds to an integer
    const v4d t = y * log2e + magique;
    const v4d k = t - magique;
    const v4d r = (y - k * ln2Haut) - k * ln2Bas;

    v4d p = r * (1.0 / 6227020800.0) + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;

    // 2^k from the integer sitting in the low bits of t.
    const v4i entier = (v4i) t - (v4i) (v4d {} + magique);
    const v4d deuxK = (v4d) ((entier + 1023) << 52);
    const v4d e = p * deuxK;
    const v4d th = 1.0 - 2.0 / (1.0 + e);
    return (v4d) ((v4i) th | signe);
}

// saturer(u·G, drive) ÷ G on n values (n even, at most 16), written so that
// the square roots, divisions and tanh run in vector lanes.
__attribute__ ((always_inline)) inline void saturerValeurs (double* u, int n, double drive, double gainDrive) noexcept
{
    constexpr double T = korvane::plafondSaturation;
    constexpr int maxi = 16;
    assert (n <= maxi && n % 2 == 0);
    alignas (32) double c[maxi], v[maxi];
    const double inverseGain = 1.0 / gainDrive;

    for (int k = 0; k < n; ++k)
    {
        const double x = u[k] * gainDrive;
        c[k] = x / T;
        const double c2 = c[k] * c[k];
        v[k] = x / std::sqrt (std::sqrt (1.0 + c2 * c2));
    }

    if (drive > 0.0)
    {
        alignas (32) double t[maxi];
        int k = 0;
        for (; k + 4 <= n; k += 4)
        {
            v4d x;
            std::memcpy (&x, c + k, sizeof (x));
            x = tanhVecteur (x);
            std::memcpy (t + k, &x, sizeof (x));
        }
        for (; k < n; ++k)
            t[k] = std::tanh (c[k]);
        for (k = 0; k < n; ++k)
            v[k] += (T * t[k] - v[k]) * drive;
    }

    for (int k = 0; k < n; ++k)
        u[k] = v[k] * inverseGain;
}

#if MIRAVEL_X86
// Read once at load time, so the audio thread never runs a guarded initialisation.
const bool avx2Disponible = (__builtin_cpu_init(), __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"));
#endif
} // namespace

void saturerBloc (double* u, int n, double drive, double gainDrive) noexcept
{
    saturerValeurs (u, n, drive, gainDrive);
}

namespace korvane
{
template <typename E>
void ChaineSurechantillonnee<E>::preparer (const DemiBandesSurechantillonnage& filtres)
{
    copierInverse (filtres.a.pairs, qa, q4a, tapsA);
    copierInverse (filtres.b.pairs, qb, q4b, tapsB);
    copierInverse (filtres.c.pairs, qc, q4c, tapsC);
    reinitialiser();
}

template <typename E>
void ChaineSurechantillonnee<E>::reinitialiser() noexcept
{
    for (auto* r : { &r1, &r2, &r3, &r4, &r5, &r6, &r7, &r8, &r9 })
    {
        std::memset (r->v, 0, sizeof (r->v));
        r->indice = 0;
    }
}

template <typename E>
template <int N>
__attribute__ ((always_inline)) inline E ChaineSurechantillonnee<E>::conv (const double* q, const double* q4, const E* fin) noexcept
{
    if constexpr (std::is_same_v<E, Paire>)
        return convoluerPaires<N> (q4, q, fin);
    else
        return convoluer<N> (q, fin);
}

template <typename E>
__attribute__ ((always_inline)) inline E ChaineSurechantillonnee<E>::traiterEchantillon (E x, double drive, double gainDrive) noexcept
{
    // The up-sampling chain does not depend on the curve: compute all eight
    // 8× values first, saturate them together, then run the down stages in the
    // same order (each ring sees the same sequence as sample by sample).
    E u[8];
    r1.pousser (x);
    const E a[2] = { 2.0 * conv<tapsA> (qa, q4a, r1.fin()), r1.ilYa (34) };

    for (int p = 0; p < 2; ++p)
    {
        r2.pousser (a[p]);
        const E b[2] = { 2.0 * conv<tapsB> (qb, q4b, r2.fin()), r2.ilYa (7) };

        for (int q = 0; q < 2; ++q)
        {
            r3.pousser (b[q]);
            u[4 * p + 2 * q] = 2.0 * conv<tapsC> (qc, q4c, r3.fin());
            u[4 * p + 2 * q + 1] = r3.ilYa (4);
        }
    }

    saturerValeurs (reinterpret_cast<double*> (u), 8 * (int) (sizeof (E) / sizeof (double)), drive, gainDrive);

    E e[2];
    for (int p = 0; p < 2; ++p)
    {
        E d[2];
        for (int q = 0; q < 2; ++q)
        {
            r4.pousser (u[4 * p + 2 * q]);
            r5.pousser (u[4 * p + 2 * q + 1]);
            d[q] = conv<tapsC> (qc, q4c, r4.fin()) + 0.5 * r5.ilYa (5);
        }
        r6.pousser (d[0]);
        r7.pousser (d[1]);
        e[p] = conv<tapsB> (qb, q4b, r7.fin()) + 0.5 * r6.ilYa (7);
    }

    r8.pousser (e[0]);
    r9.pousser (e[1]);
    return conv<tapsA> (qa, q4a, r9.fin()) + 0.5 * r8.ilYa (34);
}

template class ChaineSurechantillonnee<double>;
template class ChaineSurechantillonnee<Paire>;
} // namespace korvane

#if MIRAVEL_X86
namespace
{
// The same chain compiled for AVX2 with FMA, chosen per call by a flag read at load time.
template <typename E>
__attribute__ ((target ("arch=x86-64-v3"))) E traiterAvx2 (korvane::ChaineSurechantillonnee<E>& chaine, E x,
                                                          double drive, double gainDrive) noexcept
{
    return chaine.traiterEchantillon (x, drive, gainDrive);
}
} // namespace
#endif

template <typename E>
static E traiterChaine (korvane::ChaineSurechantillonnee<E>& chaine, E x, double drive, double gainDrive) noexcept
{
#if MIRAVEL_X86
    if (avx2Disponible)
        return traiterAvx2 (chaine, x, drive, gainDrive);
#endif
    return chaine.traiterEchantillon (x, drive, gainDrive);
}

double Surechantillonneur::traiter (double x, double drive, double gainDrive) noexcept
{
    return traiterChaine<double> (*this, x, drive, gainDrive);
}

void SurechantillonneurStereo::traiter (double& gauche, double& droite, double drive, double gainDrive) noexcept
{
    const korvane::Paire y = traiterChaine<korvane::Paire> (*this, korvane::Paire { gauche, droite }, drive, gainDrive);
    gauche = y[0];
    droite = y[1];
}

} // namespace korvane::reference
