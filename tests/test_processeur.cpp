#include "Aide.h"
#include "plugin/DelaiProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

using namespace essai;

namespace
{
std::vector<uint8_t> octets (const juce::MemoryBlock& m)
{
    auto* d = static_cast<const uint8_t*> (m.getData());
    return { d, d + m.getSize() };
}
} // namespace

TEST (Etat, OctetsDUneInstanceNeuve)
{
    DelaiProcessor p;
    const auto m = etat (p);
    const auto b = octets (m);
    ASSERT_GT (b.size(), 9u);

    const std::string attendu =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MIRAVEL>"
        "<PARAM id=\"sync\" value=\"1.0\"/><PARAM id=\"note\" value=\"3.0\"/>"
        "<PARAM id=\"rythme\" value=\"0.0\"/><PARAM id=\"temps\" value=\"300.0\"/>"
        "<PARAM id=\"feedback\" value=\"35.0\"/><PARAM id=\"mode\" value=\"2.0\"/>"
        "<PARAM id=\"coupeHaut\" value=\"8000.0\"/><PARAM id=\"coupeBas\" value=\"150.0\"/>"
        "<PARAM id=\"modulation\" value=\"10.0\"/><PARAM id=\"drive\" value=\"0.0\"/>"
        "<PARAM id=\"ducking\" value=\"0.0\"/><PARAM id=\"largeur\" value=\"100.0\"/>"
        "<PARAM id=\"mix\" value=\"25.0\"/><PARAM id=\"sortie\" value=\"0.0\"/></MIRAVEL>";

    EXPECT_EQ (b[0], 0x56); EXPECT_EQ (b[1], 0x43); EXPECT_EQ (b[2], 0x32); EXPECT_EQ (b[3], 0x21);
    const uint32_t longueur = (uint32_t) b[4] | (uint32_t) b[5] << 8 | (uint32_t) b[6] << 16 | (uint32_t) b[7] << 24;
    EXPECT_EQ (longueur, b.size() - 9);
    EXPECT_EQ (b.back(), 0);
    EXPECT_EQ (std::string (b.begin() + 8, b.end() - 1), attendu);
}

TEST (Etat, AllerRetourExact)
{
    DelaiProcessor a, b;
    eloigner (a);
    const auto m = etat (a);
    ASSERT_NE (valeurs (a), valeurs (b));

    b.setStateInformation (m.getData(), (int) m.getSize());
    EXPECT_EQ (valeurs (b), valeurs (a));
    EXPECT_EQ (octets (etat (b)), octets (m));
}

// A state written by another version may lack parameters: they go back to their default.
TEST (Etat, ParametreAbsentRevientAuDefaut)
{
    DelaiProcessor p;
    eloigner (p);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MIRAVEL><PARAM id=\"mix\" value=\"40.0\"/>"
                            "<PARAM id=\"inconnu\" value=\"3.0\"/></MIRAVEL>";
    const auto m = enveloppe (xml);
    p.setStateInformation (m.getData(), (int) m.getSize());

    EXPECT_FLOAT_EQ (p.valeursBrutes[12]->load(), 40.0f);
    EXPECT_FLOAT_EQ (p.valeursBrutes[3]->load(), 300.0f);
    EXPECT_FLOAT_EQ (p.valeursBrutes[4]->load(), 35.0f);
}

// A length beyond the data reads what is there.
TEST (Etat, LongueurTropGrandeLitCeQuiExiste)
{
    DelaiProcessor a, b;
    eloigner (a);
    auto m = etat (a);
    auto* d = static_cast<uint8_t*> (m.getData());
    d[4] = 0xff; d[5] = 0xff; d[6] = 0x00; d[7] = 0x00;
    b.setStateInformation (m.getData(), (int) m.getSize() - 1);
    EXPECT_EQ (valeurs (b), valeurs (a));
}

