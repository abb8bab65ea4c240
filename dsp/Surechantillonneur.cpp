#include "dsp/Surechantillonneur.h"

#include "dsp/Saturation.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>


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

// Two lines: the window's older values are read time step after time step
// (left, right, left, right) against taps laid out the same way, so each
// vector op covers several taps of both lines.
typedef double v8d __attribute__ ((vector_size (64)));

template <typename V>
__attribute__ ((always_inline)) inline V charger (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// Σ q·x over `nombre` vectors of V, in P independent partial sums (the chain is
// latency-bound), summed at the end.
template <typename V, int P, int nombre>
__attribute__ ((always_inline)) inline V sommeVecteurs (const double* q, const double* x) noexcept
{
    constexpr int L = (int) (sizeof (V) / sizeof (double));
    V s[P] {};
    int t = 0;
    for (; t + P <= nombre; t += P)
        for (int k = 0; k < P; ++k)
            s[k] += charger<V> (q + L * (t + k)) * charger<V> (x + L * (t + k));
    for (int k = 0; t < nombre; ++t, ++k)
        s[k] += charger<V> (q + L * t) * charger<V> (x + L * t);
    for (int k = 1; k < P; ++k)
        s[0] += s[k];
    return s[0];
}

// Sums a pair window against taps laid out the same way, `W` doubles per
// vector op (4: two time steps of both lines; 8: four). The R newest values
// come from registers (recents[0] is the newest); the older ones from the ring.
template <int N, int W, int R>
__attribute__ ((always_inline)) inline korvane::Paire convoluerPaires (const double* q4, const double* q,
                                                                         const korvane::Paire* fin,
                                                                         const korvane::Paire* recents) noexcept
{
    static_assert (N % 2 == 0 && R % 2 == 0);
    constexpr int paires = (N - R) / 2;
    const double* x = reinterpret_cast<const double*> (fin - (N - 1));
    v4d total;

    if constexpr (W == 8)
    {
        constexpr int quads = paires / 2;
        constexpr int P = quads >= 8 ? 4 : (quads >= 2 ? 2 : 1);
        const v8d s = sommeVecteurs<v8d, P, quads> (q4, x);
        total = v4d { s[0], s[1], s[2], s[3] } + v4d { s[4], s[5], s[6], s[7] };
        if constexpr (paires % 2 != 0)
            total += charger<v4d> (q4 + 8 * quads) * charger<v4d> (x + 8 * quads);
    }
    else
    {
        constexpr int P = paires >= 16 ? 4 : 2;
        total = sommeVecteurs<v4d, P, paires> (q4, x);
    }

    // The newest value last, so that only one multiply-add separates it from the result.
    korvane::Paire somme = korvane::Paire { total[0], total[1] } + korvane::Paire { total[2], total[3] };
    for (int j = R - 1; j >= 1; --j)
        somme += q[N - 1 - j] * recents[j];
    return somme + q[N - 1] * recents[0];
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
typedef long long v4i __attribute__ ((vector_size (32)));
typedef long long v8i __attribute__ ((vector_size (64)));
typedef long long v2i __attribute__ ((vector_size (16)));

template <typename V> struct Entiers;
template <> struct Entiers<korvane::Paire> { using type = v2i; };
template <> struct Entiers<v4d> { using type = v4i; };
template <> struct Entiers<v8d> { using type = v8i; };


// tanh in vector lanes, to within about 2e−16 absolute: sign(x)·(1 − 2 ÷ (1 + e^{2|x|})),
// with e^y from a Cody–Waite reduction and a degree-13 polynomial. Absolute
// accuracy is what the curve needs (it adds T·tanh to a value of order 1).
template <typename v4d>
__attribute__ ((always_inline)) inline v4d tanhVecteur (v4d x) noexcept
{
    using v4i = typename Entiers<v4d>::type;
    const v4i signe = (v4i) x & (v4i) (v4d {} - 0.0);
    v4d y = (v4d) ((v4i) x & ~(v4i) (v4d {} - 0.0)) * 2.0;
    y = y < 40.0 ? y : 40.0;   // beyond, tanh is 1 in double precision (NaN becomes 40 too)

    constexpr double log2e = 1.4426950408889634, ln2Haut = 0.6931471805598903, ln2Bas = 5.497923018708371e-14;
    constexpr double magique = 6755399441055744.0;   // 1.5·2^52: adding it rounds to an integer
    const v4d t = y * log2e + magique;
    const v4d k = t - magique;
    const v4d r = (y - k * ln2Haut) - k * ln2Bas;

    // e^r by its Taylor series to r^13, evaluated in Estrin's scheme: the curve
    // sits on the chain's critical path, and this is four multiply-adds deep
    // instead of thirteen.
    const v4d r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const v4d p01 = r + 1.0, p23 = r * (1.0 / 6.0) + 0.5;
    const v4d p45 = r * (1.0 / 120.0) + 1.0 / 24.0, p67 = r * (1.0 / 5040.0) + 1.0 / 720.0;
    const v4d p89 = r * (1.0 / 362880.0) + 1.0 / 40320.0, p1011 = r * (1.0 / 39916800.0) + 1.0 / 3628800.0;
    const v4d p1213 = r * (1.0 / 6227020800.0) + 1.0 / 479001600.0;
    const v4d q0 = p23 * r2 + p01, q1 = p67 * r2 + p45, q2 = p1011 * r2 + p89;
    const v4d s0 = q1 * r4 + q0, s1 = p1213 * r4 + q2;
    const v4d p = s1 * r8 + s0;

    // 2^k from the integer sitting in the low bits of t.
    const v4i entier = (v4i) t - (v4i) (v4d {} + magique);
    const v4d deuxK = (v4d) ((entier + 1023) << 52);
    const v4d e = p * deuxK;
    const v4d th = 1.0 - 2.0 / (1.0 + e);
    return (v4d) ((v4i) th | signe);
}

// saturer(u·G, drive) ÷ G on n values (n even, at most 16), written so that
// the square roots, divisions and tanh run in vector lanes.
template <typename V>
__attribute__ ((always_inline)) inline V racine (V x) noexcept
{
    V r;
    for (unsigned k = 0; k < sizeof (V) / sizeof (double); ++k)
        r[k] = std::sqrt (x[k]);   // one vector square root once inlined
    return r;
}

// saturer(u·G, drive) ÷ G in vector lanes, entirely in registers.
template <typename V>
__attribute__ ((always_inline)) inline V saturerVecteur (V u, double drive, double gainDrive, double inverseGain) noexcept
{
    constexpr double T = korvane::plafondSaturation;
    const V x = u * gainDrive;
    const V c = x * (1.0 / T);
    const V c2 = c * c;
    V v = x / racine (racine (1.0 + c2 * c2));
    if (drive > 0.0)
        v += (T * tanhVecteur (c) - v) * drive;
    return v * inverseGain;
}

template <int W>
__attribute__ ((always_inline)) inline void saturerValeurs (double* u, int n, double drive, double gainDrive) noexcept
{
    using V = std::conditional_t<W == 8, v8d, v4d>;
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
        for (; k + W <= n; k += W)
        {
            const V x = tanhVecteur (charger<V> (c + k));
            std::memcpy (t + k, &x, sizeof (x));
        }
        for (; k + 4 <= n; k += 4)
        {
            const v4d x = tanhVecteur (charger<v4d> (c + k));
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
// The one rule for every build choice: the processor runs the code compiled for
// x86-64-v4 (AVX-512) or x86-64-v3 (AVX2, FMA, BMI…) only if it has that whole level.
korvane::JeuInstructions detecterJeu() noexcept
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("x86-64-v4"))
        return korvane::JeuInstructions::avx512;
    if (__builtin_cpu_supports ("x86-64-v3"))
        return korvane::JeuInstructions::avx2;
    return korvane::JeuInstructions::simple;
}
#else
korvane::JeuInstructions detecterJeu() noexcept { return korvane::JeuInstructions::simple; }
#endif

// Read once at load time, so the audio thread never runs a guarded initialisation.
const korvane::JeuInstructions meilleurJeu = detecterJeu();
std::atomic<int> jeuChoisi { (int) meilleurJeu };
} // namespace

void saturerBloc (double* u, int n, double drive, double gainDrive) noexcept
{
    saturerValeurs<4> (u, n, drive, gainDrive);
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
    // The run form holds the state from here: at the usual rates the loop only
    // ever runs in runs, and coming back from idle then copies nothing. The
    // rings take their histories from it if sample-by-sample work follows.
    const auto effacer = [] (auto& suite) { std::memset (suite.v, 0, sizeof (suite.v[0]) * (size_t) suite.histoire); };
    effacer (sx); effacer (sa); effacer (sb); effacer (swp); effacer (swi);
    effacer (sdp); effacer (sdi); effacer (sep); effacer (sei);
    enSuites = true;
}

namespace
{
double plusGrand (const double* v, size_t n) noexcept
{
    double m = 0.0;
    for (size_t k = 0; k < n; ++k)
        m = std::max (m, std::abs (v[k]));
    return m;
}
} // namespace

template <typename E>
double ChaineSurechantillonnee<E>::plusGrandeValeur() const noexcept
{
    constexpr size_t parValeur = sizeof (E) / sizeof (double);
    double m = 0.0;
    if (enSuites)
    {
        const auto histoire = [&] (const auto& suite)
        { m = std::max (m, plusGrand (reinterpret_cast<const double*> (suite.v), (size_t) suite.histoire * parValeur)); };
        histoire (sx); histoire (sa); histoire (sb); histoire (swp); histoire (swi);
        histoire (sdp); histoire (sdi); histoire (sep); histoire (sei);
        return m;
    }
    for (const auto* r : { &r1, &r2, &r3, &r4, &r5, &r6, &r7, &r8, &r9 })
        m = std::max (m, plusGrand (reinterpret_cast<const double*> (r->v), 2 * taille * parValeur));
    return m;
}

template <typename E>
template <int H, int Nouveaux>
void ChaineSurechantillonnee<E>::Suite<H, Nouveaux>::garderHistoire (int n) noexcept
{
    std::memmove (v, v + n, sizeof (E) * (size_t) H);
}

// The run form takes each ring's last values as its histories.
template <typename E>
void ChaineSurechantillonnee<E>::versSuites() noexcept
{
    const auto copier = [] (const Anneau& r, auto& suite)
    {
        constexpr int H = std::remove_reference_t<decltype (suite)>::histoire;
        for (int j = 0; j < H; ++j)
            suite.v[H - 1 - j] = r.ilYa (j);
    };
    copier (r1, sx); copier (r2, sa); copier (r3, sb); copier (r4, swp); copier (r5, swi);
    copier (r6, sdp); copier (r7, sdi); copier (r8, sep); copier (r9, sei);
    enSuites = true;
}

// And back: each ring holds the histories, zeros before them.
template <typename E>
void ChaineSurechantillonnee<E>::versAnneaux() noexcept
{
    const auto copier = [] (Anneau& r, const auto& suite)
    {
        constexpr int H = std::remove_reference_t<decltype (suite)>::histoire;
        std::memset (r.v, 0, sizeof (r.v));
        r.indice = 0;
        for (int k = 0; k < H; ++k)
            r.pousser (suite.v[k]);
    };
    copier (r1, sx); copier (r2, sa); copier (r3, sb); copier (r4, swp); copier (r5, swi);
    copier (r6, sdp); copier (r7, sdi); copier (r8, sep); copier (r9, sei);
    enSuites = false;
}

template <typename E>
template <int N, int W, int R>
__attribute__ ((always_inline)) inline E ChaineSurechantillonnee<E>::conv (const double* q, const double* q4, const E* fin,
                                                                          const Recents<R>& recents) noexcept
{
    if constexpr (std::is_same_v<E, Paire>)
        return convoluerPaires<N, W, R> (q4, q, fin, recents.v);
    else
        return convoluer<N> (q, fin);
}

template <typename E>
template <int W>
__attribute__ ((always_inline)) inline E ChaineSurechantillonnee<E>::traiterEchantillon (E x, double drive, double gainDrive) noexcept
{
    if (enSuites)
        versAnneaux();

    // The up-sampling chain does not depend on the curve: compute all eight
    // 8× values first, saturate them together, then run the down stages in the
    // same order (each ring sees the same sequence as sample by sample). The
    // values pushed during this sample are also kept in registers (Recents):
    // each convolution takes them from there, and only reads from its ring
    // what earlier samples stored, so no load waits on a store just made.
    E u[8];
    r1.pousser (x);
    const Recents<2> h1 = { { x, r1.ilYa (1) } };
    const E a[2] = { 2.0 * conv<tapsA, W> (qa, q4a, r1.fin(), h1), r1.ilYa (34) };

    Recents<2> h2 = r2.template recents<2>();
    Recents<4> h3 = r3.template recents<4>();
    for (int p = 0; p < 2; ++p)
    {
        r2.pousser (a[p]);
        h2.pousser (a[p]);
        const E b[2] = { 2.0 * conv<tapsB, W> (qb, q4b, r2.fin(), h2), r2.ilYa (7) };

        for (int q = 0; q < 2; ++q)
        {
            r3.pousser (b[q]);
            h3.pousser (b[q]);
            u[4 * p + 2 * q] = 2.0 * conv<tapsC, W> (qc, q4c, r3.fin(), h3);
            u[4 * p + 2 * q + 1] = r3.ilYa (4);
        }
    }

    if constexpr (std::is_same_v<E, Paire> && W >= 4)
    {
        const double inverseGain = 1.0 / gainDrive;
        if constexpr (W == 8)
        {
            typedef double v8 __attribute__ ((vector_size (64)));
            for (int k = 0; k < 8; k += 4)
            {
                const v8 s = saturerVecteur (v8 { u[k][0], u[k][1], u[k + 1][0], u[k + 1][1],
                                                  u[k + 2][0], u[k + 2][1], u[k + 3][0], u[k + 3][1] },
                                             drive, gainDrive, inverseGain);
                for (int j = 0; j < 4; ++j)
                    u[k + j] = Paire { s[2 * j], s[2 * j + 1] };
            }
        }
        else
        {
            typedef double v4 __attribute__ ((vector_size (32)));
            for (int k = 0; k < 8; k += 2)
            {
                const v4 s = saturerVecteur (v4 { u[k][0], u[k][1], u[k + 1][0], u[k + 1][1] }, drive, gainDrive, inverseGain);
                u[k] = Paire { s[0], s[1] };
                u[k + 1] = Paire { s[2], s[3] };
            }
        }
    }
    else
        saturerValeurs<4> (reinterpret_cast<double*> (u), 8 * (int) (sizeof (E) / sizeof (double)), drive, gainDrive);

    E e[2];
    Recents<4> h4 = r4.template recents<4>();
    Recents<2> h7 = r7.template recents<2>();
    for (int p = 0; p < 2; ++p)
    {
        E d[2];
        for (int q = 0; q < 2; ++q)
        {
            r4.pousser (u[4 * p + 2 * q]);
            h4.pousser (u[4 * p + 2 * q]);
            r5.pousser (u[4 * p + 2 * q + 1]);
            d[q] = conv<tapsC, W> (qc, q4c, r4.fin(), h4) + 0.5 * r5.ilYa (5);
        }
        r6.pousser (d[0]);
        r7.pousser (d[1]);
        h7.pousser (d[1]);
        e[p] = conv<tapsB, W> (qb, q4b, r7.fin(), h7) + 0.5 * r6.ilYa (7);
    }

    r8.pousser (e[0]);
    r9.pousser (e[1]);
    const Recents<2> h9 = { { e[1], r9.ilYa (1) } };
    return conv<tapsA, W> (qa, q4a, r9.fin(), h9) + 0.5 * r8.ilYa (34);
}

} // namespace korvane

