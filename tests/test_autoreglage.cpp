#include "Aide.h"
#include "autoreglage/Analyse.h"
#include "autoreglage/Auto.h"
#include "autoreglage/Regles.h"
#include "dsp/MoteurEcho.h"
#include "plugin/DelaiProcessor.h"
#include "tools/Pompe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace korvane::autoreglage;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double fs = 48000.0;

// A 1 kHz tone switched on for `allume` seconds at the start of every period,
// with 5 ms ramps; optional silent gap after every `parGroupe` periods.
juce::AudioBuffer<float> salves (double periode, double allume, double secondes, int parGroupe = 0, double pause = 0.0,
                                 float bruitDeFond = 0.0f)
{
    constexpr double frequence = 1000.0;
    juce::AudioBuffer<float> b (2, (int) (secondes * fs));
    b.clear();
    juce::Random r (9);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, bruitDeFond * (r.nextFloat() * 2.0f - 1.0f));
    double t0 = 0.0;
    int k = 0;
    while (t0 < secondes)
    {
        for (int i = 0; i < (int) (allume * fs); ++i)
        {
            const int n = (int) (t0 * fs) + i;
            if (n >= b.getNumSamples())
                break;
            const double t = i / fs;
            const double rampe = std::min ({ 1.0, t / 0.005, (allume - t) / 0.005 });
            const auto v = (float) (0.5 * rampe * std::sin (2.0 * pi * frequence * t));
            b.addSample (0, n, v);
            b.addSample (1, n, v);
        }
        t0 += periode;
        if (parGroupe > 0 && ++k % parGroupe == 0)
            t0 += pause;
    }
    return b;
}

// A steady tone, faded in over 100 ms so that its onset is no level peak.
juce::AudioBuffer<float> ton (double frequence, double secondes, float niveau = 0.5f)
{
    juce::AudioBuffer<float> b (1, (int) (secondes * fs));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double fondu = 0.5 - 0.5 * std::cos (pi * std::min (1.0, i / (0.1 * fs)));
        b.setSample (0, i, niveau * (float) (fondu * std::sin (2.0 * pi * frequence * i / fs)));
    }
    return b;
}

// White-noise hits that fall by about 26 dB in 120 ms, three a second.
juce::AudioBuffer<float> frappes (double secondes)
{
    juce::AudioBuffer<float> b (1, (int) (secondes * fs));
    juce::Random r (3);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = std::fmod (i / fs, 1.0 / 3.0);
        b.setSample (0, i, (float) (0.8 * std::exp (-t / 0.04) * (r.nextFloat() * 2.0 - 1.0)));
    }
    return b;
}

// A sustained chord of three notes with soft harmonics (lowest partial 220 Hz),
// about 0.06 RMS, faded in over 300 ms, riding on a constant offset `continu`.
juce::AudioBuffer<float> nappe (double secondes, float continu)
{
    juce::AudioBuffer<float> b (2, (int) (secondes * fs));
    const double notes[] = { 220.0, 277.18, 329.63 };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double t = i / fs, desaccord = c == 0 ? 0.998 : 1.002;
            double v = 0.0;
            for (double f : notes)
                for (int h = 1; h <= 6; ++h)
                    v += std::sin (2.0 * pi * f * h * desaccord * t) / (h * h);
            const double fondu = 0.5 - 0.5 * std::cos (pi * std::min (1.0, t / 0.3));
            b.setSample (c, i, continu + (float) (0.07 * fondu * v));
        }
    return b;
}

// Kick-heavy drums at 120 BPM: a kick on every beat (a sine falling from 120 to
// 45 Hz), a short noise snare on beats 2 and 4, closed hats on the eighths.
// Nearly all the energy lies below 400 Hz.
juce::AudioBuffer<float> batterieGrave (double secondes)
{
    juce::AudioBuffer<float> b (2, (int) (secondes * fs));
    juce::Random r (5);
    double bruitAvant = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / fs, tb = std::fmod (t, 0.5), tc = std::fmod (t, 0.25);
        const double phase = 2.0 * pi * (45.0 * tb + 75.0 * 0.03 * (1.0 - std::exp (-tb / 0.03)));
        double v = 0.9 * std::exp (-tb / 0.12) * std::sin (phase);
        const double bruit = r.nextDouble() * 2.0 - 1.0;
        if ((int) (t / 0.5) % 2 == 1)
            v += 0.25 * std::exp (-tb / 0.05) * bruit;
        v += 0.06 * std::exp (-tc / 0.015) * (bruit - bruitAvant);
        bruitAvant = bruit;
        b.setSample (0, i, (float) v);
        b.setSample (1, i, (float) v);
    }
    return b;
}

