// The built bundle, loaded through the VST3 interface the way a DAW loads it.
#include "Aide.h"
#include "tools/hote/HotePlugin.h"

#include <gtest/gtest.h>

#include <cstring>

// The VST3 interfaces only: their identifiers are defined in JUCE's hosting code.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

using namespace essai;

namespace
{
// Texts are collected in the instance's own parameter order, so two instances can be compared
// position by position with a single comparison of the arrays.
juce::StringArray textes (juce::AudioPluginInstance& instance)
{
    juce::StringArray t;
    for (auto* p : instance.getParameters())
        t.add (korvane::hote::texteValeur (*p));
    return t;
}
} // namespace

TEST (BundleVst3, Identite)
{
    const auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    // The assertion ends the test when loading failed, because the checks below dereference the
    // instance.
    ASSERT_NE (p.instance, nullptr);
    EXPECT_EQ (p.description.pluginFormatName, "VST3");
    EXPECT_EQ (p.description.name, "Miravel");
    EXPECT_EQ (p.description.manufacturerName, "Korvane");
    EXPECT_EQ (p.description.version, "1.0.0");
    EXPECT_EQ (p.description.category, "Fx|Delay");
    EXPECT_FALSE (p.description.isInstrument);
    EXPECT_EQ (p.instance->getName(), "Miravel");
    EXPECT_FALSE (p.instance->acceptsMidi());
    EXPECT_FALSE (p.instance->producesMidi());
    EXPECT_TRUE (p.instance->hasEditor());
    EXPECT_EQ (p.instance->getLatencySamples(), 0);
    EXPECT_EQ (p.instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.instance->getMainBusNumOutputChannels(), 2);
}

#if JUCE_WINDOWS
// The window opens in the host at its fixed size, shows, keeps that size once
// the plug-in's own view is attached, and closes cleanly. (On Linux the window
// is opened on a display of its own by the Standalone and tips tests.)
TEST (BundleVst3, FenetreOuverteDansLHote)
{
    auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    // The caller owns the editor that JUCE returns here. As it is declared after p, it is also
    // destroyed before the instance when an assertion leaves the test early.
    std::unique_ptr<juce::AudioProcessorEditor> editeur (p.instance->createEditorIfNeeded());
    ASSERT_NE (editeur, nullptr);
    EXPECT_EQ (editeur->getWidth(), 1160);
    EXPECT_EQ (editeur->getHeight(), 680);
    // An editor without a parent component needs a native window of its own, otherwise isShowing()
    // stays false even once it is visible.
    editeur->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editeur->setVisible (true);
    // Attaching the view depends on messages being dispatched, so the loop runs for a second
    // before the size is measured again. The first measurement alone would miss a resize that
    // comes with the attachment.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    EXPECT_TRUE (editeur->isShowing());
    EXPECT_EQ (editeur->getWidth(), 1160);
    EXPECT_EQ (editeur->getHeight(), 680);
    // The editor has to go before the processor it belongs to. Its destruction makes the instance
    // forget its active editor, which the last check confirms after pending messages have had 100
    // ms to run.
    editeur.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (p.instance->getActiveEditor(), nullptr);
}
#endif

TEST (BundleVst3, QuatorzeParametresEtLeBypass)
{
    auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    auto& instance = *p.instance;
    const auto parametres = instance.getParameters();
    // Fourteen parameters and the bypass. This is an assertion because the code below indexes up
    // to 14 without checking again.
    ASSERT_EQ (parametres.size(), 15);

    // Both lists follow the order of the parameters, and so do the identifiers further down.
    // Inserting or moving a parameter means changing all three at the same position.
    const juce::StringArray noms { "Sync", "Note", "Rhythm", "Time", "Feedback", "Mode", "High Cut", "Low Cut",
                                   "Modulation", "Drive", "Ducking", "Width", "Mix", "Output" };
    const juce::StringArray defauts { "On", "1/4", "Straight", "300 ms", "35 %", "Ping-Pong", "8000 Hz", "150 Hz",
                                      "10 %", "0 %", "0 %", "100 %", "25 %", "0.0 dB" };
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ (parametres[i]->getName (64), noms[i]);
        EXPECT_EQ (korvane::hote::texteValeur (*parametres[i]), defauts[i]);
        EXPECT_TRUE (parametres[i]->isAutomatable());
    }

    // The bypass comes last, outside the loop above, and its entry in the list of identifiers is
    // the empty string.
    EXPECT_EQ (instance.getBypassParameter(), parametres[14]);
    EXPECT_EQ (korvane::hote::identifiants (instance),
               juce::StringArray ({ "sync", "note", "rythme", "temps", "feedback", "mode", "coupeHaut", "coupeBas",
                                    "modulation", "drive", "ducking", "largeur", "mix", "sortie", "" }));
}

