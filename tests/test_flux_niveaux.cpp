#include "dsp/FluxNiveaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using korvane::FluxNiveaux;

namespace
{
// One slice as the processor runs it: input levels before the engine, then the
// engine's echo and ducking levels written through the outputs.
void tranche (FluxNiveaux& f, const std::vector<float>& g, const std::vector<float>& d,
              const std::vector<float>& echos, const std::vector<float>& ducking)
{
    const int n = (int) g.size();
    const auto sorties = f.debutTranche (g.data(), d.empty() ? nullptr : d.data(), n);
    for (int i = 0; i < n; ++i)
    {
        sorties.niveauEchos[i] = echos[(size_t) i];
        sorties.reductionDucking[i] = ducking[(size_t) i];
    }
    f.finTranche (n);
}

std::vector<float> zeros (int n) { return std::vector<float> ((size_t) n, 0.0f); }
} // namespace

TEST (FluxNiveaux, PasDUnPointParFrequence)
{
    // roundToInt(rate × 0.01), halves to even, never below one sample.
    const struct { double frequence; int pas; } cas[] = {
        { 48000.0, 480 }, { 44100.0, 441 }, { 22050.0, 220 }, { 96000.0, 960 },
        { 50.0, 1 }, { 0.0, 1 }, { std::numeric_limits<double>::quiet_NaN(), 1 },
    };
    for (const auto& c : cas)
    {
        FluxNiveaux f;
        f.preparer (c.frequence);
        EXPECT_EQ (f.pasHistorique, c.pas) << c.frequence;
    }
}

TEST (FluxNiveaux, UnPointChevaucheDeuxTranches)
{
    FluxNiveaux f;
    f.preparer (48000.0);   // 480 samples a point

    // Slice 1: 700 samples. Point 0 = samples 0…479, point 1 starts at 480.
    auto g = zeros (700), d = zeros (700), e = zeros (700), u = zeros (700);
    g[100] = 0.5f;
    d[600] = -0.25f;   // right channel counts by magnitude, in point 1
    e[479] = 0.125f;   // last sample of point 0
    u[300] = 6.0f;
    tranche (f, g, d, e, u);
    EXPECT_EQ (f.positionHistorique.load(), 1);
    EXPECT_FLOAT_EQ (f.historiqueEntree[0].load(), 0.5f);
    EXPECT_FLOAT_EQ (f.historiqueEchos[0].load(), 0.125f);
    EXPECT_FLOAT_EQ (f.historiqueDucking[0].load(), 6.0f);

    // Slice 2 (mono): 260 samples complete point 1 (220 carried + 260 = 480).
    auto g2 = zeros (260), e2 = zeros (260), u2 = zeros (260);
    e2[259] = 0.0625f;
    u2[0] = 3.0f;
    tranche (f, g2, {}, e2, u2);
    EXPECT_EQ (f.positionHistorique.load(), 2);
    EXPECT_FLOAT_EQ (f.historiqueEntree[1].load(), 0.25f);
    EXPECT_FLOAT_EQ (f.historiqueEchos[1].load(), 0.0625f);
    EXPECT_FLOAT_EQ (f.historiqueDucking[1].load(), 3.0f);

    // The block: the echo peak, the sum of the reduction over every sample, the count.
    f.finBloc (960);
    const auto r = f.prelever();
    EXPECT_FLOAT_EQ (r.creteEchos, 0.125f);
    EXPECT_DOUBLE_EQ (r.sommeDucking, 9.0);
    EXPECT_EQ (r.compte, 960);
    // Taken: the next reading starts from zero.
    const auto vide = f.prelever();
    EXPECT_EQ (vide.creteEchos, 0.0f);
    EXPECT_EQ (vide.sommeDucking, 0.0);
    EXPECT_EQ (vide.compte, 0);
}

TEST (FluxNiveaux, PreparerRecommenceLePointEnCours)
{
    FluxNiveaux f;
    f.preparer (48000.0);
    auto g = zeros (400);
    g[0] = 0.9f;
    tranche (f, g, {}, zeros (400), zeros (400));
    f.preparer (44100.0);
    // The 400 samples before are dropped, 0.9 with them: the point is 441 new samples.
    tranche (f, zeros (440), {}, zeros (440), zeros (440));
    EXPECT_EQ (f.positionHistorique.load(), 0);
    tranche (f, zeros (1), {}, zeros (1), zeros (1));
    EXPECT_EQ (f.positionHistorique.load(), 1);
    EXPECT_EQ (f.historiqueEntree[0].load(), 0.0f);
}

TEST (FluxNiveaux, UnBlocNonFiniNAjouteRien)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FluxNiveaux f;
    f.preparer (48000.0);

    // A block whose echo peak is infinite adds nothing to the report…
    auto e = zeros (480), u = zeros (480), g = zeros (480);
    e[3] = inf;
    u[4] = 2.0f;
    g[5] = nan;   // and a non-finite input is silence in the history
    tranche (f, g, {}, e, u);
    f.finBloc (480);
    auto r = f.prelever();
    EXPECT_EQ (r.creteEchos, 0.0f);
    EXPECT_EQ (r.sommeDucking, 0.0);
    EXPECT_EQ (r.compte, 0);
    EXPECT_EQ (f.historiqueEntree[0].load(), 0.0f);

    // …and leaves the next block's figures whole.
    auto e2 = zeros (480);
    e2[0] = 0.5f;
    tranche (f, zeros (480), {}, e2, zeros (480));
    f.finBloc (480);
    r = f.prelever();
    EXPECT_FLOAT_EQ (r.creteEchos, 0.5f);
    EXPECT_EQ (r.compte, 480);
}

TEST (FluxNiveaux, SonEtCreteDEntree)
{
    FluxNiveaux f;
    f.preparer (48000.0);
    // One block of 700 samples in two slices, its peak (by magnitude) in the second.
    const auto bloc = [&f] (float crete, double (*horloge)())
    {
        auto fin = zeros (300);
        fin[123] = -crete;
        tranche (f, zeros (400), {}, zeros (400), zeros (400));
        tranche (f, fin, {}, zeros (300), zeros (300));
        f.finBloc (700);
        f.mesurerEntree (horloge);
    };
    // −60 dBFS exactly is not sound, and the clock is not even read.
    bloc (0.001f, [] { return std::numeric_limits<double>::quiet_NaN(); });
    EXPECT_EQ (f.dernierSon.load(), 0.0);
    bloc (0.002f, [] { return 200.0; });
    bloc (0.0015f, [] { return 300.0; });
    EXPECT_EQ (f.dernierSon.load(), 300.0);
    EXPECT_FLOAT_EQ (f.prelever().creteEntree, 0.002f);
    EXPECT_EQ (f.prelever().creteEntree, 0.0f);
}