TEST (Etat, RefusLaisseToutInchange)
{
    const std::string bon = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MIRAVEL><PARAM id=\"mix\" value=\"40.0\"/></MIRAVEL>";
    const std::string autreRacine = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <AUTRE><PARAM id=\"mix\" value=\"40.0\"/></AUTRE>";
    const auto n = (uint32_t) bon.size();

    juce::MemoryBlock mauvaiseMagie = enveloppe (bon, n);
    static_cast<uint8_t*> (mauvaiseMagie.getData())[3] = 0x22;

    const struct { const char* nom; juce::MemoryBlock donnees; int taille; } cas[] = {
        { "vide", {}, 0 },
        { "huit octets", enveloppe (bon, n), 8 },
        { "magie fausse", mauvaiseMagie, -1 },
        { "longueur nulle", enveloppe (bon, 0), -1 },
        { "longueur négative", enveloppe (bon, 0x80000000u), -1 },
        { "pas du XML", enveloppe ("MIRAVEL mix=40", 14), -1 },
        { "XML tronqué", enveloppe (bon, 40), -1 },
        { "autre racine", enveloppe (autreRacine), -1 },
    };

    for (const auto& c : cas)
    {
        DelaiProcessor p;
        eloigner (p);
        const auto avant = valeurs (p);
        const int taille = c.taille >= 0 ? c.taille : (int) c.donnees.getSize();
        p.setStateInformation (c.donnees.getData(), taille);
        EXPECT_EQ (valeurs (p), avant) << c.nom;
    }
}

TEST (Bus, DispositionsAcceptees)
{
    using Jeu = juce::AudioChannelSet;
    const struct { Jeu entree, sortie; bool accepte; } cas[] = {
        { Jeu::mono(), Jeu::mono(), true },
        { Jeu::stereo(), Jeu::stereo(), true },
        { Jeu::mono(), Jeu::stereo(), false },
        { Jeu::stereo(), Jeu::mono(), false },
        { Jeu::disabled(), Jeu::disabled(), false },
        { Jeu::stereo(), Jeu::disabled(), false },
        { Jeu::create5point1(), Jeu::create5point1(), false },
        { Jeu::discreteChannels (2), Jeu::discreteChannels (2), false },
    };

    DelaiProcessor p;
    for (const auto& c : cas)
    {
        juce::AudioProcessor::BusesLayout d;
        d.inputBuses.add (c.entree);
        d.outputBuses.add (c.sortie);
        EXPECT_EQ (p.checkBusesLayoutSupported (d), c.accepte)
            << c.entree.getDescription() << " -> " << c.sortie.getDescription();
    }

    EXPECT_EQ (p.getBus (true, 0)->getName(), "Entree");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Sortie");
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_FALSE (p.canAddBus (true));
    EXPECT_FALSE (p.canRemoveBus (false));
}

TEST (Processeur, Identite)
{
    DelaiProcessor p;
    EXPECT_EQ (p.getName(), "Miravel");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FALSE (p.getProgramName (0).isEmpty());
}

// Tail = min(repeats × time + 0.1, 20) with repeats = ceil(60 / −L) + 1 and L = 20 log10(g).
TEST (Processeur, Queue)
{
    const struct { bool sync; float temps, feedback; double queue; } cas[] = {
        { true, 300.0f, 0.0f, 0.6 },          // 1/4 at 120 BPM, a single echo
        { true, 300.0f, 50.0f, 5.6 },         // L ≈ −6.02 dB: 11 repeats
        { true, 300.0f, 35.0f, 8 * 0.5 + 0.1 },   // L ≈ −9.12 dB: 7 + 1
        { true, 300.0f, 1.0f, 1.6 },          // L = −40 dB: 2 + 1
        { true, 300.0f, 98.0f, 20.0 },
        { true, 300.0f, 110.0f, 20.0 },
        { true, 300.0f, 97.0f, 20.0 },        // hundreds of repeats, capped
        { false, 100.0f, 50.0f, 1.2 },
        { false, 3.0f, 0.0f, 0.103 },
    };

    for (const auto& c : cas)
    {
        DelaiProcessor p;
        regler (p, "sync", c.sync ? 1.0f : 0.0f);
        regler (p, "temps", c.temps);
        regler (p, "feedback", c.feedback);
        EXPECT_NEAR (p.getTailLengthSeconds(), c.queue, 1e-9) << c.feedback << " %";
    }
}