TEST (BundleVst3, ValeursEnUnitesPropres)
{
    auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    auto& instance = *p.instance;
    // Values are given in the parameter's own unit, or as an index for a choice. The table covers
    // the edges: 20000 Hz reads "Off Hz" while 19999 still reads as a number, a positive output
    // carries its sign, and a feedback of 500 is held at 110.
    const struct { const char* id; double valeur; const char* texte; } cas[] = {
        { "temps", 37.5, "37.5 ms" }, { "coupeHaut", 20000.0, "Off Hz" }, { "coupeHaut", 19999.0, "19999 Hz" },
        { "note", 5.0, "1/1" }, { "rythme", 1.0, "Dotted" }, { "sync", 0.0, "Off" },
        { "sortie", 0.1, "+0.1 dB" }, { "sortie", -12.0, "-12.0 dB" }, { "feedback", 110.0, "110 %" },
        { "feedback", 500.0, "110 %" }, { "mode", 1.0, "Stereo" },
    };

    for (const auto& c : cas)
    {
        const int i = korvane::hote::indiceParametre (instance, c.id);
        // The result is used as an index just below, so a negative one must stop the test here.
        ASSERT_GE (i, 0) << c.id;
        korvane::hote::reglerValeur (*instance.getParameters()[i], c.valeur);
        EXPECT_EQ (korvane::hote::texteValeur (*instance.getParameters()[i]), c.texte) << c.id;
    }
}

TEST (BundleVst3, EtatAllerRetour)
{
    // Only a is changed by hand. The second instance keeps its defaults until it receives the
    // state, so whatever it shows afterwards came from that state.
    auto a = charger (MIRAVEL_BUNDLE_CONSTRUIT), b = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (a.instance, nullptr);
    ASSERT_NE (b.instance, nullptr);

    const std::pair<const char*, double> reglages[] = {
        { "sync", 0 }, { "temps", 123.4 }, { "feedback", 80 }, { "mode", 1 }, { "coupeHaut", 4472 },
        { "drive", 60 }, { "mix", 77 }, { "sortie", -3.2 }, { "note", 0 },
    };
    for (const auto& [id, v] : reglages)
        regler (*a.instance, id, v);

    juce::MemoryBlock etat;
    a.instance->getStateInformation (etat);
    // Without a difference beforehand, the equality below would also pass for a load that does
    // nothing.
    ASSERT_NE (textes (*a.instance), textes (*b.instance));
    b.instance->setStateInformation (etat.getData(), (int) etat.getSize());

    EXPECT_EQ (textes (*b.instance), textes (*a.instance));
    const auto xa = korvane::hote::etatInterne (*a.instance), xb = korvane::hote::etatInterne (*b.instance);
    ASSERT_NE (xa, nullptr);
    ASSERT_NE (xb, nullptr);
    // Passing false makes the order of the attributes count in the comparison too.
    EXPECT_TRUE (xa->isEquivalentTo (xb.get(), false));
    // The value passes through a float, so the exact expectation is 123.4f widened to double,
    // about 123.4000015, and not 123.4. Equality also requires that the text in the state keeps
    // enough digits to give that float back.
    EXPECT_EQ (xb->getChildByAttribute ("id", "temps")->getDoubleAttribute ("value"), (double) 123.4f);
}

namespace
{
// A new AudioBuffer holds indeterminate samples, hence the clear. The single non-zero sample sits
// at 100 on the first channel, so an echo is expected at 100 plus the delay in samples.
juce::AudioBuffer<float> impulsion (int canaux, int n)
{
    juce::AudioBuffer<float> audio (canaux, n);
    audio.clear();
    audio.setSample (0, 100, 0.5f);
    return audio;
}
} // namespace

