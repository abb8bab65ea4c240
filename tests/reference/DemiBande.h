#pragma once

#include <vector>

namespace korvane::reference
{

// Modified Bessel function of the first kind, order 0 (Kaiser windows).
double besselI0 (double x) noexcept;

// Kaiser-windowed half-band low-pass, split into its two polyphase branches.
struct FiltreDemiBande
{
    std::vector<double> pairs;    // taps at even indices: every non-zero side tap
    std::vector<double> impairs;  // taps at odd indices: zeros and the centre 0.5
    int longueur = 0;
};

// `longueur` odd; the side taps are scaled to sum to exactly 0.5.
FiltreDemiBande concevoirDemiBande (int longueur, double beta);

} // namespace korvane::reference
