#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvane::theme
{
// The maker's logo: a mark of nine bars in three fading groups, then the
// wordmark "KORVANE", all in paths and in the dark palette's logo colours (it
// sits on the dark background picture). `hauteur` 15 gives a mark of about
// 25.6 × 22.5 px centred on `centreY`, capitals 16 px high on a baseline
// 7.5 px below it, about 124 px in all from `gauche`.
void dessinerLogo (juce::Graphics& g, float gauche, float centreY, float hauteur);

// Width of the whole logo at that height.
float largeurLogo (float hauteur) noexcept;
} // namespace korvane::theme
