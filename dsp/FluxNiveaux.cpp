/*
 * Measures levels slice by slice and shares them with other threads through atomics. For each
 * slice, debutTranche stores the input magnitudes before the engine runs, the engine fills the
 * echo and ducking arrays, and finTranche folds all three into the history point in progress and
 * the block's totals. finBloc then publishes those totals and sets aside the input peak that
 * mesurerEntree reads, so the order of these calls matters.
 */
#include "dsp/FluxNiveaux.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane
{
namespace
{
// A failed exchange reloads the current value and the test runs again. If prelever swaps 0.8 for 0
// while 0.9 is on its way in, the retry compares 0.9 with 0 and stores it. A NaN fails the
// comparison and is never stored.
template <typename T>
void maximumAtomique (std::atomic<T>& a, T v) noexcept
{
    T actuelle = a.load (std::memory_order_relaxed);
    while (v > actuelle && ! a.compare_exchange_weak (actuelle, v, std::memory_order_relaxed))
    {
    }
}

// The sum is recomputed from the reloaded value after each failure, so an exchange with 0 in
// between neither loses v nor brings back the total already taken.
void ajoutAtomique (std::atomic<double>& a, double v) noexcept
{
    double actuelle = a.load (std::memory_order_relaxed);
    while (! a.compare_exchange_weak (actuelle, actuelle + v, std::memory_order_relaxed))
    {
    }
}
} // namespace

FluxNiveaux::FluxNiveaux() noexcept
{
    // Atomics in an array are not zeroed by value-initialisation before C++20.
    for (auto* historique : { &historiqueEntree, &historiqueEchos, &historiqueDucking })
        for (auto& point : *historique)
            point.store (0.0f, std::memory_order_relaxed);
}

void FluxNiveaux::preparer (double frequence) noexcept
{
    // Halves to even, as the framework's roundToInt does: 22050 Hz gives 220.
    const double pas = std::isfinite (frequence) ? std::nearbyint (frequence * 0.01) : 0.0;
    pasHistorique = (int) std::clamp (pas, 1.0, (double) std::numeric_limits<int>::max());
    compteurHistorique = 0;
    maxEntree = maxEchos = maxDucking = 0.0f;
}

void FluxNiveaux::mesurerEntree (double (*horlogeMs)()) noexcept
{
    const float crete = creteEntreeDernierBloc;
    if (crete > 0.001f)
        dernierSon.store (horlogeMs(), std::memory_order_relaxed);
    maximumAtomique (creteEntree, crete);
}

SortiesMesure FluxNiveaux::debutTranche (const float* gauche, const float* droite, int n) noexcept
{
    n = std::clamp (n, 0, tailleTranche);
    if (droite != nullptr)
        for (int j = 0; j < n; ++j)
            niveauxEntree[(size_t) j] = std::max (std::abs (gauche[j]), std::abs (droite[j]));
    else
        for (int j = 0; j < n; ++j)
            niveauxEntree[(size_t) j] = std::abs (gauche[j]);
    // These arrays are reused for every slice: levels the engine leaves unwritten would be those
    // of an earlier slice, and finTranche would count them again.
    return { niveauxEchos.data(), niveauxDucking.data() };
}

void FluxNiveaux::finTranche (int n) noexcept
{
    n = std::clamp (n, 0, tailleTranche);
    // Point by point: each run up to the end of the current point is reduced
    // with plain loops the compiler vectorises.
    for (int j = 0; j < n;)
    {
        // With 480 samples per point and 400 already counted, a slice of 256 splits into a run of
        // 80, which closes the point, and one of 176, which starts the next.
        const int k = std::min (n - j, std::max (1, pasHistorique - compteurHistorique));
        float mg = 0.0f, me = 0.0f, mu = 0.0f;
        for (int q = j; q < j + k; ++q)
        {
            const float g = niveauxEntree[(size_t) q];
            mg = std::max (mg, std::isfinite (g) ? g : 0.0f);
            me = std::max (me, niveauxEchos[(size_t) q]);
            mu = std::max (mu, niveauxDucking[(size_t) q]);
        }
        // The reduction is never negative: a run at zero adds nothing.
        if (mu != 0.0f)
            for (int q = j; q < j + k; ++q)
                sommeBloc += niveauxDucking[(size_t) q];

        compteurHistorique += k;
        maxEntree = std::max (maxEntree, mg);
        maxEchos = std::max (maxEchos, me);
        maxDucking = std::max (maxDucking, mu);
        // The block peaks run on across history points, while the three maxima above restart at
        // each point.
        creteBloc = std::max (creteBloc, me);
        creteEntreeBloc = std::max (creteEntreeBloc, mg);

        if (compteurHistorique >= pasHistorique)
        {
            const int p = positionHistorique.load (std::memory_order_relaxed);
            // The mask works as a modulo because taillePoints is a power of two. The largest int
            // falls on index 1023, so going on at 1024 continues with index 0.
            const auto indice = (size_t) (p & (taillePoints - 1));
            historiqueEntree[indice].store (maxEntree, std::memory_order_relaxed);
            historiqueEchos[indice].store (maxEchos, std::memory_order_relaxed);
            historiqueDucking[indice].store (maxDucking, std::memory_order_relaxed);
            positionHistorique.store (p == std::numeric_limits<int>::max() ? taillePoints : p + 1,
                                      std::memory_order_relaxed);
            compteurHistorique = 0;
            maxEntree = maxEchos = maxDucking = 0.0f;
        }
        j += k;
    }
}

void FluxNiveaux::finBloc (int n) noexcept
{
    // The count is held back along with the sum, so a rejected block does not dilute an average
    // made from the two.
    if (std::isfinite (sommeBloc) && std::isfinite (creteBloc))
    {
        ajoutAtomique (sommeDucking, sommeBloc);
        maximumAtomique (creteEchos, creteBloc);
        compteEchantillons.fetch_add (n, std::memory_order_relaxed);
    }
    sommeBloc = 0.0;
    creteBloc = 0.0f;
    creteEntreeDernierBloc = creteEntreeBloc;
    creteEntreeBloc = 0.0f;
}

FluxNiveaux::Releve FluxNiveaux::prelever() noexcept
{
    Releve r;
    r.creteEntree = creteEntree.exchange (0.0f);
    r.creteEchos = creteEchos.exchange (0.0f);
    r.sommeDucking = sommeDucking.exchange (0.0);
    r.compte = compteEchantillons.exchange (0);
    return r;
}
} // namespace korvane
