#include "dsp/Surechantillonneur.h"

#include "dsp/Saturation.h"

#include <cassert>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GLIBC__)
 #include <emmintrin.h>
// glibc's vector tanh (libmvec, two lanes, SSE2 ABI; it picks the best variant for the CPU).
extern "C" __m128d _ZGVbN2v_tanh (__m128d);
 #define MIRAVEL_TANH_VECTORIEL 1
#endif

namespace
{
// Σ q[m]·x[m] over a contiguous run: four independent sums the compiler can keep in vector registers.
template <int N>
inline double convoluer (const double* q, const double* fin) noexcept
{
    const double* x = fin - (N - 1);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int m = 0;
    for (; m + 4 <= N; m += 4)
    {
        s0 += q[m] * x[m];
        s1 += q[m + 1] * x[m + 1];
        s2 += q[m + 2] * x[m + 2];
        s3 += q[m + 3] * x[m + 3];
    }
    for (; m < N; ++m)
        s0 += q[m] * x[m];
    return (s0 + s2) + (s1 + s3);
}

void copierInverse (const std::vector<double>& pairs, double* q, int n)
{
    assert ((int) pairs.size() == n);
    for (int m = 0; m < n; ++m)
        q[m] = pairs[(size_t) (n - 1 - m)];
}
} // namespace

void saturerBloc (double* u, int n, double drive, double gainDrive) noexcept
{
    constexpr double T = korvane::plafondSaturation;
    constexpr int maxi = 8;
    assert (n <= maxi && n % 2 == 0);
    double c[maxi], v[maxi];

    for (int k = 0; k < n; ++k)
    {
        const double x = u[k] * gainDrive;
        c[k] = x / T;
        const double c2 = c[k] * c[k];
        v[k] = x / std::sqrt (std::sqrt (1.0 + c2 * c2));
    }

    if (drive > 0.0)
    {
        double t[maxi];
#if MIRAVEL_TANH_VECTORIEL
        for (int k = 0; k < n; k += 2)
            _mm_storeu_pd (t + k, _ZGVbN2v_tanh (_mm_loadu_pd (c + k)));
#else
        for (int k = 0; k < n; ++k)
            t[k] = std::tanh (c[k]);
#endif
        for (int k = 0; k < n; ++k)
            v[k] += (T * t[k] - v[k]) * drive;
    }

    for (int k = 0; k < n; ++k)
        u[k] = v[k] / gainDrive;
}

void Surechantillonneur::preparer (const DemiBandesSurechantillonnage& filtres)
{
    copierInverse (filtres.a.pairs, qa, tapsA);
    copierInverse (filtres.b.pairs, qb, tapsB);
    copierInverse (filtres.c.pairs, qc, tapsC);
    reinitialiser();
}

void Surechantillonneur::reinitialiser() noexcept
{
    for (auto* r : { &r1, &r2, &r3, &r4, &r5, &r6, &r7, &r8, &r9 })
    {
        std::memset (r->v, 0, sizeof (r->v));
        r->indice = 0;
    }
}

double Surechantillonneur::traiter (double x, double drive, double gainDrive) noexcept
{
    // The up-sampling chain does not depend on the curve: compute all eight
    // 8× values first, saturate them together, then run the down stages in the
    // same order (each ring is touched in the same sequence as sample by sample).
    double u[8];
    r1.pousser (x);
    const double a[2] = { 2.0 * convoluer<tapsA> (qa, r1.fin()), r1.ilYa (34) };

    for (int p = 0; p < 2; ++p)
    {
        r2.pousser (a[p]);
        const double b[2] = { 2.0 * convoluer<tapsB> (qb, r2.fin()), r2.ilYa (7) };

        for (int q = 0; q < 2; ++q)
        {
            r3.pousser (b[q]);
            u[4 * p + 2 * q] = 2.0 * convoluer<tapsC> (qc, r3.fin());
            u[4 * p + 2 * q + 1] = r3.ilYa (4);
        }
    }

    saturerBloc (u, 8, drive, gainDrive);

    double e[2];
    for (int p = 0; p < 2; ++p)
    {
        double d[2];
        for (int q = 0; q < 2; ++q)
        {
            r4.pousser (u[4 * p + 2 * q]);
            r5.pousser (u[4 * p + 2 * q + 1]);
            d[q] = convoluer<tapsC> (qc, r4.fin()) + 0.5 * r5.ilYa (5);
        }
        r6.pousser (d[0]);
        r7.pousser (d[1]);
        e[p] = convoluer<tapsB> (qb, r7.fin()) + 0.5 * r6.ilYa (7);
    }

    r8.pousser (e[0]);
    r9.pousser (e[1]);
    return convoluer<tapsA> (qa, r9.fin()) + 0.5 * r8.ilYa (34);
}