TEST (Processeur, LatenceNulle)
{
    DelaiProcessor p;
    for (double f : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        p.setLatencySamples (64);
        p.prepareToPlay (f, 512);
        EXPECT_EQ (p.getLatencySamples(), 0) << f;
    }
}

namespace
{
class TeteFixe final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! aUnePosition)
            return {};
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

    bool aUnePosition = true;
    std::optional<double> bpm;
};

// Runs a whole buffer through the processor in blocks of the given size.
void traiterEnBlocs (DelaiProcessor& p, juce::AudioBuffer<float>& audio, int bloc, bool contourne = false)
{
    juce::MidiBuffer midi;
    for (int debut = 0; debut < audio.getNumSamples(); debut += bloc)
    {
        const int n = std::min (bloc, audio.getNumSamples() - debut);
        juce::AudioBuffer<float> vue (audio.getArrayOfWritePointers(), audio.getNumChannels(), debut, n);
        if (contourne)
            p.processBlockBypassed (vue, midi);
        else
            p.processBlock (vue, midi);
    }
}
} // namespace

TEST (Processeur, RienAvantPrepareToPlay)
{
    DelaiProcessor p;
    auto audio = bruit (2, 512, 0.5f, 1);
    const auto origine = audio;
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    p.processBlockBypassed (audio, midi);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (audio.getReadPointer (c), origine.getReadPointer (c), 512 * sizeof (float)), 0);
}

TEST (Processeur, EchoALaNoireDuTempoParDefaut)
{
    DelaiProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 30000);
    audio.clear();
    audio.setSample (0, 0, 0.5f);
    traiterEnBlocs (p, audio, 512);

    // Default: 1/4 at 120 BPM, Ping-Pong, mix 25 % (echoes at half level); the
    // filters and the wow move the echo's peak by a few samples.
    int pic = 1;
    for (int i = 1; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, pic)))
            pic = i;
    EXPECT_NEAR (pic, 24000, 12);
    EXPECT_GT (std::abs (audio.getSample (0, pic)), 0.05f);
    EXPECT_NEAR (p.moteur.retardCibleMs(), 500.0, 1e-9);
}

// Slicing is invisible: any host block size gives the same samples.
TEST (Processeur, TaillesDeBlocIndifferentes)
{
    auto reference = bruit (2, 48000, 0.3f, 2);
    for (int i = 2000; i < 48000; ++i)   // a burst, then silence so the echoes show
        for (int c = 0; c < 2; ++c)
            reference.setSample (c, i, 0.0f);

    juce::AudioBuffer<float> attendu;
    for (int bloc : { 5000, 64, 4096, 1 << 14 })
    {
        DelaiProcessor p;
        p.parametres.getParameter ("sync")->setValueNotifyingHost (0.0f);
        p.parametres.getParameter ("feedback")->setValueNotifyingHost (0.6f);
        p.prepareToPlay (48000.0, bloc);
        auto audio = reference;
        traiterEnBlocs (p, audio, bloc);
        if (attendu.getNumSamples() == 0)
            attendu = audio;
        else
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (std::memcmp (audio.getReadPointer (c), attendu.getReadPointer (c), 48000 * sizeof (float)), 0)
                    << bloc;
    }
}

