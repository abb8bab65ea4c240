// The command-line renderer, run as users run it.
#include <juce_audio_formats/juce_audio_formats.h>

#include "Aide.h"

#include <gtest/gtest.h>

namespace
{
using essai::lancer;

// A WAV file as the renderer reads and writes it.
struct Wav
{
    juce::AudioBuffer<float> audio;
    double frequence = 0.0;
    int bits = 0;
};

bool ecrire (const juce::File& fichier, const juce::AudioBuffer<float>& audio, double frequence, int bits)
{
    fichier.deleteFile();
    auto flux = fichier.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> ecrivain (
        flux != nullptr ? wav.createWriterFor (flux.get(), frequence, (unsigned int) audio.getNumChannels(), bits, {}, 0) : nullptr);
    if (ecrivain == nullptr)
        return false;
    flux.release();
    return ecrivain->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

Wav lire (const juce::File& fichier)
{
    Wav w;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> lecteur (wav.createReaderFor (fichier.createInputStream().release(), true));
    if (lecteur == nullptr)
        return w;
    w.frequence = lecteur->sampleRate;
    w.bits = (int) lecteur->bitsPerSample;
    w.audio.setSize ((int) lecteur->numChannels, (int) lecteur->lengthInSamples);
    lecteur->read (&w.audio, 0, w.audio.getNumSamples(), 0, true, true);
    return w;
}

// A short burst: 80 ms of decaying noise, then silence up to `secondes`.
juce::AudioBuffer<float> salve (int canaux, double frequence, double secondes)
{
    auto audio = essai::bruit (canaux, (int) std::lround (0.08 * frequence), 0.5f, 3);
    for (int c = 0; c < canaux; ++c)
        audio.applyGainRamp (c, 0, audio.getNumSamples(), 1.0f, 0.0f);
    audio.setSize (canaux, (int) std::lround (secondes * frequence), true, true);
    return audio;
}

float creteDb (const juce::AudioBuffer<float>& audio, int debut, int n)
{
    float crete = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        crete = std::max (crete, audio.getMagnitude (c, debut, n));
    return juce::Decibels::gainToDecibels (crete, -200.0f);
}

// The index of the last sample at or above −100 dBFS in any channel, or -1.
int dernierSon (const juce::AudioBuffer<float>& audio)
{
    int dernier = -1;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = audio.getNumSamples() - 1; i > dernier; --i)
            if (std::abs (audio.getSample (c, i)) >= 1.0e-5f)
            {
                dernier = i;
                break;
            }
    return dernier;
}

const char* const bundles[] = { MIRAVEL_BUNDLE_CONSTRUIT, MIRAVEL_LV2_CONSTRUIT };
} // namespace

// Every file a user may hand over, through both formats: mono and stereo come
// out with as many channels and their echoes; what cannot be rendered is
// refused with a message, never a crash.
TEST (Rendu, FichiersDEntreeParLesDeuxFormats)
{
    const struct Cas
    {
        const char* nom;
        int canaux;
        double frequence;
        int bits;
        double secondes;
        const char* refus;   // null: rendered
    } cas[] = {
        { "mono", 1, 48000.0, 24, 0.5, nullptr },
        { "stereo", 2, 48000.0, 24, 0.5, nullptr },
        { "mono, 32-bit float", 1, 44100.0, 32, 0.5, nullptr },
        { "stereo, 32-bit float", 2, 44100.0, 32, 0.5, nullptr },
        { "mono at 8 kHz", 1, 8000.0, 24, 0.5, nullptr },
        { "stereo at 8 kHz", 2, 8000.0, 24, 0.5, nullptr },
        { "mono at 192 kHz", 1, 192000.0, 24, 0.3, nullptr },
        { "stereo at 192 kHz", 2, 192000.0, 32, 0.3, nullptr },
        { "3 channels", 3, 48000.0, 24, 0.5, "only mono and stereo files are supported (entree.wav has 3 channels)" },
        { "no samples", 2, 48000.0, 24, 0.0, "the input file holds no audio (0 samples)" },
    };

    const juce::TemporaryFile dossier;
    ASSERT_TRUE (dossier.getFile().createDirectory());
    const auto entree = dossier.getFile().getChildFile ("entree.wav");
    const auto sortie = dossier.getFile().getChildFile ("sortie.wav");

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        const auto source = salve (c.canaux, c.frequence, c.secondes);
        ASSERT_TRUE (ecrire (entree, source, c.frequence, c.bits));

        // Stereo mode without feedback: one echo, 250 ms after the burst, the
        // same level whether the plug-in runs mono or stereo.
        juce::AudioBuffer<float> rendus[2];
        for (int k = 0; k < 2; ++k)
        {
            SCOPED_TRACE (bundles[k]);
            sortie.deleteFile();
            const auto s = lancer ({ MIRAVEL_RENDU, "--plugin", bundles[k], "--set", "sync=0", "--set", "temps=250",
                                     "--set", "feedback=0", "--set", "mode=1", "--set", "mix=50", "--float",
                                     entree.getFullPathName(), sortie.getFullPathName() });
            if (c.refus != nullptr)
            {
                EXPECT_EQ (s.code, 1) << s.texte;
                EXPECT_TRUE (s.texte.contains (c.refus)) << s.texte;
                EXPECT_FALSE (sortie.exists());
                continue;
            }
            ASSERT_EQ (s.code, 0) << s.texte;

            const auto w = lire (sortie);
            ASSERT_EQ (w.audio.getNumChannels(), c.canaux);
            EXPECT_EQ (w.frequence, c.frequence);
            const int n = w.audio.getNumSamples();
            ASSERT_GE (n, source.getNumSamples());
            // The echo after the burst, then silence.
            const int echo = (int) std::lround (0.25 * c.frequence);
            EXPECT_GT (creteDb (w.audio, echo, (int) std::lround (0.08 * c.frequence)), -30.0f);
            EXPECT_LT (creteDb (w.audio, n - (int) (0.25 * c.frequence), (int) (0.25 * c.frequence)), -100.0f);
            for (int ch = 0; ch < c.canaux; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (w.audio.getSample (ch, i)));
            rendus[k] = w.audio;
        }

        // Both formats render the same file (the LV2 mono through its stereo ports).
        if (c.refus == nullptr && rendus[0].getNumSamples() == rendus[1].getNumSamples())
        {
            float difference = 0.0f;
            for (int ch = 0; ch < c.canaux; ++ch)
                for (int i = 0; i < rendus[0].getNumSamples(); ++i)
                    difference = std::max (difference, std::abs (rendus[0].getSample (ch, i) - rendus[1].getSample (ch, i)));
            EXPECT_LT (difference, 1.0e-5f);
        }
        else if (c.refus == nullptr)
        {
            ADD_FAILURE() << "the formats render " << rendus[0].getNumSamples() << " and " << rendus[1].getNumSamples() << " samples";
        }
    }
}

