#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// The saved state, read without the framework's XML parser: the host's bytes
// are untrusted (damaged or foreign projects), so only the exact format the
// plug-in writes is accepted, in one linear pass, without recursion.
//
//   "VC2!", 32-bit little-endian length, then one line of UTF-8 XML:
//   an optional XML declaration, the root <MIRAVEL> and its <PARAM id=… value=…/>
//   children (self-closing or empty), attributes in any order and quoting (at
//   most 16 on an element), the five named XML escapes and numeric character
//   references.
namespace korvane::etat
{
// What a state says about each identifier asked for, in the order asked:
// its value, or nothing when no PARAM names it (or its value is empty).
using Lecture = std::vector<std::optional<double>>;

// Nothing when the state is refused: too short, wrong magic, non-positive
// length, text outside the format above, a value that is not a finite decimal
// number, or more than the plug-in could ever have written (a text over 64 KiB,
// an attribute's name or value over 64 characters). A decimal too small for a
// double reads as the nearest one (0 or a denormal). When an identifier appears more than once, its last entry counts.
// Identifiers not asked for are ignored.
std::optional<Lecture> lire (const void* donnees, std::size_t taille, const char* const* ids, std::size_t nombreIds);
} // namespace korvane::etat