TEST (Processeur, HistoriqueDixMillisecondes)
{
    DelaiProcessor p;
    p.prepareToPlay (48000.0, 4096);
    EXPECT_EQ (p.pasHistorique, 480);

    auto audio = bruit (2, 4096, 0.0f, 3);
    audio.setSample (1, 500, -0.75f);   // in the second point
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    EXPECT_EQ (p.positionHistorique.load(), 8);   // 8 × 480 = 3840, 256 carried
    EXPECT_FLOAT_EQ (p.historiqueEntree[1].load(), 0.75f);
    EXPECT_FLOAT_EQ (p.historiqueEntree[0].load(), 0.0f);

    juce::AudioBuffer<float> suite (2, 223);
    suite.clear();
    p.processBlock (suite, midi);
    EXPECT_EQ (p.positionHistorique.load(), 8);
    suite.setSize (2, 1, false, true, true);
    suite.clear();
    p.processBlock (suite, midi);
    EXPECT_EQ (p.positionHistorique.load(), 9);

    // 44.1 kHz: 441 samples a point.
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.pasHistorique, 441);
}

TEST (Processeur, HistoriqueApresLePlusGrandEntier)
{
    DelaiProcessor p;
    p.prepareToPlay (48000.0, 960);
    p.positionHistorique.store (std::numeric_limits<int>::max());
    auto audio = bruit (2, 960, 0.0f, 4);
    audio.setSample (0, 10, 0.5f);
    audio.setSample (0, 490, 0.25f);
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    EXPECT_EQ (p.positionHistorique.load(), 1025);
    EXPECT_FLOAT_EQ (p.historiqueEntree[1023].load(), 0.5f);
    EXPECT_FLOAT_EQ (p.historiqueEntree[0].load(), 0.25f);
}

TEST (Processeur, DernierSonEtCretes)
{
    DelaiProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    p.processBlock (audio, midi);
    EXPECT_EQ (p.dernierSon.load(), 0.0);
    EXPECT_EQ (p.creteEntree.load(), 0.0f);
    EXPECT_EQ (p.compteEchantillons.load(), 256);

    audio.clear();
    audio.setSample (1, 100, 0.002f);
    const double avant = juce::Time::getMillisecondCounterHiRes();
    p.processBlock (audio, midi);
    EXPECT_GE (p.dernierSon.load(), avant);
    EXPECT_FLOAT_EQ (p.creteEntree.load(), 0.002f);

    // A non-finite input level counts as silence in the history, not as a peak.
    audio.clear();
    audio.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    p.processBlock (audio, midi);
    for (int i = 0; i < p.positionHistorique.load(); ++i)
        EXPECT_TRUE (std::isfinite (p.historiqueEntree[(size_t) i].load()));
}

TEST (Processeur, TempoDeLHote)
{
    DelaiProcessor p;
    p.prepareToPlay (48000.0, 64);
    TeteFixe tete;
    p.setPlayHead (&tete);
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;

    const struct { bool position; std::optional<double> bpm; double tempo; bool connu; } cas[] = {
        { false, {}, 120.0, false },
        { true, {}, 120.0, false },
        { true, 0.0, 120.0, false },
        { true, std::numeric_limits<double>::quiet_NaN(), 120.0, false },
        { true, std::numeric_limits<double>::infinity(), 120.0, false },
        { true, 1.0, 120.0, false },
        { true, 1.5, 1.5, true },
        { true, 0.0, 1.5, true },   // the last known tempo stays
        { true, 98.0, 98.0, true },
    };
    for (const auto& c : cas)
    {
        tete.aUnePosition = c.position;
        tete.bpm = c.bpm;
        audio.clear();
        p.processBlock (audio, midi);
        EXPECT_EQ (p.tempoHote.load(), c.tempo);
        EXPECT_EQ (p.tempoHoteConnu.load(), c.connu);
    }

    tete.bpm = 1.5;
    p.processBlock (audio, midi);
    EXPECT_DOUBLE_EQ (p.lireReglages().tempsRetard(), 60.0 / 20.0);   // 1/4 at the 20 BPM floor
    p.setPlayHead (nullptr);
}