// The tail at a slow tempo is longer than at 120 BPM: the file must hold all of
// it, down to silence, whatever the tempo, and end one echo period and a
// second after the last sample above −100 dBFS.
TEST (Rendu, QueueEntiereAuxTempsLents)
{
    const juce::TemporaryFile fichier (".wav");
    const double tempos[] = { 120.0, 60.0, 30.0 };
    for (double tempo : tempos)
    {
        SCOPED_TRACE (juce::String (tempo) + " BPM");
        // The defaults: the generated 4 s signal, feedback 35 % (−9.1 dB: 7 + 1
        // repeats down to −60 dB) of a quarter note, 60 / tempo s.
        const auto s = lancer ({ MIRAVEL_RENDU, "--plugin", MIRAVEL_BUNDLE_CONSTRUIT, "--tempo", juce::String (tempo),
                                 "--float", fichier.getFile().getFullPathName() });
        ASSERT_EQ (s.code, 0) << s.texte;

        const auto w = lire (fichier.getFile());
        const auto& audio = w.audio;
        const double f = w.frequence;
        const int n = audio.getNumSamples();
        ASSERT_GT (n, 0);
        const double periode = 60.0 / tempo;
        // At least the tail the plug-in reports, and silence for a period and a second at the end.
        EXPECT_GE (n / f, 4.0 + 8.0 * periode + 0.1);
        EXPECT_EQ (n - (dernierSon (audio) + 1), (int) std::ceil ((periode + 1.0) * f));

        const int fin = (int) std::lround (0.25 * f);
        EXPECT_LT (creteDb (audio, n - fin, fin), -80.0f);
        EXPECT_GT (creteDb (audio, (int) (4.0 * f), n - fin - (int) (4.0 * f)), -40.0f);   // echoes after the input, not silence
        EXPECT_FALSE (s.texte.contains ("Note:")) << s.texte;
    }
}