// A held synth bass on 55 Hz, harmonics falling as 1/n² (38 dB down at 495 Hz).
juce::AudioBuffer<float> basseGrave (double secondes)
{
    juce::AudioBuffer<float> b (1, (int) (secondes * fs));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / fs;
        double v = 0.0;
        for (int h = 1; h <= 40; ++h)
            v += std::sin (2.0 * pi * 55.0 * h * t) / (h * h);
        const double fondu = 0.5 - 0.5 * std::cos (pi * std::min (1.0, t / 0.1));
        b.setSample (0, i, (float) (0.4 * fondu * v));
    }
    return b;
}

// Runs `audio` through a fresh engine with settings `r`, in blocks of 512.
juce::AudioBuffer<float> rendre (const juce::AudioBuffer<float>& audio, const Reglages& r)
{
    juce::AudioBuffer<float> b (audio);
    auto moteur = std::make_unique<MoteurEcho>();
    moteur->preparer (fs);
    const int n = std::min (2, b.getNumChannels());
    for (int debut = 0; debut < b.getNumSamples(); debut += 512)
    {
        float* const canaux[2] = { b.getWritePointer (0, debut), n > 1 ? b.getWritePointer (1, debut) : nullptr };
        moteur->traiter (canaux, n, std::min (512, b.getNumSamples() - debut), r, nullptr);
    }
    return b;
}

// Level in dB of the echoes that settings `r` (mix at most 50 %, ducking off) add to
// `audio`, against the dry signal heard in the echoes' own band: the first echo of
// the same loop filters with no feedback, drive, wow or ducking, in stereo.
double echosDansLeurBande (const juce::AudioBuffer<float>& audio, Reglages r)
{
    r.ducking = 0.0f;
    const auto sortie = rendre (audio, r);
    Reglages bande = r;
    bande.mix = 100.0f;
    bande.feedback = bande.drive = bande.modulation = 0.0f;
    bande.mode = 1;
    const auto premier = rendre (audio, bande);

    const int retard = (int) std::lround (r.tempsRetard() * fs), apres = retard + (int) (0.05 * fs);
    double echos = 0.0, sec = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = retard; i < audio.getNumSamples(); ++i)
        {
            const double e = sortie.getSample (c, i) - audio.getSample (c, i), p = premier.getSample (c, i);
            sec += p * p;
            if (i >= apres)
                echos += e * e;
        }
    const int n = audio.getNumSamples();
    return 10.0 * std::log10 ((echos / (n - apres)) / (sec / (n - retard)));
}
} // namespace

TEST (Analyse, SyllabesRapidesEtVoix)
{
    const auto rapide = analyserSource (salves (0.2, 0.1, 6.0), fs);
    EXPECT_NEAR (rapide.syllabesParSeconde, 5.0, 0.25);
    EXPECT_GE (rapide.partMedium, 0.9);
    EXPECT_EQ (typeDepuisSon (rapide), TypeSource::VoixRapRapide);

    const auto voix = analyserSource (salves (0.3, 0.15, 6.0), fs);
    EXPECT_NEAR (voix.syllabesParSeconde, 3.33, 0.2);
    EXPECT_EQ (typeDepuisSon (voix), TypeSource::Voix);
}

// Pauses of 250 ms or more leave the rate alone: five syllables per second of
// singing stay above 4.5 although a third of the time is silence.
TEST (Analyse, LesPausesNeDiluentPasLeDebit)
{
    const auto c = analyserSource (salves (0.2, 0.1, 6.0, 5, 0.3), fs);
    // Per group: 5 peaks; 1.3 s long, of which the last 100 ms off plus the 300 ms pause are excluded.
    EXPECT_NEAR (c.syllabesParSeconde, 5.0 / 0.9, 0.35);
    EXPECT_EQ (typeDepuisSon (c), TypeSource::VoixRapRapide);
    EXPECT_LT (c.partActive, 0.5);
}