// Hosts read the tail when they choose to: a change of what it depends on, the
// host tempo included, is announced once, and nothing else is.
TEST (Processeur, QueueAnnonceeQuandElleChange)
{
    struct Ecoute final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { fois += d.latencyChanged ? 1 : 0; }
        int fois = 0;
    } ecoute;

    DelaiProcessor p;
    p.addListener (&ecoute);
    p.prepareToPlay (48000.0, 64);
    TeteFixe tete;
    p.setPlayHead (&tete);
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;

    regler (p, "feedback", 50.0f);
    EXPECT_TRUE (p.annoncerQueueSiChangee());
    EXPECT_FALSE (p.annoncerQueueSiChangee());

    // 50 %: 11 repeats; a quarter note lasts 60 / BPM s, dotted × 1.5, triplet × 2/3.
    const struct { const char* quoi; double bpm; const char* id; float valeur; bool annonce; double queue; } cas[] = {
        { "mix does not count", 120.0, "mix", 80.0f, false, 5.6 },
        { "the host's tempo", 60.0, nullptr, 0.0f, true, 11.1 },
        { "the same tempo again", 60.0, nullptr, 0.0f, false, 11.1 },
        { "half the tempo", 30.0, nullptr, 0.0f, true, 20.0 },
        { "1/8", 30.0, "note", 2.0f, true, 11.1 },
        { "dotted", 30.0, "rythme", 1.0f, true, 16.6 },
        { "time, synced: no change", 30.0, "temps", 100.0f, false, 16.6 },
        { "free time", 30.0, "sync", 0.0f, true, 1.2 },
        { "feedback", 30.0, "feedback", 0.0f, true, 0.2 },
    };
    int attendues = 1;
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.quoi);
        tete.bpm = c.bpm;
        if (c.id != nullptr)
            regler (p, c.id, c.valeur);
        audio.clear();
        p.processBlock (audio, midi);
        EXPECT_EQ (p.annoncerQueueSiChangee(), c.annonce);
        attendues += c.annonce ? 1 : 0;
        EXPECT_EQ (ecoute.fois, attendues);
        EXPECT_NEAR (p.getTailLengthSeconds(), c.queue, 1e-9);
    }
    p.setPlayHead (nullptr);
    p.removeListener (&ecoute);
}

TEST (Processeur, ContournementSecEtLignesEnMarche)
{
    DelaiProcessor p;
    p.prepareToPlay (48000.0, 512);
    TeteFixe tete;
    tete.bpm = 140.0;
    p.setPlayHead (&tete);

    // Bypassed: the output is the input, the peak and tempo stay untouched…
    juce::AudioBuffer<float> audio (2, 12000);
    audio.clear();
    audio.setSample (0, 0, 0.5f);
    const auto origine = audio;
    traiterEnBlocs (p, audio, 512, true);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (audio.getReadPointer (c), origine.getReadPointer (c), 12000 * sizeof (float)), 0);
    EXPECT_EQ (p.creteEntree.load(), 0.0f);
    EXPECT_EQ (p.tempoHote.load(), 120.0);
    EXPECT_GT (p.positionHistorique.load(), 20);

    // …but the lines kept running: the impulse fed while bypassed echoes after un-bypassing.
    tete.bpm.reset();
    juce::AudioBuffer<float> suite (2, 18000);
    suite.clear();
    traiterEnBlocs (p, suite, 512);
    const int pic = indiceDuMax (suite, 0, 0);
    EXPECT_NEAR (pic + 12000, 24000, 12);
    EXPECT_GT (std::abs (suite.getSample (0, pic)), 0.05f);
    p.setPlayHead (nullptr);
}

TEST (Processeur, BusMonoEffaceLeCanalEnTrop)
{
    DelaiProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> audio (2, 64);
    for (int n = 0; n < 64; ++n)
    {
        audio.setSample (0, n, 0.25f);
        audio.setSample (1, n, 0.5f);
    }
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    EXPECT_EQ (audio.getMagnitude (1, 0, 64), 0.0f);
    EXPECT_EQ (audio.getSample (0, 63), 0.25f);
}
