#pragma once

#include "dsp/Ducking.h"
#include "dsp/FiltreSvf.h"
#include "dsp/LectureSinc.h"
#include "dsp/ModulationBande.h"
#include "dsp/Reglages.h"
#include "dsp/Surechantillonneur.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The engine's continuous values, smoothed towards their targets.
struct ValeursMoteur
{
    double feedback = 0.35;      // gain per repetition, 0…1.1
    double log2CoupeHaut = 0.0;  // log2 Hz
    double log2CoupeBas = 0.0;   // log2 Hz
    double drive = 0.0;          // 0…1
    double ducking = 0.0;        // 0…1
    double largeur = 1.0;        // 0…1
    double mix = 0.25;           // 0…1
    double gainSortie = 1.0;     // linear
    double modulation = 0.1;     // 0…1
    double poidsMono = 0.0, poidsStereo = 0.0, poidsPingPong = 1.0;

    // Smoothing walks the values as an array, in this order.
    static constexpr int nombre = 12;

    bool operator== (const ValeursMoteur& o) const noexcept
    {
        return feedback == o.feedback && log2CoupeHaut == o.log2CoupeHaut && log2CoupeBas == o.log2CoupeBas
            && drive == o.drive && ducking == o.ducking && largeur == o.largeur && mix == o.mix
            && gainSortie == o.gainSortie && modulation == o.modulation && poidsMono == o.poidsMono
            && poidsStereo == o.poidsStereo && poidsPingPong == o.poidsPingPong;
    }
};
static_assert (sizeof (ValeursMoteur) == ValeursMoteur::nombre * sizeof (double), "smoothing copies the values as an array");

// The states of one filter on both lines (left, right lanes).
struct EtatsSvfPaire
{
    korvane::Paire ic1 {}, ic2 {};
};

// Optional per-sample outputs of one call.
struct SortiesMesure
{
    float* niveauEchos = nullptr;       // echo level
    float* reductionDucking = nullptr;  // ducking reduction in dB
};

// The echo engine: two delay lines with a feedback loop that filters,
// saturates (8× oversampled) and rewrites each repetition; tape wow and
// flutter on the read side; click-free time changes; ducking; Mono, Stereo and
// Ping-Pong; width; the dry/echo mix law and output gain.
// Latency of the dry path: 0. The saturator's 78 samples are compensated in the loop.
class MoteurEcho
{
public:
    static constexpr int latenceSaturation = 78;

    MoteurEcho();

    // Not real-time: allocates the lines for this sample rate, then clears everything.
    void preparer (double frequence);

    // Clears every signal state; the next block takes its settings at once.
    void reinitialiser() noexcept;

    // Processes n samples in place. canaux[1] may be null (mono); sorties and its
    // pointers may be null. Does nothing before preparer().
    void traiter (float* const canaux[2], int nbCanaux, int nbEchantillons, const Reglages& reglages,
                  SortiesMesure* sorties) noexcept;

    // Echo period of the last block in ms, and the ducking at its end in dB; any thread.
    double retardCibleMs() const noexcept { return retardCibleMsPublie.load (std::memory_order_relaxed); }
    float reductionDucking() const noexcept { return reductionDuckingPubliee.load (std::memory_order_relaxed); }

    int longueurLigne() const noexcept { return masque + 1; }

    // Lets tests compare the idle shortcut with the full computation.
    void autoriserRaccourciSilence (bool oui) noexcept { raccourciSilence = oui; }
    int64_t echantillonsRaccourcis() const noexcept { return compteRaccourcis; }
    // Samples the loop has run through the chain's run form.
    int64_t echantillonsEnSuites() const noexcept { return compteSuites; }
    bool auReposMaintenant() const noexcept { return auRepos; }
    // Slots of each line cleared by the last call, and whether the lines hold
    // nothing left over from before the last idle period.
    int echantillonsVidesDernierBloc() const noexcept { return videsDernierBloc; }
    bool lignesPropres() const noexcept { return distanceValide > masque; }

    // Slots of each line cleared per sample processed, on top of those the write head passes.
    static constexpr int facteurNettoyage = 16;

