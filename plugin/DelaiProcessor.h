#pragma once

#include "autoreglage/Auto.h"
#include "dsp/FluxNiveaux.h"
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
    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    // The level feed; its members go by their usual names here too. The report
    // thread empties the accumulators, the display reads the 10 ms history.
    korvane::FluxNiveaux flux;
    std::atomic<double>& dernierSon = flux.dernierSon;
    std::atomic<float>& creteEntree = flux.creteEntree;
    std::atomic<float>& creteEchos = flux.creteEchos;
    std::atomic<double>& sommeDucking = flux.sommeDucking;
    std::atomic<int64_t>& compteEchantillons = flux.compteEchantillons;
    static constexpr int taillePointsHistorique = korvane::FluxNiveaux::taillePoints;
    std::array<std::atomic<float>, taillePointsHistorique>& historiqueEntree = flux.historiqueEntree;
    std::array<std::atomic<float>, taillePointsHistorique>& historiqueEchos = flux.historiqueEchos;
    std::array<std::atomic<float>, taillePointsHistorique>& historiqueDucking = flux.historiqueDucking;
    std::atomic<int>& positionHistorique = flux.positionHistorique;
    int& pasHistorique = flux.pasHistorique;

    // Raw (plain-unit) parameter values in layout order.
    std::array<std::atomic<float>*, korvane::nombreParametres> valeursBrutes {};

    std::unique_ptr<FilMesures> filMesures;

    korvane::autoreglage::Auto autoReglage;

    // The tail depends on the host tempo and on note, rhythm, time, sync and
    // feedback. Every 250 ms on the message thread (the audio thread only stores
    // the tempo, lock-free), a tail that differs from the one last announced is
    // announced through updateHostDisplay. Returns whether it announced one.
    bool annoncerQueueSiChangee();

private:
    class VeilleQueue final : public juce::Timer
    {
    public:
        explicit VeilleQueue (DelaiProcessor& p) : processeur (p) {}
        ~VeilleQueue() override { stopTimer(); }
        void timerCallback() override { processeur.annoncerQueueSiChangee(); }

    private:
        DelaiProcessor& processeur;
    };

    double queueAnnoncee = 0.0;   // message thread only
    // Last member: it stops before anything it reads goes.
    VeilleQueue veilleQueue { *this };

    int canauxPrincipaux() const noexcept;
    // Output channels the input bus does not feed carry silence, never stale data.
    void effacerSortiesSansEntree (juce::AudioBuffer<float>& buffer, int canaux) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelaiProcessor)
};
