#pragma once

#include <cstddef>

// Files compiled into the editor (from editor/ressources, by the framework's binary-data support).
namespace korvane::ressources
{
// The window's background picture: a baseline JPEG of 2320 × 1360 pixels, twice
// the window's size, drawn behind the header, the display, the card and the footer.
extern const unsigned char* const fond;
extern const std::size_t fondTaille;
} // namespace korvane::ressources