TEST (Analyse, TonConstant)
{
    for (const auto& [frequence, attendu] : { std::pair { 60.0, TypeSource::Basse }, std::pair { 1000.0, TypeSource::Lead } })
    {
        const auto c = analyserSource (ton (frequence, 3.0), fs);
        EXPECT_EQ (c.syllabesParSeconde, 0.0) << frequence;
        EXPECT_EQ (c.chuteMediane, 0.0) << frequence;
        EXPECT_NEAR (c.partActive, 1.0, 0.01);   // the first frame of the fade-in is below the threshold
        EXPECT_NEAR (c.secondesActives, 3.0, 0.02);
        EXPECT_EQ (typeDepuisSon (c), attendu) << frequence;
        EXPECT_EQ (typeFinal ("", c), attendu);
    }
    EXPECT_GT (analyserSource (ton (60.0, 3.0), fs).partGrave, 0.6);
}

TEST (Analyse, FrappesDeBatterie)
{
    const auto c = analyserSource (frappes (6.0), fs);
    EXPECT_NEAR (c.syllabesParSeconde, 3.0, 0.3);
    EXPECT_GT (c.chuteMediane, 15.0);
    EXPECT_EQ (typeDepuisSon (c), TypeSource::Batterie);
}

TEST (Analyse, TropCourt)
{
    juce::AudioBuffer<float> court (1, 4799);   // 9 frames
    court.clear();
    const auto c = analyserSource (court, fs);
    EXPECT_EQ (c.secondesActives, 0.0);
    EXPECT_EQ (c.syllabesParSeconde, 0.0);
    EXPECT_EQ (analyserSource (ton (440.0, 1.0), 0.0).secondesActives, 0.0);
}

TEST (Analyse, NomsDePistes)
{
    const struct { const char* nom; CategorieNom categorie; } cas[] = {
        { "Kick In", CategorieNom::Kick }, { "BD 1", CategorieNom::Kick }, { "Lead Vox", CategorieNom::Chant },
        { "Drum Bus", CategorieNom::Bus }, { "Strings", CategorieNom::Accords }, { "808", CategorieNom::Sub808 },
        { "perc rim", CategorieNom::CaisseClaire }, { "Rimshot", CategorieNom::CaisseClaire },
        { "prime", CategorieNom::Inconnue }, { "Ch1", CategorieNom::Inconnue }, { "", CategorieNom::Inconnue },
        { "BGV", CategorieNom::Choeurs }, { "Ch\xc5\x93ur", CategorieNom::Choeurs }, { "MASTER", CategorieNom::Bus },
        { "Out 1", CategorieNom::Bus }, { "Snare Top", CategorieNom::CaisseClaire }, { "Hi Hat", CategorieNom::Percussions },
        { "Bass DI", CategorieNom::Basse }, { "Riser FX", CategorieNom::Bruitages }, { "Guitar Solo", CategorieNom::Melodie },
        { "Piano", CategorieNom::Accords }, { "Loop 3", CategorieNom::Kit },
        { "LeadVox", CategorieNom::Chant }, { "BassDI", CategorieNom::Basse },
        // French names, singular and plural, where no other test has spoken.
        { "Nappes", CategorieNom::Accords }, { "Nappe 2", CategorieNom::Accords },
        { "Cordes", CategorieNom::Accords }, { "CORDE", CategorieNom::Accords },
        { "Clavier", CategorieNom::Accords }, { "Claviers Rhodes", CategorieNom::Accords },
        { "Cuivres", CategorieNom::Melodie }, { "Cuivre 1", CategorieNom::Melodie },
        // A name recognised before keeps its category.
        { "Cordes Solo", CategorieNom::Melodie }, { "Nappe Kick", CategorieNom::Kick },
        { "Nappes FX", CategorieNom::Bruitages }, { "Cuivres Pad", CategorieNom::Accords },
    };
    for (const auto& c : cas)
        EXPECT_EQ (classerNomPiste (c.nom), c.categorie) << c.nom;
}

