#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// What the editor tests share: texts written in UTF-8, a host that records
// gestures, synthetic mouse events and painting into an image.
namespace essai
{
// A text written in UTF-8 in the source.
inline juce::String u (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

// Stands in for the host: counts the gestures and changes it is told about.
struct HoteEcoute : juce::AudioProcessorListener
{
    explicit HoteEcoute (juce::AudioProcessor& p) : processeur (p) { processeur.addListener (this); }
    ~HoteEcoute() override { processeur.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changements; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++debuts; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++fins; }

    juce::AudioProcessor& processeur;
    int changements = 0, debuts = 0, fins = 0;
};

inline juce::MouseEvent souris (juce::Component& c, juce::Point<float> position, juce::ModifierKeys touches = {},
                                int clics = 1, juce::Point<float> depart = { -1.0f, -1.0f }, bool glisse = false)
{
    const auto maintenant = juce::Time::getCurrentTime();
    if (depart.x < 0.0f)
        depart = position;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, touches, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, maintenant, depart, maintenant, clics, glisse);
}

inline juce::ModifierKeys boutonGauche (juce::ModifierKeys autres = {})
{
    return autres.withFlags (juce::ModifierKeys::leftButtonModifier);
}

// The component painted alone on a transparent image of its size.
inline juce::Image peindre (juce::Component& c, float echelle = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (c.getWidth() * echelle), juce::roundToInt (c.getHeight() * echelle), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (echelle));
    c.paintEntireComponent (g, false);
    return image;
}

// Largest difference of the four channels.
inline int ecart (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}
} // namespace essai
