#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <string>

// What the Auto button hears: seven features of a capture and, with the host's
// track name, the kind of source. Pure functions; no state survives a call.
namespace korvane::autoreglage
{
struct Caracteristiques
{
    double syllabesParSeconde = 0.0;  // syllable-like peaks per second, long pauses excluded
    double partActive = 0.0;          // share of active 10 ms frames
    double partGrave = 0.0;           // share of energy below 150 Hz
    double partMedium = 0.0;
    double partAigu = 0.0;            // share of energy above 5 kHz
    double chuteMediane = 0.0;        // median level fall 120 ms after a peak, dB
    double secondesActives = 0.0;
};

enum class TypeSource { VoixRapRapide = 0, Voix, Lead, Nappes, Batterie, Basse, Effets };

enum class CategorieNom { Kick = 0, CaisseClaire, Percussions, Basse, Sub808, Chant, Choeurs, Melodie,
                          Accords, Bruitages, Kit, Inconnue, Bus };

// The DC offset of each of the capture's first two channels (0 for one it lacks):
// its mean, when that carries more than 1/1000 (−30 dB) of the channel's energy,
// otherwise 0. The analysis and the echo measurement leave it out: nobody hears it.
std::array<double, 2> composantesContinues (const juce::AudioBuffer<float>& capture);

Caracteristiques analyserSource (const juce::AudioBuffer<float>& capture, double frequence);
TypeSource typeDepuisSon (const Caracteristiques& c);
bool estNomDeBus (const std::string& nom);
CategorieNom classerNomPiste (const std::string& nom);
TypeSource typeFinal (const juce::String& nomPiste, const Caracteristiques& c);
juce::String nomType (TypeSource type);
} // namespace korvane::autoreglage