TEST (Analyse, TypeFinal)
{
    Caracteristiques c;
    c.syllabesParSeconde = 4.5;
    EXPECT_EQ (typeFinal ("Lead Vox", c), TypeSource::VoixRapRapide);
    c.syllabesParSeconde = 4.4;
    EXPECT_EQ (typeFinal ("Lead Vox", c), TypeSource::Voix);
    EXPECT_EQ (typeFinal ("BGV", c), TypeSource::Voix);
    EXPECT_EQ (typeFinal ("Pad", c), TypeSource::Nappes);
    EXPECT_EQ (typeFinal ("Impact", c), TypeSource::Effets);
    EXPECT_EQ (typeFinal ("Toms", c), TypeSource::Batterie);
    c.partGrave = 0.05;   // a bass-named track with no low end: the sound decides
    EXPECT_EQ (typeFinal ("Sub", c), TypeSource::Lead);
    c.partGrave = 0.1;
    EXPECT_EQ (typeFinal ("Sub", c), TypeSource::Basse);
    EXPECT_EQ (nomType ((TypeSource) 42), "Voix");
}

TEST (Regles, AjustementDuTemps)
{
    const struct { TypeSource type; double tempo; int note, rythme; double ms; } cas[] = {
        { TypeSource::Voix, 60.0, 2, 0, 500.0 },
        { TypeSource::Voix, 200.0, 3, 0, 300.0 },
        { TypeSource::Batterie, 400.0, 3, 0, 150.0 },
        { TypeSource::Effets, 60.0, 2, 1, 750.0 },
        { TypeSource::VoixRapRapide, 120.0, 2, 1, 375.0 },
        { TypeSource::Basse, 0.0, 2, 0, 250.0 },   // no host tempo: 120 BPM
    };
    for (const auto& c : cas)
    {
        auto choix = reglagesDuType (c.type, c.tempo);
        ajusterTemps (choix);
        EXPECT_EQ (choix.reglagesMoteur.note, c.note) << nomType (c.type) << " " << c.tempo;
        EXPECT_EQ (choix.reglagesMoteur.rythme, c.rythme);
        EXPECT_NEAR (choix.reglagesMoteur.tempsRetard() * 1000.0, c.ms, 1e-9);
    }
}

TEST (Regles, Mix)
{
    EXPECT_EQ (mixPourNiveau (-12.0, -12.0), 50.0f);
    EXPECT_EQ (mixPourNiveau (-12.0, -6.0), 25.0f);
    EXPECT_EQ (mixPourNiveau (-12.0, 40.0), 5.0f);
    EXPECT_EQ (mixPourNiveau (-12.0, -60.0), 50.0f);
}

TEST (Regles, Resumes)
{
    Caracteristiques c;
    c.syllabesParSeconde = 3.4;

    auto voix = reglagesDuType (TypeSource::Voix, 120.0);
    ajusterTemps (voix);
    voix.reglagesMoteur.mix = 21.0f;
    EXPECT_EQ (resume (voix, c, 120.0),
               juce::String::fromUTF8 ("Voix (3,4 syllabes/s) à 120 BPM : 1/4 (500 ms) en ping-pong, Feedback 35 %, Ducking 45 %, Mix 21 %"));

    auto basse = reglagesDuType (TypeSource::Basse, 0.0);
    ajusterTemps (basse);
    basse.reglagesMoteur.mix = 12.0f;
    EXPECT_EQ (resume (basse, c, 0.0),
               juce::String::fromUTF8 ("Basse / 808 (tempo inconnu : 120 BPM) : 1/8 (250 ms) en mono, Feedback 15 %, Ducking 30 % (Low Cut 500 Hz : le grave reste net), Mix 12 %"));

    auto effets = reglagesDuType (TypeSource::Effets, 60.0);
    ajusterTemps (effets);
    effets.reglagesMoteur.mix = 31.0f;
    EXPECT_EQ (resume (effets, c, 60.0),
               juce::String::fromUTF8 ("Effets à 60 BPM : 1/8 pointé (750 ms) en ping-pong, Feedback 55 %, Mix 31 %"));

    c.syllabesParSeconde = 4.0;
    auto rap = reglagesDuType (TypeSource::VoixRapRapide, 92.5);
    ajusterTemps (rap);
    rap.reglagesMoteur.mix = 18.0f;
    EXPECT_EQ (resume (rap, c, 92.5),
               juce::String::fromUTF8 ("Voix rap rapide (4,0 syllabes/s) à 92 BPM : 1/8 pointé (486 ms) en ping-pong, Feedback 25 %, Ducking 70 % (les échos sortent entre les phrases), Mix 18 %"));
}

