// The live display as the editor's timer drives it: one tick (`actualiser`)
// and the paint of what it asked to repaint, into an image at the window's
// scale, the way a host paints the invalidated region. Per tick, three points
// of history (33 ms of 10 ms points): "son" 0 = silence after the last sound
// has scrolled out, 1 = a voice and its echoes written into the history,
// 2 = a voice processed by the plug-in with Ducking at 60 % (the ducking value
// moves the diagram's bars too; the processing itself is not timed).
// Counter "repeints_par_s": repaints per second at 30 ticks per second.
#include "editor/Ecran.h"
#include "editor/Palette.h"
#include "plugin/DelaiProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
// Writes n points of history as the audio thread publishes them, from `point`
// on: a syllable every 300 ms, its echo a little lower, some ducking.
void nourrirHistorique (DelaiProcessor& p, int& point, int n, bool son)
{
    constexpr int masque = DelaiProcessor::taillePointsHistorique - 1;
    for (int i = 0; i < n; ++i, ++point)
    {
        const auto m = (size_t) (point & masque);
        const bool syllabe = son && (point % 30) < 18;
        p.historiqueEntree[m].store (syllabe ? 0.5f : 0.0f);
        p.historiqueEchos[m].store (son ? 0.2f + 0.1f * (float) (point % 7) / 7.0f : 0.0f);
        p.historiqueDucking[m].store (syllabe ? 6.0f : 0.0f);
        p.positionHistorique.store (point + 1);
    }
}

void ecran (benchmark::State& state)
{
    const float echelle = (float) state.range (0);
    const int son = (int) state.range (1);
    const bool voix = son != 0;

    juce::ScopedJuceInitialiser_GUI juce;
    korvane::theme::choisirPalette (korvane::theme::paletteClaire);
    auto p = std::make_unique<DelaiProcessor>();
    DelaiEditor::Ecran e (*p);
    e.setSize (1128, 232);
    if (son == 2)
    {
        auto* r = p->parametres.getParameter ("ducking");
        r->setValueNotifyingHost (r->convertTo0to1 (60.0f));
        p->prepareToPlay (48000.0, 480);
    }
    juce::AudioBuffer<float> tampon (2, 480);
    juce::MidiBuffer midi;
    long phase = 0;
    const auto traiter = [&] (int blocs)
    {
        for (int b = 0; b < blocs; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 480; ++i)
                {
                    // Syllables: 180 ms of a 220 Hz tone every 300 ms.
                    const long t = phase + i;
                    const bool syllabe = (t % 14400) < 8640;
                    tampon.setSample (c, i, syllabe ? 0.4f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * (double) t / 48000.0) : 0.0f);
                }
            phase += 480;
            p->processBlock (tampon, midi);
        }
    };

    juce::Image image (juce::Image::ARGB, juce::roundToInt (1128 * echelle), juce::roundToInt (232 * echelle), true);
    int point = 0;
    const auto nourrir = [&] (int n, bool avecSon) { nourrirHistorique (*p, point, n, avecSon); };
    const auto peindre = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        g.reduceClipRegion (e.zoneRepeinte);
        
        e.paintEntireComponent (g, false);
    };

    // Fill the visible history (and, for silence, let the last sound scroll out).
    if (son == 2)
        traiter (400);
    else
        nourrir (400, true);
    if (! voix)
        nourrir (400, false);
    e.actualiser();
    e.zoneRepeinte = e.getLocalBounds();
    peindre();

    long repeints = 0;
    for (auto _ : state)
    {
        if (son == 2)
        {
            state.PauseTiming();
            traiter (3);
            state.ResumeTiming();
        }
        else
            nourrir (3, voix);
        if (e.actualiser())
        {
            ++repeints;
            peindre();
        }
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    state.counters["repeints_par_s"] = 30.0 * (double) repeints / (double) std::max<juce::int64> (1, state.iterations());
}
// The same through the whole editor, as the host paints its window: the
// editor's timer tick, then every component under the region the display asked
// for (the background behind it included).
void editeur (benchmark::State& state)
{
    const float echelle = (float) state.range (0);
    const bool voix = state.range (1) != 0;

    juce::ScopedJuceInitialiser_GUI juce;
    auto p = std::make_unique<DelaiProcessor>();
    std::unique_ptr<DelaiEditor> ed (static_cast<DelaiEditor*> (p->createEditor()));
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) ed->getWidth() * echelle),
                       juce::roundToInt ((float) ed->getHeight() * echelle), true);
    int point = 0;
    const auto nourrir = [&] (int n, bool son) { nourrirHistorique (*p, point, n, son); };
    const auto peindre = [&] (juce::Rectangle<int> zone)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        g.reduceClipRegion (zone);
        ed->paintEntireComponent (g, false);
    };

    nourrir (400, true);
    if (! voix)
        nourrir (400, false);
    for (int i = 0; i < 5; ++i)
        ed->tic();
    peindre (ed->getLocalBounds());

    long repeints = 0;
    for (auto _ : state)
    {
        nourrir (3, voix);
        if (ed->tic().ecran)
        {
            ++repeints;
            peindre (ed->ecran->zoneRepeinte + ed->ecran->getPosition());
        }
    }
    state.counters["repeints_par_s"] = 30.0 * (double) repeints / (double) std::max<juce::int64> (1, state.iterations());
}
} // namespace

BENCHMARK (editeur)->ArgNames ({ "echelle", "son" })->ArgsProduct ({ { 1, 2 }, { 1, 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (ecran)->ArgNames ({ "echelle", "son" })->ArgsProduct ({ { 1, 2 }, { 1, 2, 0 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
