#pragma once

#include <array>

namespace korvane::reference
{

// Windowed-sinc fractional delay: 16 taps, 257 phases with linear interpolation
// between them (Kaiser window, β = 7).
using tableSinc = std::array<std::array<double, 16>, 257>;

void remplirTableSinc (tableSinc& table) noexcept;

// Reads `ligne` (power-of-two length, `masque` = length − 1) `retard` samples
// behind `positionEcriture`, the slot to be written next. retard ≥ 9, so the
// kernel never reaches a slot not yet written in this cycle.
double lireLigne (const float* ligne, int masque, int positionEcriture, const tableSinc& table, double retard) noexcept;

} // namespace korvane::reference