TEST (Regles, ErreursEtResultatComplet)
{
    juce::AudioBuffer<float> vide (2, 0);
    EXPECT_EQ (regler (vide, fs, "", 120.0).erreur, juce::String::fromUTF8 ("je n'ai rien entendu"));

    const auto faible = regler (ton (440.0, 6.0, 0.0002f), fs, "", 120.0);   // −80 dBFS
    EXPECT_EQ (faible.erreur, juce::String::fromUTF8 ("le son est trop faible pour l'écouter"));
    EXPECT_TRUE (faible.reglages.empty());
    EXPECT_TRUE (faible.resume.isEmpty());

    const auto r = regler (salves (0.3, 0.15, 6.0), fs, "", 120.0);
    ASSERT_TRUE (r.erreur.isEmpty());
    const char* ids[] = { "sync", "note", "rythme", "feedback", "mode", "coupeHaut", "coupeBas", "modulation",
                          "drive", "ducking", "largeur", "mix", "sortie" };
    ASSERT_EQ (r.reglages.size(), 13u);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ (r.reglages[i].first, ids[i]);
    EXPECT_EQ (r.reglages[3].second, 35.0f);
    EXPECT_GE (r.reglages[11].second, 5.0f);
    EXPECT_LE (r.reglages[11].second, 50.0f);
    EXPECT_TRUE (r.resume.startsWith ("Voix (3,3 syllabes/s)")) << r.resume;
    EXPECT_TRUE (r.resume.endsWith ("Mix " + juce::String ((int) r.reglages[11].second) + " %")) << r.resume;
}

// The echoes of a steady tone at mix 100 % and feedback 0 come back at the level
// of the tone, shaped only by the filters: about 0 dB against the dry signal.
TEST (Regles, MesureDesEchos)
{
    Reglages r;
    r.feedback = 0.0f;
    r.coupeBas = 20.0f;
    r.coupeHaut = 20000.0f;
    r.modulation = 0.0f;
    r.mode = 1;
    EXPECT_NEAR (mesurerEchos (ton (1000.0, 3.0), fs, r), 0.0, 0.3);
    r.feedback = 50.0f;   // now repeats add up: louder
    EXPECT_GT (mesurerEchos (ton (1000.0, 3.0), fs, r), 0.5);
    juce::AudioBuffer<float> silence (1, 48000);
    silence.clear();
    EXPECT_EQ (mesurerEchos (silence, fs, r), 0.0);
}

// A DC offset is inaudible: a pad with 0.095 of DC (70 % of its energy) is no
// bass, and its mix is that of the same pad without the offset.
TEST (Regles, LaComposanteContinueNeComptePas)
{
    const auto sans = nappe (6.0, 0.0f), avec = nappe (6.0, 0.095f);
    const auto a = analyserSource (sans, fs), b = analyserSource (avec, fs);
    EXPECT_LT (a.partGrave, 0.05);
    EXPECT_NEAR (b.partGrave, a.partGrave, 1e-4);
    EXPECT_NEAR (b.partAigu, a.partAigu, 1e-4);
    EXPECT_NEAR (b.secondesActives, a.secondesActives, 0.011);
    EXPECT_EQ (b.syllabesParSeconde, a.syllabesParSeconde);
    for (const char* nom : { "", "Pads" })
    {
        const auto choixSans = choisirReglages (sans, fs, nom, 120.0), choixAvec = choisirReglages (avec, fs, nom, 120.0);
        EXPECT_EQ (choixAvec.typeSource, choixSans.typeSource) << nom;
        EXPECT_NEAR (choixAvec.niveauMesure, choixSans.niveauMesure, 0.05) << nom;
        EXPECT_EQ (choixAvec.reglagesMoteur.mix, choixSans.reglagesMoteur.mix) << nom;
    }
    EXPECT_EQ (choisirReglages (avec, fs, "", 120.0).typeSource, TypeSource::Lead);
    EXPECT_EQ (choisirReglages (avec, fs, "Pads", 120.0).typeSource, TypeSource::Nappes);

    // An offset alone is nothing to listen to.
    juce::AudioBuffer<float> continu (2, (int) (6.0 * fs));
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (continu.getWritePointer (c), 0.095f, continu.getNumSamples());
    EXPECT_EQ (regler (continu, fs, "", 120.0).erreur, juce::String::fromUTF8 ("le son est trop faible pour l'écouter"));
}

