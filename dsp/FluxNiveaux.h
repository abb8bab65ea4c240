#pragma once

#include "dsp/MoteurEcho.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace korvane
{
// The level feed. The audio thread measures each block (the dry input's peak)
// and each slice (input, echo and ducking levels, sample by sample); the
// report thread takes the accumulators with exchange, the display reads the
// 10 ms history with relaxed loads. Nothing here locks or allocates.
class FluxNiveaux
{
public:
    static constexpr int taillePoints = 1024;    // history points: 10.24 s
    static constexpr int tailleTranche = 1024;   // most samples in one slice

    FluxNiveaux() noexcept;

    // Message thread, never during a callback: one point per 10 ms at this rate.
    // Clears the point in progress; the history and accumulators are kept.
    void preparer (double frequence) noexcept;


    // Audio thread, per slice of at most tailleTranche samples: the input levels
    // taken before the engine runs (`droite` null in mono), then the engine
    // writes its echo and ducking levels through the returned outputs.
    SortiesMesure debutTranche (const float* gauche, const float* droite, int n) noexcept;
    // Folds the slice into the history and the block's totals.
    void finTranche (int n) noexcept;
    // Publishes the block's echo peak, ducking sum and sample count; a block
    // whose figures are not finite adds nothing.
    void finBloc (int n) noexcept;
    // After finBloc, unless the host bypasses: the dry input's peak over the block
    // (taken from the slices' input levels, so the block is read only once) joins
    // the report, and a block above 0.001 is sound at the clock's time, which is
    // read only then.
    void mesurerEntree (double (*horlogeMs)()) noexcept;

    // What the report thread takes: everything since the last time, each
    // accumulator exchanged with 0, so no sample counts twice.
    struct Releve
    {
        float creteEntree = 0.0f, creteEchos = 0.0f;
        double sommeDucking = 0.0;
        int64_t compte = 0;
    };
    Releve prelever() noexcept;

    std::atomic<double> dernierSon { 0.0 };   // ms counter at the last block with sound
    std::atomic<float> creteEntree { 0.0f }, creteEchos { 0.0f };
    std::atomic<double> sommeDucking { 0.0 };
    std::atomic<int64_t> compteEchantillons { 0 };

    // Per point, the maximum over its 10 ms of the input and echo magnitudes and
    // of the ducking reduction in dB; point P lives at index P & 1023.
    std::array<std::atomic<float>, taillePoints> historiqueEntree {}, historiqueEchos {}, historiqueDucking {};
    // Points written so far; past the largest int it goes on at 1024, keeping the last 1024 valid.
    std::atomic<int> positionHistorique { 0 };
    int pasHistorique = 480;   // samples per point

    // The audio thread shares everything above through atomics alone; none may hide a lock.
    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                   && std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

private:
    int compteurHistorique = 0;
    float maxEntree = 0.0f, maxEchos = 0.0f, maxDucking = 0.0f;
    float creteBloc = 0.0f;
    float creteEntreeBloc = 0.0f, creteEntreeDernierBloc = 0.0f;
    double sommeBloc = 0.0;
    std::array<float, tailleTranche> niveauxEntree {}, niveauxEchos {}, niveauxDucking {};
};
} // namespace korvane
