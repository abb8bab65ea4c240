#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// The processor benchmarks' input, a second looped: a decaying tone at every
// beat, like a voice's syllables (or silence). Each block copies the next
// stretch of it, around the loop's end: the host's share of the work.
class SourceVoix
{
public:
    SourceVoix (double frequence, int tailleBloc, bool silence) : longueur ((int) frequence), bloc (tailleBloc), source (2, longueur)
    {
        for (int i = 0; i < longueur; ++i)
        {
            const double t = (double) (i % (longueur / 4)) / frequence;
            const auto v = silence ? 0.0f : (float) (0.3 * std::sin (2000.0 * t) * std::exp (-8.0 * t));
            source.setSample (0, i, v);
            source.setSample (1, i, 0.8f * v);
        }
    }

    void remplir (juce::AudioBuffer<float>& audio)
    {
        const int premier = std::min (bloc, longueur - position);
        for (int c = 0; c < 2; ++c)
        {
            audio.copyFrom (c, 0, source, c, position, premier);
            if (premier < bloc)
                audio.copyFrom (c, premier, source, c, 0, bloc - premier);
        }
        position = (position + bloc) % longueur;
    }

private:
    int longueur, bloc, position = 0;
    juce::AudioBuffer<float> source;
};