// Slow echoes with high feedback outlast the 20 s the plug-in reports: the
// render goes on until they are gone. The same burst followed by minutes of
// silence and rendered without a tail is the reference: nothing it holds
// above −90 dBFS may be missing.
TEST (Rendu, QueueGardeChaqueEcho)
{
    const double frequence = 16000.0;   // the tails last minutes: a low rate keeps the test short
    const struct { double tempo; const char* note; double reference; } cas[] = {
        { 60.0, "3", 120.0 },   // a quarter note, 1 s
        { 30.0, "3", 200.0 },   // 2 s
        { 60.0, "5", 300.0 },   // a whole note, 4 s
    };

    const juce::TemporaryFile dossier;
    ASSERT_TRUE (dossier.getFile().createDirectory());
    const auto court = dossier.getFile().getChildFile ("court.wav"), long_ = dossier.getFile().getChildFile ("long.wav");
    const auto sortie = dossier.getFile().getChildFile ("sortie.wav"), reference = dossier.getFile().getChildFile ("reference.wav");

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM, note " + c.note);
        ASSERT_TRUE (ecrire (court, salve (2, frequence, 0.5), frequence, 32));
        ASSERT_TRUE (ecrire (long_, salve (2, frequence, 0.5 + c.reference), frequence, 32));

        const juce::StringArray reglages { "--tempo", juce::String (c.tempo), "--set", juce::String ("note=") + c.note,
                                           "--set", "feedback=80", "--set", "mix=100", "--float" };
        auto arguments = juce::StringArray { MIRAVEL_RENDU, "--plugin", MIRAVEL_BUNDLE_CONSTRUIT };
        arguments.addArray (reglages);
        auto avecQueue = arguments, sansQueue = arguments;
        avecQueue.addArray ({ court.getFullPathName(), sortie.getFullPathName() });
        sansQueue.addArray ({ "--no-tail", long_.getFullPathName(), reference.getFullPathName() });

        const auto s = lancer (avecQueue);
        ASSERT_EQ (s.code, 0) << s.texte;
        ASSERT_EQ (lancer (sansQueue).code, 0);
        EXPECT_FALSE (s.texte.contains ("Note:")) << s.texte;

        const auto rendu = lire (sortie), attendu = lire (reference);
        const int n = rendu.audio.getNumSamples(), nRef = attendu.audio.getNumSamples();
        ASSERT_GT (n, (int) ((0.5 + 20.0) * frequence));   // past the 20 s the plug-in reports
        ASSERT_LT (n, nRef) << "the reference is too short to judge";

        // The same echoes, sample for sample, and none left out above −90 dBFS.
        float difference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                difference = std::max (difference, std::abs (rendu.audio.getSample (ch, i) - attendu.audio.getSample (ch, i)));
        EXPECT_EQ (difference, 0.0f);
        EXPECT_LT (creteDb (attendu.audio, n, nRef - n), -90.0f);
        const int fin = (int) (0.25 * frequence);
        EXPECT_LT (creteDb (rendu.audio, n - fin, fin), -90.0f);
        std::printf ("[          ] %g BPM, note %s: tail %.1f s\n", c.tempo, c.note, n / frequence - 0.5);
    }
}

// Echoes that hold (feedback above 100 %) would never end: the tail stops at
// --tail-max, by default the tail the plug-in reports. Any tail stops at
// --tail-max when given, and at 10 minutes at most. Where echoes still sound at
// the cut, the output says so.
TEST (Rendu, QueueCoupeeALaLimiteEtDite)
{
    const double frequence = 8000.0;
    const struct { const char* nom; juce::StringArray options; double queue; const char* message; } cas[] = {
        { "feedback 104 %, --tail-max 3", { "--set", "feedback=104", "--tail-max", "3" }, 3.0,
          "feedback 104 % holds the echoes, they never die away: the tail stops at 3.0 s (--tail-max)" },
        { "feedback 104 %", { "--set", "feedback=104" }, 20.0,
          "feedback 104 % holds the echoes, they never die away: the tail stops at 20.0 s (the tail the plug-in reports" },
        { "feedback 80 %, --tail-max 2", { "--set", "feedback=80", "--tail-max", "2" }, 2.0,
          "the tail was cut at 2.0 s (--tail-max), where the echoes are still at" },
        // Open filters, no modulation: at 100 % the echoes of 1/32 notes barely fade.
        { "feedback 100 %", { "--set", "feedback=100", "--set", "note=0", "--set", "mode=0", "--set", "coupeHaut=20000",
                              "--set", "coupeBas=20", "--set", "modulation=0" }, 600.0,
          "the tail was cut at the 10-minute limit, where the echoes are still at" },
    };
    const juce::TemporaryFile fichier (".wav");
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        auto arguments = juce::StringArray { MIRAVEL_RENDU, "--plugin", MIRAVEL_BUNDLE_CONSTRUIT, "--seconds", "0.5",
                                             "--rate", juce::String (frequence) };
        arguments.addArray (c.options);
        arguments.add (fichier.getFile().getFullPathName());
        const auto s = lancer (arguments);
        ASSERT_EQ (s.code, 0) << s.texte;
        EXPECT_TRUE (s.texte.contains (c.message)) << s.texte;

        const auto w = lire (fichier.getFile());
        ASSERT_GT (w.audio.getNumChannels(), 0);
        const auto n = w.audio.getNumSamples();
        EXPECT_EQ (n, (int) std::lround ((0.5 + c.queue) * frequence));
        // Still sounding where it stops.
        const int fin = (int) (0.5 * frequence);
        EXPECT_GT (creteDb (w.audio, n - fin, fin), -60.0f);
    }
}
