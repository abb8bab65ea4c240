#pragma once

#include "autoreglage/Regles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane::autoreglage
{
enum class Etat { Inactif = 0, Ecoute, Calcul, Applique, Echec };

// The capture rule, shared by the plug-in and the offline renderer: a block
// (samples debut … debut + n of `bloc`) whose peak is below −60 dBFS is left out;
// otherwise as much of it as fits is copied at `position` (a capture channel
// beyond the block's repeats its last channel). Returns the samples added.
// No lock, no allocation.
int ajouterSiSonore (juce::AudioBuffer<float>& capture, int position, const juce::AudioBuffer<float>& bloc,
                     int debut, int n) noexcept;

// The controller behind the Auto button: listens to six seconds of the track's
// input, analyses a copy on a worker thread, applies the result as host
// gestures and keeps the values it overwrote for the next click.
class Auto : private juce::Timer
{
public:
    Auto() = default;
    ~Auto() override;

    // Message thread, from prepareToPlay.
    void preparerCapture (double frequence, int canaux);
    // Audio thread: copies the dry block while listening. No lock, no allocation.
    void capturer (const juce::AudioBuffer<float>& bloc) noexcept;

    // Message thread: the click (start, stop or revert, by state).
    void basculer (juce::AudioProcessorValueTreeState& arbre);
    Etat etat() const noexcept { return (Etat) etatActuel.load(); }
    float progression() const noexcept;
    int echantillonsCaptures() const noexcept { return positionEcriture.load (std::memory_order_relaxed); }
    juce::String texteEtat() const;

    std::function<Resultat (const juce::AudioBuffer<float>&, double)> fonctionAnalyse;

private:
    void timerCallback() override;
    void fixerTexte (const juce::String& texte);
    void echouer (const juce::String& message);
    void appliquer (const std::vector<std::pair<juce::String, float>>& valeurs);
    void calculer (double frequence);

    // Also guards the capture buffer's size, its rate and debutMs: hosts may call
    // prepareToPlay (which resizes it) on their audio thread while the timer runs.
    mutable std::mutex verrou;
    juce::AudioBuffer<float> captureAudio, copieAnalyse;
    std::atomic<int> longueurCapture { 0 };   // captureAudio's length, for the editor's progress
    double frequenceCapture = 0.0;
    double debutMs = 0.0;
    std::atomic<int> positionEcriture { 0 };   // written by the audio thread, read by the timer
    std::atomic<bool> capture { false }, resultatPret { false };
    std::atomic<int> etatActuel { (int) Etat::Inactif };
    // The capture runs on the audio thread, which must never wait on a hidden lock.
    static_assert (std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
    juce::AudioProcessorValueTreeState* arbre = nullptr;
    std::thread travailleur;
    std::vector<std::pair<juce::String, float>> valeursResultat, valeursSauvees;
    juce::String resumeResultat, erreurResultat;
    juce::String texte;
};
} // namespace korvane::autoreglage