TEST (BundleVst3, MixZeroRendLEntree)
{
    auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    regler (*p.instance, "mix", 0.0);
    // Strong feedback keeps the delay line busy, so any wet signal leaking past a mix of zero
    // would alter the output.
    regler (*p.instance, "feedback", 90.0);

    for (int canaux : { 2, 1 })
    {
        // The length is deliberately no multiple of 512: 93 × 512 = 47616, which leaves 461
        // samples over.
        auto audio = bruit (canaux, 48000 + 77, 0.5f, 7);
        juce::AudioBuffer<float> origine;
        // The render overwrites its buffer, so the input has to be copied first.
        origine.makeCopyOf (audio);

        korvane::hote::rendre (*p.instance, audio, 48000.0, 512, 120.0);

        // Comparing bytes is stricter than comparing floats: one rounding step or a changed sign
        // on a zero is enough to fail.
        for (int c = 0; c < canaux; ++c)
            EXPECT_EQ (std::memcmp (audio.getReadPointer (c), origine.getReadPointer (c),
                                    sizeof (float) * (size_t) audio.getNumSamples()), 0) << canaux << " channel(s)";
    }
}

TEST (BundleVst3, EchoSurLeTempoDeLHote)
{
    auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    // These settings leave a plain echo to measure: no modulation to move the delay, both cuts at
    // the ends of their ranges, and mode 1 (Stereo) in place of the default Ping-Pong, so that the
    // echo is looked for on the channel of the impulse.
    regler (*p.instance, "modulation", 0.0);
    regler (*p.instance, "coupeBas", 20.0);
    regler (*p.instance, "coupeHaut", 20000.0);
    regler (*p.instance, "mode", 1.0);
    regler (*p.instance, "mix", 50.0);

    // 1/4 at 90 BPM from the play head: 2/3 s.
    auto audio = impulsion (2, 40000);
    korvane::hote::rendre (*p.instance, audio, 48000.0, 256, 90.0);
    // 60 / 90 s × 48000 = 32000 samples after the impulse. The search starts at 200 to pass over
    // the dry impulse at 100, and the buffer ends at 40000, before a second echo at 64100 could
    // compete.
    EXPECT_EQ (indiceDuMax (audio, 0, 200), 100 + 32000);
    EXPECT_NEAR (audio.getSample (0, 32100), 0.5f, 0.05f);
}

TEST (BundleVst3, ContournementParLHote)
{
    auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    auto* bypass = p.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The value is normalised, so 1 means bypassed.
    bypass->setValueNotifyingHost (1.0f);

    // The other settings stay at their defaults, so the comparison has something to catch: a
    // quarter note at 120 BPM lasts 24000 samples, and an echo would fall at 24100, inside the
    // 30000 rendered.
    auto audio = impulsion (2, 30000);
    const auto origine = audio;
    korvane::hote::rendre (*p.instance, audio, 48000.0, 512, 120.0);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (audio.getReadPointer (c), origine.getReadPointer (c), sizeof (float) * 30000), 0);
}

// Skips a test of the mended JUCE wrapper when the build uses JUCE's own (the
// configure said so already; say it again where the test would have run).
#define SAUTER_SANS_CORRECTIFS()                                                                      \
    if (! MIRAVEL_JUCE_CORRIGE)                                                                       \
    {                                                                                                 \
        GTEST_SKIP() << "SKIPPED: JUCE's VST3 wrapper is built unmended (MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE)"; \
    }                                                                                                 \
    static_assert (true)

