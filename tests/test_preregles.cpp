// The factory presets: their table, and the files the build writes from it,
// loaded through the built bundles as hosts load presets.
#include "Aide.h"
#include "autoreglage/Regles.h"
#include "plugin/Etat.h"
#include "plugin/Preregles.h"
#include "tools/Pompe.h"
#include "tools/hote/HotePlugin.h"

#include <gtest/gtest.h>

#include <set>

using namespace essai;
namespace pr = korvane::preregles;

namespace
{
using Valeurs = std::array<float, korvane::nombreParametres>;

// What the plug-in itself holds, read from the state it saves through the host:
// VST3 keeps the component's bytes in base64, LV2 the wrapper's StateString.
std::optional<Valeurs> valeursInternes (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock enveloppe, brut;
    instance.getStateInformation (enveloppe);
    if (instance.getPluginDescription().pluginFormatName == "VST3")
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (enveloppe.getData(), (int) enveloppe.getSize());
        const auto* composant = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        if (composant == nullptr || ! brut.fromBase64Encoding (composant->getAllSubText().trim()))
            return std::nullopt;
    }
    else
    {
        const auto texte = enveloppe.toString();
        const auto cle = juce::String (":StateString> \"");
        const int debut = texte.indexOf (cle);
        if (debut < 0 || ! brut.fromBase64Encoding (texte.substring (debut + cle.length()).upToFirstOccurrenceOf ("\"", false, false)))
            return std::nullopt;
    }

    const auto lecture = korvane::etat::lire (brut.getData(), brut.getSize(), korvane::idsParametres.data(),
                                              korvane::idsParametres.size());
    if (! lecture)
        return std::nullopt;
    Valeurs v {};
    for (size_t i = 0; i < v.size(); ++i)
    {
        if (! (*lecture)[i])
            return std::nullopt;
        v[i] = (float) *(*lecture)[i];
    }
    return v;
}

// Every parameter of the hosted instance away from what `cible` holds, so that a
// value a preset forgot cannot pass by chance.
void eloigner (juce::AudioPluginInstance& instance, const Valeurs& cible)
{
    for (size_t i = 0; i < cible.size(); ++i)
    {
        const auto& d = korvane::tableParametres[i];
        regler (instance, d.id, cible[i] == d.fin ? d.debut : d.fin);
    }
}

// LV2 hosts hear of parameter changes while the plug-in runs.
[[maybe_unused]] void tourner (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> bloc (2, 512);
    bloc.clear();
    korvane::hote::rendre (instance, bloc, 48000.0, 512, 120.0);
}

// The host's own preset-file loading (the VST3 SDK's preset reader behind JUCE's host).
bool chargerVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& fichier)
{
    struct Visiteur final : juce::ExtensionsVisitor
    {
        explicit Visiteur (const juce::MemoryBlock& f) : fichier (f) {}
        void visitVST3Client (const VST3Client& client) override { trouve = true; charge = client.setPreset (fichier); }
        const juce::MemoryBlock& fichier;
        bool trouve = false, charge = false;
    } visiteur (fichier);
    instance.getExtensions (visiteur);
    EXPECT_TRUE (visiteur.trouve);
    return visiteur.charge;
}

juce::File dossierVst3() { return juce::File (MIRAVEL_PREREGLES_VST3); }

juce::MemoryBlock lire (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

const pr::Preregle& parNom (const juce::String& nom)
{
    const auto* p = pr::chercher (nom);
    EXPECT_NE (p, nullptr) << nom;
    return p != nullptr ? *p : pr::tous().front();
}
} // namespace