// The echoes only ever carry the band between the kind's cuts. Heard in that band,
// they land at the kind's level, also when most of the source lies below it.
TEST (Regles, EchosAuNiveauViseDansLeurBande)
{
    const struct { const char* nom; juce::AudioBuffer<float> audio; TypeSource type; } cas[] = {
        { "Drums", batterieGrave (6.0), TypeSource::Batterie },
        { "Synth Bass", basseGrave (6.0), TypeSource::Basse },
        { "", basseGrave (6.0), TypeSource::Basse },
        { "Vox", salves (0.3, 0.15, 6.0), TypeSource::Voix },   // in band already
    };
    for (const auto& c : cas)
    {
        const auto choix = choisirReglages (c.audio, fs, c.nom, 120.0);
        EXPECT_EQ (choix.typeSource, c.type) << c.nom;
        EXPECT_NEAR (echosDansLeurBande (c.audio, choix.reglagesMoteur), choix.niveauCible, 1.0)
            << c.nom << ", mix " << choix.reglagesMoteur.mix;
    }
}

namespace
{
void nourrir (Auto& a, const juce::AudioBuffer<float>& audio, int bloc)
{
    for (int debut = 0; debut < audio.getNumSamples(); debut += bloc)
    {
        const int n = std::min (bloc, audio.getNumSamples() - debut);
        juce::AudioBuffer<float> vue (const_cast<float* const*> (audio.getArrayOfReadPointers()), audio.getNumChannels(), debut, n);
        a.capturer (vue);
    }
}

struct Banc
{
    juce::ScopedJuceInitialiser_GUI juce;
    DelaiProcessor processeur;
    Auto a;
};
} // namespace

TEST (Auto, EcouteCalculAppliqueEtRevient)
{
    Banc b;
    auto& arbre = b.processeur.parametres;
    essai::regler (b.processeur, "feedback", 77.0f);
    essai::regler (b.processeur, "temps", 123.4f);
    const auto avant = essai::valeurs (b.processeur);

    juce::AudioBuffer<float> vue;
    int canauxVus = 0, longueurVue = 0;
    b.a.fonctionAnalyse = [&] (const juce::AudioBuffer<float>& capture, double)
    {
        canauxVus = capture.getNumChannels();
        longueurVue = capture.getNumSamples();
        Resultat r;
        r.reglages = { { "feedback", 500.0f }, { "mode", 0.0f }, { "inconnu", 3.0f }, { "mix", 12.0f } };
        r.resume = "fini";
        return r;
    };
    b.a.preparerCapture (fs, 2);
    b.a.basculer (arbre);
    EXPECT_EQ (b.a.etat(), Etat::Ecoute);

    // Silence never counts; a block that crosses the end gives only what is needed.
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    nourrir (b.a, silence, 480);
    EXPECT_EQ (b.a.echantillonsCaptures(), 0);
    nourrir (b.a, salves (0.2, 0.2, 7.0), 1000);
    EXPECT_EQ (b.a.echantillonsCaptures(), 288000);
    EXPECT_FLOAT_EQ (b.a.progression(), 1.0f);

    ASSERT_TRUE (pomperJusqua ([&] { return b.a.etat() == Etat::Applique; }, 5000));
    EXPECT_EQ (canauxVus, 2);
    EXPECT_EQ (longueurVue, 288000);
    EXPECT_EQ (b.a.texteEtat(), "fini");
    EXPECT_FLOAT_EQ (b.processeur.valeursBrutes[4]->load(), 110.0f);   // clamped
    EXPECT_FLOAT_EQ (b.processeur.valeursBrutes[5]->load(), 0.0f);
    EXPECT_FLOAT_EQ (b.processeur.valeursBrutes[12]->load(), 12.0f);

    b.a.basculer (arbre);   // revert: exactly what was there before
    EXPECT_EQ (b.a.etat(), Etat::Inactif);
    EXPECT_EQ (b.a.texteEtat(), juce::String::fromUTF8 ("Réglages d'avant l'Auto remis."));
    EXPECT_EQ (essai::valeurs (b.processeur), avant);
}