// Choices are lists (a menu in the host, automation never interpolated), read the
// way a VST3 host reads them: the bundle's factory, its component and its edit
// controller connected to each other, then each parameter's info.
TEST (BundleVst3, ChoixEnListesPourLHote)
{
    // GTEST_SKIP returns from the function that contains it. The check is therefore a macro, since
    // from a helper function it would leave only the helper and the test would go on.
    SAUTER_SANS_CORRECTIFS();
    using namespace Steinberg;
    // Declared before every pointer obtained from it, so it is destroyed after them and the
    // library stays loaded while they exist.
    juce::DynamicLibrary module;
   #if JUCE_WINDOWS
    const auto binaire = juce::File (MIRAVEL_BUNDLE_CONSTRUIT).getChildFile ("Contents/x86_64-win/Miravel.vst3");
    ASSERT_TRUE (module.open (binaire.getFullPathName())) << binaire.getFullPathName();
    const auto entree = reinterpret_cast<bool (*)()> (module.getFunction ("InitDll"));
    const auto sortie = reinterpret_cast<bool (*)()> (module.getFunction ("ExitDll"));
    // The entry function takes no argument on Windows but the library's handle on Linux. This
    // lambda hides the difference, so the code after the platform branches is common to both.
    const auto entrer = [&] { return entree(); };
   #else
    const auto binaire = juce::File (MIRAVEL_BUNDLE_CONSTRUIT).getChildFile ("Contents/x86_64-linux/Miravel.so");
    ASSERT_TRUE (module.open (binaire.getFullPathName())) << binaire.getFullPathName();
    const auto entree = reinterpret_cast<bool (*) (void*)> (module.getFunction ("ModuleEntry"));
    const auto sortie = reinterpret_cast<bool (*)()> (module.getFunction ("ModuleExit"));
    const auto entrer = [&] { return entree (module.getNativeHandle()); };
   #endif
    const auto fabriquer = reinterpret_cast<IPluginFactory* (*)()> (module.getFunction ("GetPluginFactory"));
    // A symbol that is not found gives a null pointer, so all three are checked before the first
    // one is called. The module's entry function must then succeed before the factory is
    // requested.
    ASSERT_TRUE (entree != nullptr && sortie != nullptr && fabriquer != nullptr);
    ASSERT_TRUE (entrer());
    IPluginFactory* fabrique = fabriquer();
    ASSERT_NE (fabrique, nullptr);

    Vst::IComponent* composant = nullptr;
    for (int32 i = 0; i < fabrique->countClasses() && composant == nullptr; ++i)
    {
        PClassInfo classe;
        // A factory may list classes of other kinds, such as the edit controller, so the category
        // decides. Creation hands over a reference that has to be released below.
        if (fabrique->getClassInfo (i, &classe) == kResultOk && std::strcmp (classe.category, kVstAudioEffectClass) == 0)
            fabrique->createInstance (classe.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&composant));
    }
    ASSERT_NE (composant, nullptr);
    ASSERT_EQ (composant->initialize (nullptr), kResultOk);
    TUID idControleur;
    // The component names the class of its controller, which the same factory then creates as a
    // separate object. Each of the two is initialised on its own.
    ASSERT_EQ (composant->getControllerClassId (idControleur), kResultOk);
    Vst::IEditController* controleur = nullptr;
    ASSERT_EQ (fabrique->createInstance (idControleur, Vst::IEditController::iid, reinterpret_cast<void**> (&controleur)),
               kResultOk);
    ASSERT_EQ (controleur->initialize (nullptr), kResultOk);
    // FUnknownPtr asks the object for the interface and stays null when it is not offered. The
    // connection is made in both directions, and before any parameter is read.
    FUnknownPtr<Vst::IConnectionPoint> pointComposant (composant), pointControleur (controleur);
    ASSERT_TRUE (pointComposant && pointControleur);
    pointComposant->connect (pointControleur);
    pointControleur->connect (pointComposant);

    std::map<juce::String, std::pair<bool, int32>> listes;  // title → (kIsList, steps)
    for (int32 i = 0; i < controleur->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controleur->getParameterInfo (i, info), kResultOk);
        // The title is a fixed array of UTF-16 units, viewed here through JUCE's character type to
        // build the string.
        const juce::String titre (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
        listes[titre] = { (info.flags & Vst::ParameterInfo::kIsList) != 0, info.stepCount };
    }

    // Teardown runs against the set-up: the peers part while both are still initialised, terminate
    // comes before release, and the module's exit function follows the factory's release. The
    // checks below need none of these objects, since the map holds copies.
    pointControleur->disconnect (pointComposant);
    pointComposant->disconnect (pointControleur);
    controleur->terminate();
    controleur->release();
    composant->terminate();
    composant->release();
    fabrique->release();
    sortie();

    // The map is keyed by title, so two parameters sharing a title would also bring the count
    // below 15. Asserting first matters because operator[] silently adds a missing key.
    ASSERT_EQ (listes.size(), 15u);
    // A step count is the number of choices less one: Mono, Stereo and Ping-Pong give 2, and the
    // two positions of Sync, checked last, give 1.
    const std::pair<bool, int32> note { true, 5 }, rythme { true, 2 }, mode { true, 2 };
    EXPECT_EQ (listes["Note"], note);
    EXPECT_EQ (listes["Rhythm"], rythme);
    EXPECT_EQ (listes["Mode"], mode);
    // The switch, the continuous parameters and the host's bypass stay what they were.
    for (const auto& [titre, liste] : listes)
    {
        if (titre != "Note" && titre != "Rhythm" && titre != "Mode")
        {
            EXPECT_FALSE (liste.first) << titre;
        }
    }
    EXPECT_EQ (listes["Sync"].second, 1);
}