namespace
{
// The vector the run form works in: the plain build keeps to SSE2 pairs, as
// wider generic vectors would go through memory there.
template <int W>
using Vecteur = std::conditional_t<W == 8, v8d, std::conditional_t<W == 4, v4d, korvane::Paire>>;

// Time steps (pairs of lines) per vector.
template <int W>
inline constexpr int pasVecteur = (int) (sizeof (Vecteur<W>) / sizeof (korvane::Paire));

// Vectors of outputs the filters below hand over at a time.
constexpr int vecteursParBloc = 4;

// y[t] = Σ q[m]·x[t + m] over N taps for t < n: a filter across time,
// vectorised over consecutive outputs of both lines. Each chunk of K vectors of
// outputs goes to ecrire (t0, sommes), which stores them as the stage needs
// (scaled, interleaved, split, saturated), so no stage copies its output
// through a buffer. It works in whole chunks, so it may hand over up to 15
// outputs past n, read from as far past the window: the buffers leave room.
template <int N, int W, typename Ecrire>
__attribute__ ((always_inline)) inline void filtrer (const double* q, const korvane::Paire* x, int n, Ecrire&& ecrire) noexcept
{
    using V = Vecteur<W>;
    constexpr int L = (int) (sizeof (V) / sizeof (double));
    constexpr int K = vecteursParBloc;
    constexpr int pas = K * pasVecteur<W>;   // outputs per chunk
    for (int t0 = 0; t0 < n; t0 += pas)
    {
        // Even and odd taps in separate sums: eight chains of multiply-adds
        // instead of four, enough to keep both FMA units busy despite their latency.
        const double* xd = reinterpret_cast<const double*> (x + t0);
        V acc[2][K] {};
        for (int m = 0; m + 2 <= N; m += 2)
            for (int j = 0; j < 2; ++j)
            {
                const double c = q[m + j];
                for (int k = 0; k < K; ++k)
                    acc[j][k] += c * charger<V> (xd + 2 * (m + j) + k * L);
            }
        if constexpr (N % 2 != 0)
            for (int k = 0; k < K; ++k)
                acc[0][k] += q[N - 1] * charger<V> (xd + 2 * (N - 1) + k * L);
        V sommes[K];
        for (int k = 0; k < K; ++k)
            sommes[k] = acc[0][k] + acc[1][k];
        ecrire (t0, sommes);
    }
}

template <typename V>
__attribute__ ((always_inline)) inline V chargerPaires (const korvane::Paire* p) noexcept
{
    return charger<V> (reinterpret_cast<const double*> (p));
}

template <typename V>
__attribute__ ((always_inline)) inline void rangerPaires (korvane::Paire* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (V));
}

