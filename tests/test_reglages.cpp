/*
 * Checks how a set of delay settings turns into a delay time in seconds, how a time in
 * milliseconds is matched back to a note and rhythm, and how the processor's raw parameter values
 * become those settings. The conversion and matching tests run tables of cases through one call
 * each, mixing ordinary values with out-of-range and non-finite ones. The last test writes to a
 * processor's raw values and host tempo, then takes a new reading, since a reading is a snapshot.
 */
#include "dsp/Reglages.h"
#include "plugin/DelaiProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nonNombre = std::numeric_limits<double>::quiet_NaN();

// Leaves sync at its default, which must be on for the synchronised cases to mean anything.
Reglages synchro (int note, int rythme, double tempo)
{
    Reglages r;
    r.note = note;
    r.rythme = rythme;
    r.tempo = tempo;
    return r;
}
} // namespace

TEST (Reglages, TempsRetardSynchronise)
{
    // Note 3 lasts one beat and each step doubles or halves it; rhythm 1 multiplies by 1.5 and 2
    // by 2/3. So { 2, 1, 120 } is 0.25 s × 1.5 = 0.375 s.
    const struct { int note, rythme; double tempo, secondes; } cas[] = {
        { 3, 0, 120.0, 0.5 },
        { 2, 1, 120.0, 0.375 },
        { 3, 2, 90.0, 4.0 / 9.0 },
        { 5, 1, 20.0, 6.0 },          // 18 s, held at the 6 s line length
        { 3, 0, 0.0, 3.0 },           // tempo 0 and negatives clamp to 20 BPM
        { 3, 0, -50.0, 3.0 },
        { 3, 0, inf, 0.5 },           // non-finite tempo falls back to 120 BPM
        { 3, 0, nonNombre, 0.5 },
        { 3, 0, 5000.0, 60.0 / 999.0 },
        { 9, 0, 120.0, 2.0 },         // out-of-range note acts as 1/1
        { -1, 0, 120.0, 0.0625 },     // … or as 1/32
        { 0, 2, 999.0, 0.0050050050 },
    };

    for (const auto& c : cas)
        EXPECT_NEAR (synchro (c.note, c.rythme, c.tempo).tempsRetard(), c.secondes, 1e-9)
            << c.note << " " << c.rythme << " @ " << c.tempo;

    EXPECT_DOUBLE_EQ (Reglages().tempsRetard(), 0.5);
}

TEST (Reglages, TempsRetardLibre)
{
    // Free times are held between 3 ms and 2 s, and NaN falls back to 300 ms.
    const struct { float ms; double secondes; } cas[] = {
        { 300.0f, 0.3 }, { 1.0f, 0.003 }, { 5000.0f, 2.0 }, { std::numeric_limits<float>::quiet_NaN(), 0.3 },
        { 37.5f, 0.0375 },
    };

    for (const auto& c : cas)
    {
        Reglages r;
        r.sync = false;
        r.temps = c.ms;
        EXPECT_NEAR (r.tempsRetard(), c.secondes, 1e-12) << c.ms;
    }
}

TEST (Reglages, NoteLaPlusProche)
{
    const struct { double ms, tempo; int note, rythme; } cas[] = {
        { 375.0, 120.0, 2, 1 },
        { 500.0, 120.0, 3, 0 },
        { 0.0, 120.0, 0, 2 },       // behaves as 0.001 ms: the shortest value, 1/32 triplet
        { nonNombre, 120.0, 3, 0 },
        { 1000.0, 120.0, 4, 0 },    // 1/2 straight beats 1/4 dotted-and-more
        { 750.0, 120.0, 3, 1 },
        { 333.333, 120.0, 3, 2 },
        { 100000.0, 120.0, 5, 1 },
        { 500.0, nonNombre, 3, 0 },
    };

    for (const auto& c : cas)
    {
        // -7 is no valid index, so an output left unwritten fails the test.
        int note = -7, rythme = -7;
        noteLaPlusProche (c.ms, c.tempo, note, rythme);
        EXPECT_EQ (note, c.note) << c.ms << " ms";
        EXPECT_EQ (rythme, c.rythme) << c.ms << " ms";
    }
}

// Equal ratio distances: straight beats dotted. 1/4 dotted = 750 ms and
// 1/2 straight = 1000 ms at 120 BPM; their geometric mean is equidistant.
TEST (Reglages, EgaliteFavoriseLeDroit)
{
    int note, rythme;
    // About 866.03 ms, a ratio of 1.1547 from both 750 and 1000.
    noteLaPlusProche (std::sqrt (750.0 * 1000.0), 120.0, note, rythme);
    EXPECT_EQ (note, 4);
    EXPECT_EQ (rythme, 0);
}

TEST (Reglages, LectureDesValeursBrutes)
{
    DelaiProcessor p;
    const Reglages frais = p.lireReglages();
    EXPECT_TRUE (frais.sync);
    EXPECT_EQ (frais.note, 3);
    EXPECT_EQ (frais.mode, 2);
    EXPECT_FLOAT_EQ (frais.temps, 300.0f);
    EXPECT_DOUBLE_EQ (frais.tempo, 120.0);
    EXPECT_FLOAT_EQ (frais.coupeHaut, 8000.0f);

    // Raw values are written directly, as a host's automation could leave them between steps.
    p.valeursBrutes[3]->store (123.456f);
    p.valeursBrutes[1]->store (2.5f);
    p.valeursBrutes[2]->store (7.0f);
    p.valeursBrutes[5]->store (-1.0f);
    p.valeursBrutes[4]->store (35.5f);
    p.valeursBrutes[13]->store (-3.26f);
    p.valeursBrutes[0]->store (0.4f);
    p.tempoHote.store (87.5);

    // Times and output level snap to 0.1, feedback to whole numbers, and choices are held in
    // range: 7 gives 2, -1 gives 0.
    Reglages r = p.lireReglages();
    EXPECT_FLOAT_EQ (r.temps, 123.5f);
    EXPECT_EQ (r.note, 2);
    EXPECT_EQ (r.rythme, 2);
    EXPECT_EQ (r.mode, 0);
    EXPECT_FLOAT_EQ (r.feedback, 36.0f);
    EXPECT_FLOAT_EQ (r.sortie, -3.3f);
    EXPECT_FALSE (r.sync);
    EXPECT_DOUBLE_EQ (r.tempo, 87.5);

    // With 2.5 read as 2 above, 3.5 read as 4 pins halves to the even neighbour.
    p.valeursBrutes[1]->store (3.5f);
    EXPECT_EQ (p.lireReglages().note, 4);
}
