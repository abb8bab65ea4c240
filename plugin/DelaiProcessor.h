#pragma once

#include "autoreglage/Auto.h"
#include "dsp/MoteurEcho.h"
#include "dsp/Reglages.h"
#include "plugin/Parametres.h"
#include "reseau/Membre.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The plug-in's audio processor: one per instance, created by the host through
// the VST3 factory. It is only the chain of its parts.
class DelaiProcessor : public juce::AudioProcessor
{
public:
    // The network member looks for its leader from this base port on.
    explicit DelaiProcessor (int portReseau = korvane::reseau::portDeBase());
    ~DelaiProcessor() override;

    const juce::String getName() const override { return "Miravel"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override { moteur.reinitialiser(); }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // VST3 validators reject a program without a name.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void updateTrackProperties (const TrackProperties& proprietes) override;

    // Settings snapshot from the raw parameter values; lock-free, any thread.
    Reglages lireReglages() const;

    // Runs the engine over the block in slices of at most 1024 samples and
    // feeds the display history and the report accumulators.
    void traiterParTranches (juce::AudioBuffer<float>& buffer, int canaux, const Reglages& reglages) noexcept;

    // Every 300 ms: empties the report accumulators and, while linked and
    // hearing sound, sends a "mesures" report to the leader.
    class FilMesures final : public juce::Thread
    {
    public:
        explicit FilMesures (DelaiProcessor& p) : juce::Thread ("Delai mesures"), processeur (p) {}
        void run() override;

        // One pass after the 300 ms wait; the report, or void when none is due.
        juce::var passe (double maintenantMs);

    private:
        DelaiProcessor& processeur;
    };

    // The parameter list the network sends, and the leader's two ways of setting one.
    juce::var listeParametres() const;
    void reglerDepuisReseau (const juce::String& id, double valeur, bool brut);

    juce::AudioProcessorValueTreeState parametres;
    MoteurEcho moteur;
    korvane::reseau::Membre membre;

    // Host tempo in BPM, written by the audio callback.
    std::atomic<double> tempoHote { 120.0 };
    std::atomic<bool> tempoHoteConnu { false };
    // The rate of the last prepareToPlay, 0 before it. The editor reads this, not
    // getSampleRate(): hosts may prepare on their audio thread, and the framework's
    // own field is a plain double.
    std::atomic<double> frequencePreparee { 0.0 };

    // Level feed. Accumulators are taken by the report thread with exchange(0).
    std::atomic<double> dernierSon { 0.0 };  // ms counter at the last block with sound
    std::atomic<float> creteEntree { 0.0f }, creteEchos { 0.0f };
    std::atomic<double> sommeDucking { 0.0 };
    std::atomic<int64_t> compteEchantillons { 0 };

    // Display history: one point per 10 ms, the last 1024 points.
    static constexpr int taillePointsHistorique = 1024;
    std::array<std::atomic<float>, taillePointsHistorique> historiqueEntree {}, historiqueEchos {}, historiqueDucking {};
    std::atomic<int> positionHistorique { 0 };

    // The audio thread shares everything above through atomics alone; none may hide a lock.
    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                   && std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
                   && std::atomic<int64_t>::is_always_lock_free);

    // Raw (plain-unit) parameter values in layout order.
    std::array<std::atomic<float>*, korvane::nombreParametres> valeursBrutes {};

    std::unique_ptr<FilMesures> filMesures;

    int pasHistorique = 480;

private:
    int canauxPrincipaux() const noexcept;
    // Output channels the input bus does not feed carry silence, never stale data.
    void effacerSortiesSansEntree (juce::AudioBuffer<float>& buffer, int canaux) const noexcept;

    int compteurHistorique = 0;
    float maxEntree = 0.0f, maxEchos = 0.0f, maxDucking = 0.0f;
    static constexpr int tailleTranche = 1024;
    std::array<float, tailleTranche> niveauxEntree {}, niveauxEchos {}, niveauxDucking {};

public:
    korvane::autoreglage::Auto autoReglage;

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelaiProcessor)
};