// Interleaves two vectors of time steps, a0 b0 a1 b1 …, into two vectors; the
// same permutation takes two vectors of consecutive steps apart into the even
// and the odd steps when applied as separer.
template <typename V>
__attribute__ ((always_inline)) inline void entrelacer (V a, V b, V& bas, V& haut) noexcept
{
    if constexpr (std::is_same_v<V, v8d>)
    {
        bas = __builtin_shuffle (a, b, v8i { 0, 1, 8, 9, 2, 3, 10, 11 });
        haut = __builtin_shuffle (a, b, v8i { 4, 5, 12, 13, 6, 7, 14, 15 });
    }
    else if constexpr (std::is_same_v<V, v4d>)
    {
        bas = __builtin_shuffle (a, b, v4i { 0, 1, 4, 5 });
        haut = __builtin_shuffle (a, b, v4i { 2, 3, 6, 7 });
    }
    else
    {
        bas = a;
        haut = b;
    }
}

template <typename V>
__attribute__ ((always_inline)) inline void separer (V a, V b, V& pairs, V& impairs) noexcept
{
    if constexpr (std::is_same_v<V, v8d>)
    {
        pairs = __builtin_shuffle (a, b, v8i { 0, 1, 4, 5, 8, 9, 12, 13 });
        impairs = __builtin_shuffle (a, b, v8i { 2, 3, 6, 7, 10, 11, 14, 15 });
    }
    else
        entrelacer (a, b, pairs, impairs);   // two steps per vector or one: the same moves
}
} // namespace

