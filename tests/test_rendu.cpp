// The command-line renderer, run as users run it.
#include <juce_audio_formats/juce_audio_formats.h>

#include "Aide.h"

#include <gtest/gtest.h>

namespace
{
using essai::lancer;
} // namespace

// The tail at a slow tempo is longer than at 120 BPM: the file must hold all of
// it, down to silence, whatever the tempo.
TEST (Rendu, QueueEntiereAuxTempsLents)
{
    const juce::TemporaryFile fichier (".wav");
    const double tempos[] = { 120.0, 60.0, 30.0 };
    for (double tempo : tempos)
    {
        SCOPED_TRACE (juce::String (tempo) + " BPM");
        // The defaults: the generated 4 s signal, feedback 35 % (−9.1 dB: 7 + 1
        // repeats) of a quarter note, 60 / tempo s.
        const auto s = lancer ({ MIRAVEL_RENDU, "--plugin", MIRAVEL_BUNDLE_CONSTRUIT, "--tempo", juce::String (tempo),
                                 "--float", fichier.getFile().getFullPathName() });
        ASSERT_EQ (s.code, 0) << s.texte;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> lecteur (wav.createReaderFor (fichier.getFile().createInputStream().release(), true));
        ASSERT_NE (lecteur, nullptr);
        const double f = lecteur->sampleRate;
        const auto n = (int) lecteur->lengthInSamples;
        EXPECT_NEAR (n / f, 4.0 + 8.0 * 60.0 / tempo + 0.1, 0.01);

        juce::AudioBuffer<float> audio ((int) lecteur->numChannels, n);
        lecteur->read (&audio, 0, n, 0, true, true);
        const int fin = (int) std::lround (0.25 * f);
        float crete = 0.0f, creteQueue = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            crete = std::max (crete, audio.getMagnitude (c, n - fin, fin));
            creteQueue = std::max (creteQueue, audio.getMagnitude (c, (int) (4.0 * f), n - fin - (int) (4.0 * f)));
        }
        EXPECT_LT (juce::Decibels::gainToDecibels (crete, -200.0f), -80.0f);
        EXPECT_GT (juce::Decibels::gainToDecibels (creteQueue), -40.0f);   // echoes after the input, not silence
    }
}
