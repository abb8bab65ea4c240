#pragma once

#include "autoreglage/Analyse.h"
#include "dsp/Reglages.h"

#include <utility>
#include <vector>

// From a capture to a complete set of delay settings, with the mix fitted to
// how loud the echoes come out on this very material, and a one-line French summary.
namespace korvane::autoreglage
{
struct Resultat
{
    std::vector<std::pair<juce::String, float>> reglages;  // parameter id, value in its own units
    juce::String resume;
    juce::String erreur;
};

struct ChoixAuto
{
    TypeSource typeSource = TypeSource::Voix;
    Reglages reglagesMoteur;
    double niveauCible = -12.0;   // dB of the echoes relative to the dry signal
    double niveauMesure = 0.0;    // dB measured at mix 100 %
};

Resultat regler (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste, double tempo);
ChoixAuto choisirReglages (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste, double tempo);
// The same, with the features already computed from this capture.
ChoixAuto choisirReglages (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste,
                           double tempo, const Caracteristiques& c);
// dB of the echoes at mix 100 % (ducking off) against the dry signal heard through
// the same low and high cuts once; DC offsets left out of both.
double mesurerEchos (const juce::AudioBuffer<float>& capture, double frequence, const Reglages& reglages);
juce::String virguleDecimale (double valeur);

// The settings of one kind before the echo time is fitted and the mix measured.
ChoixAuto reglagesDuType (TypeSource type, double tempo);
// Moves the note one step at a time until the echo time fits the kind's window.
void ajusterTemps (ChoixAuto& choix);
// The mix that puts the echoes at the target level, 5 … 50 %.
float mixPourNiveau (double niveauCible, double niveauMesure);
juce::String resume (const ChoixAuto& choix, const Caracteristiques& c, double tempo);
} // namespace korvane::autoreglage
