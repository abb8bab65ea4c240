// The LV2 bundle, loaded through LV2 hosting, against the VST3 bundle of the same build.
#include "Aide.h"
#include "tools/hote/HotePlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace essai;

namespace
{
// The plain number at the start of a text ("300 ms" → 300).
double nombre (const juce::String& texte) { return texte.getDoubleValue(); }
} // namespace

TEST (BundleLv2, MemesParametresQueLeVst3)
{
    auto lv2 = charger (MIRAVEL_LV2_CONSTRUIT), vst3 = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (lv2.instance, nullptr);
    ASSERT_NE (vst3.instance, nullptr);
    EXPECT_EQ (lv2.description.name, "Miravel");
    EXPECT_EQ (lv2.description.manufacturerName, "Korvane");
    EXPECT_EQ (lv2.description.fileOrIdentifier, "https://korvane.fr/plugins/miravel");

    const auto a = parIdentifiant (*lv2.instance), b = parIdentifiant (*vst3.instance);
    ASSERT_EQ (a.size(), 14u);
    ASSERT_EQ (b.size(), 14u);
    ASSERT_NE (lv2.instance->getBypassParameter(), nullptr);

    for (const auto& [id, p] : b)
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (a.count (id), 1u);
        auto* q = a.at (id);
        EXPECT_EQ (q->getName (64), p->getName (64));
        EXPECT_EQ (q->isDiscrete(), p->isDiscrete());

        if (p->isDiscrete())
        {
            // Choices and the switch: the same texts at every step, the same default.
            ASSERT_EQ (q->getNumSteps(), p->getNumSteps());
            for (int k = 0; k < p->getNumSteps(); ++k)
            {
                const float v = (float) k / (float) (p->getNumSteps() - 1);
                EXPECT_EQ (q->getText (v, 64), p->getText (v, 64));
            }
            EXPECT_EQ (q->getCurrentValueAsText(), p->getCurrentValueAsText());
        }
        else
        {
            // LV2 hosts print numbers themselves: compare the plain values behind the texts.
            EXPECT_NEAR (nombre (q->getText (0.0f, 64)), nombre (p->getText (0.0f, 64)), 1e-3);
            if (id != "coupeHaut")   // its top reads "Off" in the plug-in's own text
                EXPECT_NEAR (nombre (q->getText (1.0f, 64)), nombre (p->getText (1.0f, 64)), 1e-3);
            else
                EXPECT_NEAR (nombre (q->getText (1.0f, 64)), 20000.0, 1e-3);
            EXPECT_NEAR (nombre (q->getCurrentValueAsText()), nombre (p->getCurrentValueAsText()), 1e-3);
        }
    }
}

TEST (BundleLv2, MemeAudioQueLeVst3)
{
    const std::pair<const char*, double> reglages[] = {
        { "feedback", 70.0 }, { "drive", 40.0 }, { "modulation", 30.0 }, { "ducking", 20.0 },
        { "mode", 1.0 }, { "largeur", 60.0 }, { "mix", 45.0 }, { "coupeHaut", 6000.0 }, { "sortie", -1.5 },
        { "sync", 0.0 }, { "temps", 123.4 },
    };

    // A quarter of a second of noise, then silence for the echoes.
    auto source = bruit (2, 12000, 0.2f, 11);
    source.setSize (2, 48000, true, true);

    juce::AudioBuffer<float> rendus[2];
    const char* chemins[2] = { MIRAVEL_LV2_CONSTRUIT, MIRAVEL_BUNDLE_CONSTRUIT };
    for (int k = 0; k < 2; ++k)
    {
        auto p = charger (chemins[k]);
        ASSERT_NE (p.instance, nullptr);
        for (const auto& [id, v] : reglages)
            regler (*p.instance, id, v);
        rendus[k].makeCopyOf (source);
        korvane::hote::rendre (*p.instance, rendus[k], 48000.0, 512, 120.0);
    }

    float difference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            difference = std::max (difference, std::abs (rendus[0].getSample (c, i) - rendus[1].getSample (c, i)));
    EXPECT_EQ (difference, 0.0f);
    EXPECT_GT (rendus[0].getMagnitude (0, 20000, 20000), 0.01f);   // echoes, not silence
}