TEST (Preregles, NomsUniquesEtFrancais)
{
    const auto& liste = pr::tous();
    EXPECT_GE (liste.size(), 12u);
    EXPECT_LE (liste.size(), 16u);

    // Words of the English jargon that a French menu would not show.
    const juce::StringArray anglais { "delay", "echo", "slapback", "tape", "wide", "short", "doubler", "lead", "pad",
                                      "drums", "bass", "voice", "ambient", "wash", "dotted", "fast" };
    const auto lettres = juce::String::fromUTF8 ("abcdefghijklmnopqrstuvwxyzàâäçéèêëîïôöùûüÿœ"
                                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZÀÂÄÇÉÈÊËÎÏÔÖÙÛÜŸŒ -'’");
    std::set<juce::String> noms, identifiants;
    for (const auto& p : liste)
    {
        SCOPED_TRACE (p.nom);
        EXPECT_TRUE (noms.insert (p.nom).second);
        EXPECT_TRUE (identifiants.insert (p.identifiant).second);   // file names and URIs too
        EXPECT_TRUE (p.nom.isNotEmpty() && p.nom.length() <= 20);
        EXPECT_TRUE (p.nom.containsOnly (lettres));
        for (const auto& mot : juce::StringArray::fromTokens (p.nom.toLowerCase(), " -", ""))
            EXPECT_FALSE (anglais.contains (mot)) << mot;
        EXPECT_TRUE (p.identifiant.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-"));
        EXPECT_TRUE (p.usage.isNotEmpty());
        EXPECT_EQ (pr::chercher (p.nom), &p);
        EXPECT_EQ (pr::chercher (p.identifiant), &p);
    }
    EXPECT_EQ (pr::identifiantDe (juce::String::fromUTF8 ("Écho à bande")), "echo-a-bande");
    EXPECT_EQ (pr::chercher ("n'existe pas"), nullptr);
}

// Fourteen values, each inside its range and on its step: what the plug-in stores is what the table says.
TEST (Preregles, ValeursCompletesEtPermises)
{
    for (const auto& p : pr::tous())
    {
        const auto v = pr::valeurs (p.reglages);
        for (size_t i = 0; i < v.size(); ++i)
        {
            const auto& d = korvane::tableParametres[i];
            SCOPED_TRACE (p.nom + " " + d.id);
            EXPECT_GE (v[i], d.debut);
            EXPECT_LE (v[i], d.fin);
            const double pas = (v[i] - d.debut) / d.pas;
            EXPECT_NEAR (pas, std::round (pas), 1e-3);
        }
    }
}

// The kinds of source carry the Auto's choice at 120 BPM, mix for echoes as loud as the dry signal.
TEST (Preregles, SourcesSelonLesRegles)
{
    using korvane::autoreglage::TypeSource;
    // note, rythme, mode, feedback, ducking, temps ms (the echo at 120 BPM), mix = 50 × 10^(target / 20).
    const struct { TypeSource type; const char* nom; int note, rythme, mode; float feedback, ducking, temps, mix; } cas[] = {
        { TypeSource::VoixRapRapide, "Rap rapide", 2, 1, 2, 25, 70, 375, 10 },   // −14 dB: 9.98
        { TypeSource::Voix, "Voix", 3, 0, 2, 35, 45, 500, 13 },                  // −12 dB: 12.56
        { TypeSource::Lead, "Solo", 3, 0, 2, 40, 25, 500, 16 },                   // −10 dB: 15.81
        { TypeSource::Nappes, "Nappes", 3, 1, 1, 35, 15, 750, 10 },
        { TypeSource::Batterie, "Batterie", 2, 0, 2, 20, 20, 250, 8 },            // −16 dB: 7.92
        { TypeSource::Basse, "Basse", 2, 0, 0, 15, 30, 250, 5 },                  // −20 dB: 5
        { TypeSource::Effets, "Effets", 3, 1, 2, 55, 0, 750, 20 },                // −8 dB: 19.91
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        const auto& r = parNom (juce::String::fromUTF8 (c.nom)).reglages;
        EXPECT_TRUE (r.sync);
        EXPECT_EQ (r.note, c.note);
        EXPECT_EQ (r.rythme, c.rythme);
        EXPECT_EQ (r.mode, c.mode);
        EXPECT_EQ (r.feedback, c.feedback);
        EXPECT_EQ (r.ducking, c.ducking);
        EXPECT_EQ (r.temps, c.temps);
        EXPECT_EQ (r.mix, c.mix);
        EXPECT_EQ (r.sortie, 0.0f);

        // And every other value from the rules' own row.
        const auto regle = korvane::autoreglage::reglagesDuType (c.type, 120.0).reglagesMoteur;
        EXPECT_EQ (r.largeur, regle.largeur);
        EXPECT_EQ (r.coupeHaut, regle.coupeHaut);
        EXPECT_EQ (r.coupeBas, regle.coupeBas);
        EXPECT_EQ (r.modulation, regle.modulation);
        EXPECT_EQ (r.drive, regle.drive);
    }

    // The classics hold what their names promise.
    const auto& dub = parNom ("spirale dub").reglages;
    EXPECT_GT (dub.feedback, 100.0f);
    const auto& pingPong = parNom (juce::String::fromUTF8 ("Ping-pong pointé")).reglages;
    EXPECT_TRUE (pingPong.sync && pingPong.note == 2 && pingPong.rythme == 1 && pingPong.mode == 2);
    const auto& claque = parNom (juce::String::fromUTF8 ("Écho claqué")).reglages;
    EXPECT_TRUE (! claque.sync && claque.temps >= 60.0f && claque.temps <= 150.0f && claque.feedback < 15.0f);
    const auto& doublage = parNom ("Doublage").reglages;
    EXPECT_TRUE (! doublage.sync && doublage.temps < 40.0f && doublage.feedback == 0.0f);
    const auto& bande = parNom ("echo-a-bande").reglages;
    EXPECT_TRUE (bande.modulation >= 30.0f && bande.drive >= 30.0f);
}

TEST (Preregles, FichiersVst3ChargesCommeParLHote)
{
    // Exactly one file per preset: a preset renamed or removed leaves nothing behind.
    EXPECT_EQ (dossierVst3().getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"), (int) pr::tous().size());

    auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT), reference = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    ASSERT_NE (reference.instance, nullptr);
    auto& instance = *p.instance;

    for (const auto& preregle : pr::tous())
    {
        SCOPED_TRACE (preregle.nom);
        const auto fichier = dossierVst3().getChildFile (preregle.nom + ".vstpreset");
        ASSERT_TRUE (fichier.existsAsFile());
        const auto attendu = pr::valeurs (preregle.reglages);

        eloigner (instance, attendu);
        ASSERT_TRUE (chargerVstPreset (instance, lire (fichier)));
        const auto v = valeursInternes (instance);
        ASSERT_TRUE (v.has_value());
        for (size_t i = 0; i < attendu.size(); ++i)
            EXPECT_EQ ((*v)[i], attendu[i]) << korvane::idsParametres[i];

        // The host's own controls follow: the same texts as an instance set by hand.
        // The plug-in tells the host once its call has returned, from its message
        // loop: the host hears it through its own.
        for (size_t i = 0; i < attendu.size(); ++i)
            regler (*reference.instance, korvane::idsParametres[i], attendu[i]);
        const auto a = parIdentifiant (instance), b = parIdentifiant (*reference.instance);
        pomperJusqua ([&] {
            for (const auto& [id, q] : b)
                if (korvane::hote::texteValeur (*a.at (id)) != korvane::hote::texteValeur (*q))
                    return false;
            return true;
        }, 3000);
        for (const auto& [id, q] : b)
            EXPECT_EQ (korvane::hote::texteValeur (*a.at (id)), korvane::hote::texteValeur (*q)) << id;
    }
}

namespace
{
// A preset file around any component bytes, with any class id.
juce::MemoryBlock vstPreset (const juce::MemoryBlock& composant, const char* classe)
{
    juce::MemoryOutputStream s;
    s.write ("VST3", 4);
    s.writeInt (1);
    s.write (classe, 32);
    s.writeInt64 (48 + (juce::int64) composant.getSize());
    s.write (composant.getData(), composant.getSize());
    s.write ("List", 4);
    s.writeInt (1);
    s.write ("Comp", 4);
    s.writeInt64 (48);
    s.writeInt64 ((juce::int64) composant.getSize());
    return s.getMemoryBlock();
}
} // namespace

// Damaged or foreign preset files leave the instance as it was, as hostile saved states do.
TEST (Preregles, FichiersVst3EndommagesRefuses)
{
    auto p = charger (MIRAVEL_BUNDLE_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    auto& instance = *p.instance;
    const auto& preregle = parNom ("Voix");
    const auto bon = lire (dossierVst3().getChildFile (preregle.nom + ".vstpreset"));
    ASSERT_GT (bon.getSize(), 100u);

    const auto tronque = [&bon] (size_t n) { return juce::MemoryBlock (bon.getData(), n); };
    const char* const processeur = "ABCDEF019182FAEB4B6F72764D72766C";
    const char* const controleur = "ABCDEF011234ABCD4B6F72764D72766C";
    const char* const autre = "ABCDEF019182FAEB4B6F72764D72766D";   // another plug-in of the same vendor
    const auto etatBon = pr::etat (preregle);
    auto avecClasse = [&] (const char* classe)
    {
        auto m = bon;
        std::memcpy (static_cast<char*> (m.getData()) + 8, classe, 32);
        return m;
    };
    ASSERT_EQ (avecClasse (processeur), bon);   // the class id the build writes

    // Foreign states in the component chunk.
    const auto autreRacine = enveloppe ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><AUTRE><PARAM id=\"mix\" value=\"99.0\"/></AUTRE>");
    juce::MemoryBlock binaire;
    {
        juce::MemoryOutputStream s (binaire, false);
        juce::ValueTree ("MIRAVEL").setProperty ("mix", 99.0, nullptr).writeToStream (s);
    }
    juce::MemoryBlock bruitOctets (etatBon.getSize());
    juce::Random (5).fillBitsRandomly (bruitOctets.getData(), bruitOctets.getSize());
    auto liste = bon;   // the chunk list pointing past the end of the file
    const juce::int64 loin = (juce::int64) bon.getSize() * 4;
    std::memcpy (static_cast<char*> (liste.getData()) + bon.getSize() - 16, &loin, 8);

    const struct { const char* nom; juce::MemoryBlock fichier; bool refuse; } cas[] = {
        { "empty", {}, true },
        { "header only, cut", tronque (20), true },
        { "no chunk list", tronque (48 + etatBon.getSize()), true },
        { "chunk list cut", tronque (bon.getSize() - 1), true },
        { "controller's class id", avecClasse (controleur), true },
        { "another plug-in's class id", avecClasse (autre), true },
        { "chunk beyond the file", liste, true },
        { "another root", vstPreset (autreRacine, processeur), false },
        { "a value tree, not our text", vstPreset (binaire, processeur), false },
        { "noise", vstPreset (bruitOctets, processeur), false },
        { "our state cut short", vstPreset (juce::MemoryBlock (etatBon.getData(), etatBon.getSize() / 2), processeur), false },
    };

    const Valeurs avant = pr::valeurs (parNom ("Doublage").reglages);
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        for (size_t i = 0; i < avant.size(); ++i)
            regler (instance, korvane::idsParametres[i], avant[i]);
        const bool charge = chargerVstPreset (instance, c.fichier);
        if (c.refuse)
        {
            EXPECT_FALSE (charge);
        }
        const auto v = valeursInternes (instance);
        ASSERT_TRUE (v.has_value());
        EXPECT_EQ (*v, avant);
    }

    // The same instance still takes a good file.
    EXPECT_TRUE (chargerVstPreset (instance, bon));
    EXPECT_EQ (valeursInternes (instance), std::optional<Valeurs> (pr::valeurs (preregle.reglages)));
}

#ifdef MIRAVEL_LV2_CONSTRUIT   // the Windows build makes no LV2
TEST (Preregles, PresetsLv2ChargesCommeParLHote)
{
    auto p = charger (MIRAVEL_LV2_CONSTRUIT);
    ASSERT_NE (p.instance, nullptr);
    auto& instance = *p.instance;

    // The host lists the presets by their names, and nothing else (no unnamed program).
    std::set<juce::String> listes, attendus;
    for (const auto& preregle : pr::tous())
        attendus.insert (preregle.nom);
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        listes.insert (instance.getProgramName (i));
    EXPECT_EQ (instance.getNumPrograms(), (int) pr::tous().size());
    EXPECT_EQ (listes, attendus);

    for (int i = 0; i < instance.getNumPrograms(); ++i)
    {
        const auto* preregle = pr::chercher (instance.getProgramName (i));
        ASSERT_NE (preregle, nullptr) << instance.getProgramName (i);
        SCOPED_TRACE (preregle->nom);
        const auto attendu = pr::valeurs (preregle->reglages);

        eloigner (instance, attendu);
        tourner (instance);
        instance.setCurrentProgram (i);
        tourner (instance);

        const auto v = valeursInternes (instance);
        ASSERT_TRUE (v.has_value());
        for (size_t k = 0; k < attendu.size(); ++k)
            EXPECT_EQ ((*v)[k], attendu[k]) << korvane::idsParametres[k];

        // The host's own controls follow, on an instance that has only ever been at its
        // defaults. (After the host itself has moved a control, JUCE's LV2 hosting keeps
        // its own value for a restored value that equals the default: a saved state shows
        // the same, so it is not the presets'.)
        auto neuf = charger (MIRAVEL_LV2_CONSTRUIT);
        ASSERT_NE (neuf.instance, nullptr);
        tourner (*neuf.instance);
        for (int j = 0; j < neuf.instance->getNumPrograms(); ++j)   // another host's list may come in another order
            if (neuf.instance->getProgramName (j) == preregle->nom)
                neuf.instance->setCurrentProgram (j);
        tourner (*neuf.instance);
        const auto parametres = parIdentifiant (*neuf.instance);
        for (size_t k = 0; k < attendu.size(); ++k)
        {
            auto* q = parametres.at (korvane::idsParametres[k]);
            if (q->isDiscrete())
                EXPECT_EQ (std::lround (q->getValue() * (float) (q->getNumSteps() - 1)), std::lround (attendu[k]))
                    << korvane::idsParametres[k];
            else
                EXPECT_NEAR (korvane::hote::texteValeur (*q).getDoubleValue(), attendu[k], 0.06)
                    << korvane::idsParametres[k];
        }
    }
}

// A damaged or foreign state in an LV2 preset leaves the instance as it was.
TEST (Preregles, PresetsLv2EndommagesRefuses)
{
    // A copy of the built bundle whose presets.ttl carries bad states under three names.
    const auto dossier = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("miravel-preregles-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto bundle = dossier.getChildFile ("Miravel.lv2");
    ASSERT_TRUE (juce::File (MIRAVEL_LV2_CONSTRUIT).copyDirectoryTo (bundle));
    const auto fichier = bundle.getChildFile ("presets.ttl");
    auto texte = fichier.loadFileAsString();

    const auto autreRacine = enveloppe ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><AUTRE><PARAM id=\"mix\" value=\"99.0\"/></AUTRE>");
    const auto bon = pr::etat (parNom ("Voix")).toBase64Encoding();
    const struct { const char* identifiant; juce::String etat; } cas[] = {
        { "voix", bon.substring (0, bon.length() / 2) },       // cut short
        { "basse", autreRacine.toBase64Encoding() },           // another root
        { "solo", "not a state" },
    };
    for (const auto& c : cas)
    {
        const int preregle = texte.indexOf (juce::String ("/preregles/") + c.identifiant + ">");
        ASSERT_GE (preregle, 0) << c.identifiant;
        const int debut = texte.indexOf (preregle, ":StateString> \"") + 15;
        const int fin = texte.indexOfChar (debut, '"');
        ASSERT_GT (fin, debut);
        texte = texte.replaceSection (debut, fin - debut, c.etat);
    }
    ASSERT_TRUE (fichier.replaceWithText (texte));

    {
        auto p = charger (bundle.getFullPathName().toRawUTF8());
        ASSERT_NE (p.instance, nullptr);
        auto& instance = *p.instance;
        const Valeurs avant = pr::valeurs (parNom ("Doublage").reglages);
        for (const auto& c : cas)
        {
            const auto nom = pr::chercher (c.identifiant)->nom;
            SCOPED_TRACE (nom);
            for (size_t k = 0; k < avant.size(); ++k)
                regler (instance, korvane::idsParametres[k], avant[k]);
            tourner (instance);
            int indice = -1;
            for (int i = 0; i < instance.getNumPrograms(); ++i)
                if (instance.getProgramName (i) == nom)
                    indice = i;
            ASSERT_GE (indice, 0);
            instance.setCurrentProgram (indice);
            tourner (instance);
            EXPECT_EQ (valeursInternes (instance), std::optional<Valeurs> (avant));
        }

        // A good preset of the same copy still loads.
        for (int i = 0; i < instance.getNumPrograms(); ++i)
            if (instance.getProgramName (i) == "Nappes")
                instance.setCurrentProgram (i);
        tourner (instance);
        EXPECT_EQ (valeursInternes (instance), std::optional<Valeurs> (pr::valeurs (parNom ("Nappes").reglages)));
    }
    dossier.deleteRecursively();
}
#endif
