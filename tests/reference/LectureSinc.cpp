/*
 * Reads a delay line at a fractional position with a 16-tap windowed sinc. One function fills the
 * table of kernel phases; the other, which needs that table filled first, picks two neighbouring
 * rows for the fractional part of the delay and sums the weighted samples in vector lanes.
 */
#include "reference/LectureSinc.h"

#include "reference/DemiBande.h"

#include <cmath>
#include <cstring>

namespace korvane::reference
{

void remplirTableSinc (tableSinc& table) noexcept
{
    constexpr double pi = 3.141592653589793;
    const double i0 = besselI0 (7.0);

    for (int r = 0; r <= 256; ++r)
    {
        double somme = 0.0;

        for (int j = 0; j < 16; ++j)
        {
            // Distance from tap j to the read point; tap 8 sits on it at phase 0, tap 7 at phase
            // 256.
            const double c = j - 8 + r / 256.0;
            const double s = std::abs (c) < 1e-12 ? 1.0 : std::sin (pi * c) / (pi * c);
            const double q = c / 8.0;
            const double w = std::abs (q) < 1.0 ? besselI0 (7.0 * std::sqrt (1.0 - q * q)) / i0 : 0.0;
            table[(size_t) r][(size_t) j] = w * s;
            somme += w * s;
        }

        // Each row sums to one, so a constant signal keeps its level at every phase, interpolated
        // ones included.
        for (auto& e : table[(size_t) r])
            e /= somme;
    }
}

namespace
{
typedef double v4d __attribute__ ((vector_size (32)));
typedef float v4f __attribute__ ((vector_size (16)));

inline v4d charger (const double* p) noexcept
{
    v4d v;
    // memcpy because the source need not be aligned to the vector size.
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline v4d chargerFlottants (const float* p) noexcept
{
    v4f v;
    std::memcpy (&v, p, sizeof (v));
    return __builtin_convertvector (v, v4d);
}
} // namespace

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && defined(__ELF__)
// AVX2 with FMA where the processor has it, chosen once at load time (an ELF
// feature: elsewhere the plain build only).
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
double lireLigne (const float* ligne, int masque, int positionEcriture, const tableSinc& table, double retard) noexcept
{
    const int i = (int) retard;
    const double fr = retard - i;
    const int base = positionEcriture - i;

    if (fr == 0.0)
        return ligne[base & masque];

    const double t = fr * 256.0;
    // A fraction of 0.3 gives t = 76.8, row 76 and u = 0.8. Capping at 255 keeps row r + 1 inside
    // the table.
    const int r = t < 255.0 ? (int) t : 255;
    const double u = t - r;
    const double* t0 = table[(size_t) r].data();
    const double* t1 = table[(size_t) r + 1].data();
    // The mask also wraps negatives: with masque 1023, positionEcriture 5 and retard 10.25, base
    // is -5 and debut 1011, so the run wraps after 13 samples.
    const int debut = (base - 8) & masque;

    // The 16 samples as one contiguous run, copied out only where the ring wraps.
    float copie[16];
    const float* x = ligne + debut;
    if (debut + 16 > masque + 1)
    {
        for (int j = 0; j < 16; ++j)
            copie[j] = ligne[(debut + j) & masque];
        x = copie;
    }

    // Weights interpolated between the two nearest phases, four taps per vector.
    v4d somme {};
    for (int k = 0; k < 16; k += 4)
    {
        const v4d a = charger (t0 + k);
        const v4d poids = a + (charger (t1 + k) - a) * u;
        somme += poids * chargerFlottants (x + k);
    }
    return (somme[0] + somme[2]) + (somme[1] + somme[3]);
}

} // namespace korvane::reference
