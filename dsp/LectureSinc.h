#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

// Windowed-sinc fractional delay: 16 taps, 257 phases with linear interpolation
// between them (Kaiser window, β = 7).
using tableSinc = std::array<std::array<double, 16>, 257>;

void remplirTableSinc (tableSinc& table) noexcept;

// Reads `ligne` (power-of-two length, `masque` = length − 1) `retard` samples
// behind `positionEcriture`, the slot to be written next. retard ≥ 9, so the
// kernel never reaches a slot not yet written in this cycle.
double lireLigne (const float* ligne, int masque, int positionEcriture, const tableSinc& table, double retard) noexcept;

namespace korvane
{
// lireLigne's body, for loops that want it inlined (and compiled for their own
// instruction set).
// The 16 taps x[0…15] weighed by the kernel of fractional part fr (0 < fr < 1).
// Largeur: doubles per vector, 8 where the caller is compiled for AVX-512.
template <int Largeur = 4>
__attribute__ ((always_inline)) inline double sommeSinc (const float* x, const tableSinc& table, double fr) noexcept
{
    typedef double v4d __attribute__ ((vector_size (32)));
    typedef float v4f __attribute__ ((vector_size (16)));
    typedef double v8d __attribute__ ((vector_size (64)));
    typedef float v8f __attribute__ ((vector_size (32)));

    const double t = fr * 256.0;
    const int r = t < 255.0 ? (int) t : 255;
    const double u = t - r;
    const double* t0 = table[(std::size_t) r].data();
    const double* t1 = table[(std::size_t) r + 1].data();

    // Weights interpolated between the two nearest phases, a vector of taps at a time.
    using V = std::conditional_t<Largeur == 8, v8d, v4d>;
    using F = std::conditional_t<Largeur == 8, v8f, v4f>;
    V somme {};
    for (int k = 0; k < 16; k += Largeur)
    {
        V a, b;
        F f;
        __builtin_memcpy (&a, t0 + k, sizeof (a));
        __builtin_memcpy (&b, t1 + k, sizeof (b));
        __builtin_memcpy (&f, x + k, sizeof (f));
        const V poids = a + (b - a) * u;
        somme += poids * __builtin_convertvector (f, V);
    }
    v4d s4;
    if constexpr (Largeur == 8)
        s4 = v4d { somme[0], somme[1], somme[2], somme[3] } + v4d { somme[4], somme[5], somme[6], somme[7] };
    else
        s4 = somme;
    return (s4[0] + s4[2]) + (s4[1] + s4[3]);
}

template <int Largeur = 4>
__attribute__ ((always_inline)) inline double lireLigneEnLigne (const float* ligne, int masque, int positionEcriture,
                                                                const tableSinc& table, double retard) noexcept
{
    const int i = (int) retard;
    const double fr = retard - i;
    const int base = positionEcriture - i;

    if (fr == 0.0)
        return ligne[base & masque];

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
    return sommeSinc<Largeur> (x, table, fr);
}

// The same read where only the `valide` slots just behind positionEcriture hold
// what they should, and everything further back stands for zeros: stale taps
// read as 0, so the result is exactly that of a line really holding zeros there.
template <int Largeur = 4>
__attribute__ ((always_inline)) inline double lireLigneMasquee (const float* ligne, int masque, int positionEcriture,
                                                                const tableSinc& table, double retard, int valide) noexcept
{
    const int i = (int) retard;
    // The kernel's taps lie i − 7 … i + 8 slots back (only i for a whole delay).
    if (i + 8 <= valide)
        return lireLigneEnLigne<Largeur> (ligne, masque, positionEcriture, table, retard);
    const double fr = retard - i;
    if (fr == 0.0)
        return i <= valide ? (double) ligne[(positionEcriture - i) & masque] : 0.0;
    if (i - 7 > valide)
        return 0.0;

    const int debut = positionEcriture - i - 8;
    float copie[16];
    for (int j = 0; j < 16; ++j)
        copie[j] = i + 8 - j <= valide ? ligne[(debut + j) & masque] : 0.0f;
    return sommeSinc<Largeur> (copie, table, fr);
}
} // namespace korvane