namespace korvane
{
template <typename E>
template <int W>
__attribute__ ((always_inline)) inline void ChaineSurechantillonnee<E>::traiterSuite (E* x, int n, const double* drive,
                                                                                     const double* gainDrive) noexcept
{
    static_assert (std::is_same_v<E, Paire>, "the run form works on both lines at once");
    if (! enSuites)
        versSuites();

    using V = Vecteur<W>;
    constexpr int P = pasVecteur<W>;

    // An up-sampling stage's store: even outputs filtered (twice, for the
    // zeros stuffed between the inputs), odd ones the input delayed to the
    // centre tap, interleaved.
    const auto monter = [&] (const E* centre, E* vers)
    {
        return [=] (int s0, const V* sommes) __attribute__ ((always_inline))
        {
            for (int k = 0; k < vecteursParBloc; ++k)
            {
                const int s = s0 + k * P;
                V bas, haut;
                entrelacer (2.0 * sommes[k], chargerPaires<V> (centre + s), bas, haut);
                rangerPaires (vers + 2 * s, bas);
                rangerPaires (vers + 2 * s + P, haut);
            }
        };
    };

    // Up 2×, then 4×.
    E* nx = sx.nouveaux();
    for (int t = 0; t < n; ++t)
        nx[t] = x[t];
    filtrer<tapsA, W> (qa, sx.v, n, monter (sx.v + sx.histoire - 34, sa.nouveaux()));
    filtrer<tapsB, W> (qb, sa.v, 2 * n, monter (sa.v + sa.histoire - 7, sb.nouveaux()));

    // Up 8×, kept as its even and odd halves, which is how the way down takes
    // them, each through the curve as it is made. The four 8× values of input
    // sample t are r = 4t … 4t + 3; chunks past n take the last sample's drive.
    double inverses[runMax];
    for (int t = 0; t < n; ++t)
        inverses[t] = 1.0 / gainDrive[t];   // one vector loop: divisions are slow one by one
    E* nwp = swp.nouveaux();
    E* nwi = swi.nouveaux();
    filtrer<tapsC, W> (qc, sb.v, 4 * n, [&] (int r0, const V* sommes) __attribute__ ((always_inline))
    {
        for (int k = 0; k < vecteursParBloc; ++k)
        {
            const int r = r0 + k * P;
            const int t = std::min (r / 4, n - 1);
            rangerPaires (nwp + r, saturerVecteur (2.0 * sommes[k], drive[t], gainDrive[t], inverses[t]));
            rangerPaires (nwi + r, saturerVecteur (chargerPaires<V> (sb.v + sb.histoire + r - 4), drive[t], gainDrive[t], inverses[t]));
        }
    });

    // A way-down stage's store: the filtered half plus the other half at the centre
    // tap, split into even and odd steps for the next stage.
    const auto descendre = [&] (const E* centre, E* pairsVers, E* impairsVers)
    {
        return [=] (int r0, const V* sommes) __attribute__ ((always_inline))
        {
            for (int k = 0; k < vecteursParBloc; k += 2)
            {
                const int r = r0 + k * P;
                V pairs, impairs;
                separer (sommes[k] + 0.5 * chargerPaires<V> (centre + r), sommes[k + 1] + 0.5 * chargerPaires<V> (centre + r + P),
                         pairs, impairs);
                rangerPaires (pairsVers + r / 2, pairs);
                rangerPaires (impairsVers + r / 2, impairs);
            }
        };
    };

    // Down to 4×, then to 2×.
    filtrer<tapsC, W> (qc, swp.v, 4 * n, descendre (swi.v, sdp.nouveaux(), sdi.nouveaux()));
    filtrer<tapsB, W> (qb, sdi.v, 2 * n, descendre (sdp.v, sep.nouveaux(), sei.nouveaux()));

    // Down to the base rate.
    filtrer<tapsA, W> (qa, sei.v, n, [&] (int t0, const V* sommes) __attribute__ ((always_inline))
    {
        for (int k = 0; k < vecteursParBloc; ++k)
            rangerPaires (tampon + t0 + k * P, sommes[k] + 0.5 * chargerPaires<V> (sep.v + t0 + k * P));
    });
    for (int t = 0; t < n; ++t)
        x[t] = tampon[t];

    sx.garderHistoire (n);
    sa.garderHistoire (2 * n);
    sb.garderHistoire (4 * n);
    swp.garderHistoire (4 * n);
    swi.garderHistoire (4 * n);
    sdp.garderHistoire (2 * n);
    sdi.garderHistoire (2 * n);
    sep.garderHistoire (n);
    sei.garderHistoire (n);
}

template class ChaineSurechantillonnee<double>;
template class ChaineSurechantillonnee<Paire>;
} // namespace korvane


template <typename E>
static E traiterChaine (korvane::ChaineSurechantillonnee<E>& chaine, E x, double drive, double gainDrive) noexcept
{
    // Without AVX the curve runs best on values in memory, in SSE2 pairs.
    return korvane::selonJeu ([&] (auto largeur) __attribute__ ((always_inline))
                              { return chaine.template traiterEchantillon<decltype (largeur)::value> (x, drive, gainDrive); });
}

namespace korvane
{
JeuInstructions meilleurJeuInstructions() noexcept { return meilleurJeu; }
JeuInstructions jeuInstructions() noexcept { return (JeuInstructions) jeuChoisi.load (std::memory_order_relaxed); }
void choisirJeuInstructions (JeuInstructions jeu) noexcept
{
    jeuChoisi.store ((int) std::min (jeu, meilleurJeu), std::memory_order_relaxed);
}
} // namespace korvane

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

void SurechantillonneurStereo::traiterRun (korvane::Paire* x, int n, const double* drive, const double* gainDrive) noexcept
{
    assert (n >= 0 && n <= runMax);
    korvane::selonJeu ([&] (auto largeur) __attribute__ ((always_inline))
                       { traiterSuite<decltype (largeur)::value> (x, n, drive, gainDrive); });
}