TEST (BundleLv2, EtatRestaure)
{
    auto a = charger (MIRAVEL_LV2_CONSTRUIT), b = charger (MIRAVEL_LV2_CONSTRUIT);
    ASSERT_NE (a.instance, nullptr);
    ASSERT_NE (b.instance, nullptr);
    regler (*a.instance, "note", 1.0);
    regler (*a.instance, "temps", 37.5);
    regler (*a.instance, "mix", 80.0);
    regler (*a.instance, "sortie", -6.0);

    // LV2 hosts deliver parameter changes to the plug-in as it runs; so do they report back.
    juce::AudioBuffer<float> bloc (2, 512);
    bloc.clear();
    korvane::hote::rendre (*a.instance, bloc, 48000.0, 512, 120.0);

    juce::MemoryBlock etat;
    a.instance->getStateInformation (etat);
    b.instance->setStateInformation (etat.getData(), (int) etat.getSize());

    bloc.clear();
    korvane::hote::rendre (*b.instance, bloc, 48000.0, 512, 120.0);

    const auto pa = parIdentifiant (*a.instance), pb = parIdentifiant (*b.instance);
    for (const auto& [id, p] : pa)
        EXPECT_EQ (pb.at (id)->getCurrentValueAsText(), p->getCurrentValueAsText()) << id;
    EXPECT_EQ (pb.at ("note")->getCurrentValueAsText(), "1/16");
    EXPECT_NEAR (nombre (pb.at ("temps")->getCurrentValueAsText()), 37.5, 1e-3);
}

// The wrapper sizes its buffer from the decimal length in front of the saved
// base64 text: "-1." made the allocation fail and the decoder write through a
// null pointer, a large one allocated up to 2 GB. Such states are refused.
TEST (BundleLv2, LongueurDeLEtatEndommagee)
{
    if (! MIRAVEL_JUCE_CORRIGE)
    {
        GTEST_SKIP() << "SKIPPED: JUCE's LV2 wrapper is built unmended (MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE)";
    }
    auto lv2 = charger (MIRAVEL_LV2_CONSTRUIT);
    ASSERT_NE (lv2.instance, nullptr);
    auto& instance = *lv2.instance;
    // LV2 parameter changes reach the plug-in, and come back, as it runs.
    juce::AudioBuffer<float> bloc (2, 512);
    const auto tourner = [&]
    {
        bloc.clear();
        korvane::hote::rendre (instance, bloc, 48000.0, 512, 120.0);
    };
    regler (instance, "mix", 60.0);
    tourner();
    juce::MemoryBlock m;
    instance.getStateInformation (m);
    const auto texte = m.toString();
    const int debut = texte.indexOf (":StateString> \"");
    ASSERT_GT (debut, 0);
    const int chiffres = debut + (int) std::strlen (":StateString> \"");
    const int point = texte.indexOfChar (chiffres, '.');
    ASSERT_GT (point, chiffres);

    const struct { const char* nom; const char* longueur; double mix; } cas[] = {
        { "intact", nullptr, 60.0 },
        { "negative", "-1", 10.0 },
        { "beyond the text", "999999999", 10.0 },
        { "not a number", "12a", 10.0 },
    };
    for (const auto& c : cas)
    {
        regler (instance, "mix", 10.0);
        tourner();
        const auto modifie = c.longueur == nullptr ? texte : texte.replaceSection (chiffres, point - chiffres, c.longueur);
        instance.setStateInformation (modifie.toRawUTF8(), (int) modifie.getNumBytesAsUTF8());
        tourner();
        EXPECT_EQ (nombre (korvane::hote::texteValeur (*parIdentifiant (instance).at ("mix"))), c.mix) << c.nom;
    }
}

// A copy of the plug-in installed in the user's LV2 folder (the set-up's, an
// older build) must not stand in for the bundle asked for: the framework's host
// reads that folder first and would ignore the bundle named as a duplicate.
TEST (BundleLv2, LeBundleDemandeEtPasLaCopieInstallee)
{
    const juce::TemporaryFile maison;
    const auto leurre = maison.getFile().getChildFile (".lv2").getChildFile ("Miravel.lv2");
    ASSERT_TRUE (leurre.createDirectory());
    // Same URI, no binary: loaded in place of the built bundle, nothing would instantiate.
    const juce::File construit (MIRAVEL_LV2_CONSTRUIT);
    for (const auto* nom : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        ASSERT_TRUE (construit.getChildFile (nom).copyFileTo (leurre.getChildFile (nom)));

    const char* h = std::getenv ("HOME");
    const std::string ancien = h != nullptr ? h : "";
    ::setenv ("HOME", maison.getFile().getFullPathName().toRawUTF8(), 1);
    auto lv2 = charger (MIRAVEL_LV2_CONSTRUIT);
    if (h != nullptr)
        ::setenv ("HOME", ancien.c_str(), 1);
    else
        ::unsetenv ("HOME");
    maison.getFile().deleteRecursively();

    ASSERT_NE (lv2.instance, nullptr);
    EXPECT_EQ (lv2.instance->getName(), "Miravel");
}
