#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace korvane::theme
{
// Follows the system's dark-mode setting and calls `rappel` when it changes.
// The owner registers it with the desktop; it unregisters itself on destruction.
class Suivi : public juce::DarkModeSettingListener
{
public:
    explicit Suivi (std::function<void (bool)> rappelInitial);
    ~Suivi() override;

    void darkModeSettingChanged() override;

    std::function<void (bool)> rappel;
    bool sombre = false;
};

// Draws no rotary slider: the knob's inner slider only takes the mouse, the
// knob paints itself.
class SansDessin : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}

    // One instance for the whole program, outliving every component that uses it.
    static SansDessin& instance();
};
} // namespace korvane::theme
