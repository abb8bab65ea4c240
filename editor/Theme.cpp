#include "editor/Theme.h"

namespace korvane::theme
{
Suivi::Suivi (std::function<void (bool)> rappelInitial)
    : rappel (std::move (rappelInitial)),
      sombre (juce::Desktop::getInstance().isDarkModeActive())
{
}

Suivi::~Suivi()
{
    // Before `rappel` goes, so no notification reaches a half-destroyed owner.
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
}

void Suivi::darkModeSettingChanged()
{
    const bool actuel = juce::Desktop::getInstance().isDarkModeActive();
    if (actuel == sombre)
        return;
    sombre = actuel;
    if (rappel)
        rappel (actuel);
}

SansDessin& SansDessin::instance()
{
    static SansDessin seule;
    return seule;
}
} // namespace korvane::theme