TEST (Auto, ClicPendantLeCalculEtArret)
{
    Banc b;
    std::atomic<bool> liberer { false };
    b.a.fonctionAnalyse = [&] (const juce::AudioBuffer<float>&, double)
    {
        while (! liberer)
            juce::Thread::sleep (5);
        Resultat r;
        r.reglages = { { "mix", 40.0f } };
        return r;
    };
    b.a.preparerCapture (fs, 1);
    b.a.basculer (b.processeur.parametres);
    nourrir (b.a, salves (0.2, 0.2, 7.0), 512);
    ASSERT_TRUE (pomperJusqua ([&] { return b.a.etat() == Etat::Calcul; }, 3000));
    b.a.basculer (b.processeur.parametres);   // no effect while computing
    EXPECT_EQ (b.a.etat(), Etat::Calcul);
    liberer = true;
    ASSERT_TRUE (pomperJusqua ([&] { return b.a.etat() == Etat::Applique; }, 5000));
    EXPECT_FLOAT_EQ (b.processeur.valeursBrutes[12]->load(), 40.0f);

    // From Applique a click reverts; the next one starts listening; one more stops it.
    b.a.basculer (b.processeur.parametres);
    b.a.basculer (b.processeur.parametres);
    EXPECT_EQ (b.a.etat(), Etat::Ecoute);
    b.a.basculer (b.processeur.parametres);
    EXPECT_EQ (b.a.etat(), Etat::Inactif);
    EXPECT_EQ (b.a.texteEtat(), juce::String::fromUTF8 ("Auto arrêté."));
    EXPECT_FLOAT_EQ (b.processeur.valeursBrutes[12]->load(), 25.0f);
}

TEST (Auto, Echecs)
{
    Banc b;
    // Not prepared yet.
    b.a.fonctionAnalyse = [] (const juce::AudioBuffer<float>&, double) -> Resultat { throw std::runtime_error ("x"); };
    b.a.basculer (b.processeur.parametres);
    EXPECT_EQ (b.a.etat(), Etat::Echec);
    EXPECT_EQ (b.a.texteEtat(), juce::String::fromUTF8 ("Auto : le plugin n'est pas encore prêt : relance la lecture."));

    // An analysis that throws.
    b.a.preparerCapture (fs, 2);
    b.a.basculer (b.processeur.parametres);
    nourrir (b.a, salves (0.2, 0.2, 7.0), 4096);
    ASSERT_TRUE (pomperJusqua ([&] { return b.a.etat() == Etat::Echec; }, 5000));
    EXPECT_EQ (b.a.texteEtat(), juce::String::fromUTF8 ("Auto : le calcul a échoué."));

    // An analysis that returns an error; no parameter changes.
    b.a.fonctionAnalyse = [] (const juce::AudioBuffer<float>&, double)
    {
        Resultat r;
        r.erreur = juce::String::fromUTF8 ("le son est trop faible pour l'écouter");
        return r;
    };
    b.a.basculer (b.processeur.parametres);
    nourrir (b.a, salves (0.2, 0.2, 7.0), 4096);
    ASSERT_TRUE (pomperJusqua ([&] { return b.a.etat() == Etat::Echec; }, 5000));
    EXPECT_TRUE (b.a.texteEtat().startsWith ("Auto : le son est trop faible"));
    EXPECT_FLOAT_EQ (b.processeur.valeursBrutes[12]->load(), 25.0f);
}