    double tempsLissage = 0.02;

private:
    void fixerCibles (const Reglages& r) noexcept;
    void lisserSuite (ValeursMoteur* sortie, int n) noexcept;
    // Which filters' designs moved within a smoothed run (their per-sample designs are then in coefsSuite*).
    struct DesignsDuRun
    {
        bool haut = false, bas = false;
    };
    DesignsDuRun concevoirSuite (const double* log2Haut, const double* log2Bas, const double* drives, int n, double* gains) noexcept;
    bool peutSeReposer (const float* g, const float* d, int n, bool stereo) noexcept;
    double seuilCalme (bool stereo) const noexcept;
    void viderBoucle() noexcept;
    void nettoyerLignes (int n) noexcept;
    void viderDevant (int n) noexcept;
    struct Retards
    {
        double plusCourt, plusLong;
    };
    Retards retardsDuBloc() const noexcept;
    double porteeLecturesBloc() const noexcept;
    int longueurSuite (int reste) const noexcept;
    // Runs shorter than this go sample by sample: switching the chain's form costs more than they save.
    static constexpr int longueurSuiteMin = 8;
    template <bool Stereo>
    void boucle (float* g, float* d, int n, SortiesMesure* sorties) noexcept;
    template <bool Stereo, int Largeur>
    __attribute__ ((always_inline)) inline void boucleCorps (float* g, float* d, int n, SortiesMesure* sorties) noexcept;
    template <bool Stereo>
    void boucleSilence (float* g, float* d, int n, SortiesMesure* sorties) noexcept;

    double frequence = 48000.0;
    // Each value's smoothing rate, in the order of ValeursMoteur.
    double coefsLissage[ValeursMoteur::nombre] {};
    ValeursMoteur actuel, cible;
    bool lissageEnCours = false, alignerAuProchainBloc = true, pret = false;

    CoefficientsSvf coefsCoupeHaut, coefsCoupeBas;
    EtatsSvfPaire etatCoupeHaut, etatCoupeBas;
    DemiBandesSurechantillonnage demiBandes;
    // Both lines' oversampled saturators, side by side in vector lanes.
    std::unique_ptr<SurechantillonneurStereo> surechantillonneurs;
    double gainDrive = 1.0;
    // Each sample's filter designs in a run that smoothing moves.
    CoefficientsSvf coefsSuiteHaut[SurechantillonneurStereo::runMax], coefsSuiteBas[SurechantillonneurStereo::runMax];
    // Each sample's smoothed values while a run smooths.
    ValeursMoteur lissesDuRun[SurechantillonneurStereo::runMax];
    // The inputs the coefficients above were last computed from.
    double log2CoupeHautCalcule = 0.0, log2CoupeBasCalcule = 0.0, driveCalcule = 0.0;
    bool coefficientsAJour = false;

    std::vector<float> lignes[2];
    int masque = 0, positionEcriture = 0;
    std::unique_ptr<tableSinc> table;

    double retardActuel = 0.0;
    int retardCible = 0;
    bool fondu = false;
    double retardFondu = 0.0;
    int compteFondu = 0, dureeFondu = 1;
    double cosFondu = 1.0, sinFondu = 0.0, pasFondu[2] = { 1.0, 0.0 };

    korvane::ModulationBande modulation;
    korvane::Ducking ducking;

    // Idle: consecutive samples whose line writes stayed within `seuilCompte`;
    // once the whole loop is that quiet and the input is silent, it is cleared to
    // exact zeros and `auRepos` skips the loop until sound or a change returns.
    int64_t compteCalme = 0;
    double seuilCompte = 0.0;
    bool auRepos = false;
    // Going idle makes the lines zeros in principle, not in memory: only the
    // `distanceValide` slots just behind the write head are known to hold zeros or
    // what was written since. Reads further back count as zeros; every call clears
    // a bounded slice further back, until the mark covers the whole line.
    int distanceValide = 1;
    int videsDernierBloc = 0;
    // Largest gain of the sinc reader (sum of |weights| of a row).
    double gainLectureMax = 1.0;
    bool raccourciSilence = true;
    int64_t compteRaccourcis = 0, compteSuites = 0;

    std::atomic<double> retardCibleMsPublie { 0.0 };
    std::atomic<float> reductionDuckingPubliee { 0.0f };

    // The audio thread publishes through these: a lock inside would break its rules.
    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free);
};