// The wrapper's own trailer behind the plug-in's state ("JUCEPrivateData", its
// length, the bypass) is read before the plug-in sees anything: a damaged length
// used to wrap around and read far outside the data, and a damaged trailer went
// to a parser that loops two billion times. Now the state is refused (length) or
// the trailer ignored (content), at once.
TEST (BundleVst3, RemorqueDuWrapperEndommagee)
{
    SAUTER_SANS_CORRECTIFS();
    auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    auto& instance = *p.instance;
    // The saved state carries 60 while each case below first sets 10, so the mix read after a load
    // tells whether the state was applied.
    regler (instance, "mix", 60.0);

    juce::MemoryBlock etat;
    instance.getStateInformation (etat);
    // The hosting side wraps the component's bytes as base64 text inside an XML element. Both
    // layers are undone here and rebuilt for each case.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (etat.getData(), (int) etat.getSize());
    ASSERT_NE (xml, nullptr);
    auto* composant = xml->getChildByName ("IComponent");
    ASSERT_NE (composant, nullptr);
    juce::MemoryBlock brut;
    ASSERT_TRUE (brut.fromBase64Encoding (composant->getAllSubText().trim()));

    // … our state, int64 0, the trailer (P bytes), int64 P, "JUCEPrivateData".
    const size_t n = brut.getSize();
    auto* octets = static_cast<char*> (brut.getData());
    // 31 = 8 for the zero, 8 for the length and 15 for the marker, the fixed bytes around the
    // trailer.
    ASSERT_GT (n, 31u);
    ASSERT_EQ (std::memcmp (octets + n - 15, "JUCEPrivateData", 15), 0);
    uint64_t longueurRemorque;
    // The length starts 8 + 15 = 23 bytes before the end. It is copied out with memcpy because
    // nothing guarantees that this offset is aligned.
    std::memcpy (&longueurRemorque, octets + n - 23, 8);
    // More than 7 bytes leaves room for the 7-byte tree written below, and the next check ensures
    // that some plug-in state precedes the trailer.
    ASSERT_GT (longueurRemorque, 7u);
    ASSERT_LT (longueurRemorque + 31, n);

    const auto avecLongueur = [&] (uint64_t l)
    {
        // Each call works on a copy, so every case starts from the intact bytes and differs only
        // in the eight of the length.
        auto m = brut;
        std::memcpy (static_cast<char*> (m.getData()) + n - 23, &l, 8);
        return m;
    };
    // A tree named "X" claiming 2^31 − 1 properties, padded to the trailer's length.
    auto hostile = brut;
    auto* remorque = static_cast<unsigned char*> (hostile.getData()) + n - 23 - longueurRemorque;
    std::memset (remorque, 0, longueurRemorque);
    const unsigned char arbre[] = { 'X', 0, 4, 0xff, 0xff, 0xff, 0x7f };
    std::memcpy (remorque, arbre, sizeof (arbre));

    // The last column is the mix expected after loading: 10 when the state is refused and the
    // earlier setting stands, 60 when only the trailer is dropped. The wrapping length is 2^64 −
    // 5, to which adding the 23 closing bytes gives 18, a small and plausible number.
    const struct { const char* nom; juce::MemoryBlock octets; double mix; } cas[] = {
        { "length beyond the data", avecLongueur (n), 10.0 },
        { "length wrapping around", avecLongueur (~(uint64_t) 0 - 4), 10.0 },
        { "hostile trailer", hostile, 60.0 },
    };
    for (const auto& c : cas)
    {
        regler (instance, "mix", 10.0);
        // composant points into xml, so the document is edited in place. The old text must go
        // first, or the new base64 would be appended to it.
        composant->deleteAllTextElements();
        composant->addTextElement (c.octets.toBase64Encoding());
        juce::MemoryBlock modifie;
        juce::AudioProcessor::copyXmlToBinary (*xml, modifie);

        const auto debut = juce::Time::getMillisecondCounterHiRes();
        // The time is compared once the call has returned, so a slow load fails the test but one
        // that never ends would hang it.
        instance.setStateInformation (modifie.getData(), (int) modifie.getSize());
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, 1000.0) << c.nom;
        const int mix = korvane::hote::indiceParametre (instance, "mix");
        EXPECT_EQ (korvane::hote::texteValeur (*instance.getParameters()[mix]),
                   juce::String (juce::roundToInt (c.mix)) + " %") << c.nom;
    }
}