// The host changes the sample rate while Auto listens: the run starts again at
// the new rate and completes, instead of failing later with a wrong message.
TEST (Auto, ChangementDeFrequencePendantLEcoute)
{
    Banc b;
    double frequenceVue = 0.0;
    int longueurVue = 0;
    b.a.fonctionAnalyse = [&] (const juce::AudioBuffer<float>& capture, double f)
    {
        frequenceVue = f;
        longueurVue = capture.getNumSamples();
        Resultat r;
        r.resume = "fini";
        return r;
    };
    b.a.preparerCapture (fs, 2);
    b.a.basculer (b.processeur.parametres);
    nourrir (b.a, salves (0.2, 0.2, 3.0), 480);
    EXPECT_GT (b.a.echantillonsCaptures(), 0);

    b.a.preparerCapture (96000.0, 2);
    EXPECT_EQ (b.a.etat(), Etat::Ecoute);
    EXPECT_EQ (b.a.echantillonsCaptures(), 0);  // what was heard at 48 kHz is dropped

    juce::AudioBuffer<float> bloc (2, 960);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 960; ++i)
            bloc.setSample (c, i, 0.3f * (float) std::sin (0.03 * i));
    for (int n = 0; n < 700; ++n)  // seven seconds at 96 kHz
        b.a.capturer (bloc);
    EXPECT_EQ (b.a.echantillonsCaptures(), 576000);

    ASSERT_TRUE (pomperJusqua ([&] { return b.a.etat() == Etat::Applique; }, 5000));
    EXPECT_EQ (frequenceVue, 96000.0);
    EXPECT_EQ (longueurVue, 576000);
    EXPECT_EQ (b.a.texteEtat(), "fini");
}

// Silence never counts: 25 seconds after the click the run gives up, asking for playback.
TEST (Auto, SilencePendantVingtCinqSecondes)
{
    Banc b;
    b.a.fonctionAnalyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };
    b.a.preparerCapture (fs, 2);
    b.a.basculer (b.processeur.parametres);
    juce::AudioBuffer<float> presque (2, 480);
    presque.clear();
    presque.setSample (0, 7, 0.0009f);   // just below −60 dBFS
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pomperJusqua ([&]
    {
        b.a.capturer (presque);
        return b.a.etat() == Etat::Echec;
    }, 30000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - debut, 24900.0);
    EXPECT_EQ (b.a.echantillonsCaptures(), 0);
    EXPECT_EQ (b.a.texteEtat(), juce::String::fromUTF8 (
        "Auto : je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto."));
}

// The real analysis, fed through the processor's audio callback, with the host's
// tempo and track name: a fast-rapping vocal track named as such.
TEST (Auto, DansLeProcesseur)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DelaiProcessor p;
    p.prepareToPlay (fs, 512);

    class Tete final : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo i;
            i.setBpm (90.0);
            return i;
        }
    } tete;
    p.setPlayHead (&tete);
    juce::AudioProcessor::TrackProperties piste;
    piste.name = "Lead Vox";
    p.updateTrackProperties (piste);

    p.autoReglage.basculer (p.parametres);
    // A noise floor at −50 dBFS between the syllables, as a real recording has:
    // only digital silence is left out of the capture.
    auto audio = salves (0.2, 0.1, 6.5, 0, 0.0, 0.003f);
    juce::MidiBuffer midi;
    for (int debut = 0; debut + 512 <= audio.getNumSamples(); debut += 512)
    {
        juce::AudioBuffer<float> vue (audio.getArrayOfWritePointers(), 2, debut, 512);
        p.processBlock (vue, midi);
    }
    ASSERT_TRUE (pomperJusqua ([&] { return p.autoReglage.etat() == korvane::autoreglage::Etat::Applique; }, 10000))
        << p.autoReglage.texteEtat();
    EXPECT_TRUE (p.autoReglage.texteEtat().startsWith (juce::String::fromUTF8 ("Voix rap rapide ("))) << p.autoReglage.texteEtat();
    EXPECT_TRUE (p.autoReglage.texteEtat().contains (juce::String::fromUTF8 (" à 90 BPM : 1/8 pointé (500 ms)"))) << p.autoReglage.texteEtat();
    EXPECT_FLOAT_EQ (p.valeursBrutes[9]->load(), 15.0f);   // drive of the fast-voice row
    p.setPlayHead (nullptr);
}
