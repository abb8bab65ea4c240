// The standalone application's own parts, in process: its options menu and
// presets, the check of a loaded file, the French of its file chooser.
#include "Aide.h"
#include "AideEditeur.h"
#include "plugin/Autonome.h"
#include "plugin/Preregles.h"
#include "plugin/TraductionsCadre.h"

#include <gtest/gtest.h>

using namespace essai;
namespace autonome = korvane::autonome;
namespace pr = korvane::preregles;

namespace
{
// The French mapping installed for one test, as the standalone processor installs it.
struct TraductionsInstallees
{
    TraductionsInstallees() { juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (korvane::traductions::texteTraductions(), false)); }
    ~TraductionsInstallees() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

void attendreValeurs (DelaiProcessor& p, const std::array<float, korvane::nombreParametres>& attendu, const juce::String& quoi)
{
    const auto v = valeurs (p);
    for (size_t i = 0; i < attendu.size(); ++i)
        EXPECT_NEAR (v[i], attendu[i], 1e-4f * std::max (1.0f, std::abs (attendu[i])))
            << quoi << ": " << korvane::idsParametres[i];
}

const juce::String refus = u ("Ce fichier n'est pas un fichier de r\xc3\xa9glages Miravel. Les r\xc3\xa9glages n'ont pas chang\xc3\xa9.");
} // namespace

TEST (Standalone, LeMenuOffreLesQuatorzePreregles)
{
    const TraductionsInstallees traductions;
    const auto menu = autonome::menuOptions();

    // The framework's four items keep their numbers (its window handles them) and their French texts.
    std::map<int, juce::String> articles;
    const juce::PopupMenu* preregles = nullptr;
    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
    {
        const auto& article = i.getItem();
        if (article.subMenu != nullptr && article.text == u ("Pr\xc3\xa9r\xc3\xa9glages"))
            preregles = article.subMenu.get();
        else if (article.itemID != 0)
            articles[article.itemID] = article.text;
    }
    const std::map<int, juce::String> attendus = {
        { autonome::choix::reglagesAudio, u ("R\xc3\xa9glages audio et MIDI\xe2\x80\xa6") },
        { autonome::choix::enregistrerEtat, u ("Enregistrer l'\xc3\xa9tat actuel\xe2\x80\xa6") },
        { autonome::choix::chargerEtat, u ("Charger un \xc3\xa9tat enregistr\xc3\xa9\xe2\x80\xa6") },
        { autonome::choix::etatParDefaut, u ("Revenir \xc3\xa0 l'\xc3\xa9tat par d\xc3\xa9" "faut") },
    };
    EXPECT_EQ (articles, attendus);

    // The fourteen, by their names, in table order.
    ASSERT_NE (preregles, nullptr);
    std::vector<std::pair<int, juce::String>> listes;
    for (juce::PopupMenu::MenuItemIterator i (*preregles); i.next();)
        listes.emplace_back (i.getItem().itemID, i.getItem().text);
    ASSERT_EQ (listes.size(), 14u);
    ASSERT_EQ (pr::tous().size(), 14u);
    for (size_t n = 0; n < listes.size(); ++n)
    {
        EXPECT_EQ (listes[n].second, pr::tous()[n].nom);
        EXPECT_EQ (listes[n].first, autonome::choix::premierPreregle + (int) n);
    }
    EXPECT_EQ (listes[7].second, u ("\xc3\x89" "cho claqu\xc3\xa9"));
}

TEST (Standalone, ChoisirUnPrereglageRegleTousLesParametres)
{
    DelaiProcessor p;
    eloigner (p);
    HoteEcoute hote (p);

    // Each preset in turn, each from the one before: every value is set, and the host hears of it.
    for (size_t n = 0; n < pr::tous().size(); ++n)
    {
        const auto& preregle = pr::tous()[n];
        const int avant = hote.changements;
        ASSERT_TRUE (autonome::appliquerPreregle (p, autonome::choix::premierPreregle + (int) n)) << preregle.nom;
        attendreValeurs (p, pr::valeurs (preregle.reglages), preregle.nom);
        EXPECT_GT (hote.changements, avant) << preregle.nom;
    }

    // Results that name no preset change nothing.
    const auto avant = valeurs (p);
    const int changements = hote.changements;
    for (const int resultat : { 0, autonome::choix::chargerEtat, autonome::choix::premierPreregle - 1,
                                autonome::choix::premierPreregle + 14 })
        EXPECT_FALSE (autonome::appliquerPreregle (p, resultat)) << resultat;
    EXPECT_EQ (valeurs (p), avant);
    EXPECT_EQ (hote.changements, changements);
}

TEST (Standalone, UnFichierQuiNestPasUnEtatNeChangeRien)
{
    DelaiProcessor p;
    eloigner (p);
    const auto avant = valeurs (p);
    HoteEcoute hote (p);

    juce::MemoryBlock autreGreffon;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("AUTRE"), autreGreffon);
    const auto valide = etat (p);
    const juce::MemoryBlock tronque (valide.getData(), valide.getSize() - 12);
    const std::string wav = std::string ("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    const std::pair<const char*, juce::MemoryBlock> cas[] = {
        { "text", juce::MemoryBlock ("bonjour\n", 8) },
        { "a WAV file's start", juce::MemoryBlock (wav.data(), wav.size()) },
        { "another plug-in's state", autreGreffon },
        { "a state cut short", tronque },
        { "the right magic, an XML root of another name", enveloppe ("<AUTRE><PARAM id=\"mix\" value=\"50\"/></AUTRE>") },
    };
    for (const auto& [quoi, donnees] : cas)
    {
        EXPECT_EQ (autonome::raisonRefus (donnees), refus) << quoi;
        EXPECT_EQ (autonome::chargerEtat (p, donnees), refus) << quoi;
    }
    EXPECT_TRUE (autonome::chargerEtat (p, {}).startsWith (u ("Ce fichier est vide"))) << "an empty file";
    EXPECT_EQ (valeurs (p), avant);
    EXPECT_EQ (hote.changements, 0);

    // Files: missing, too large to be a state (not read), and a state saved by the
    // application, which loads into a fresh instance.
    const juce::TemporaryFile absent, grand, sauve;
    ASSERT_TRUE (grand.getFile().replaceWithData (juce::HeapBlock<char> (2 << 20, true).get(), 2 << 20));
    ASSERT_TRUE (sauve.getFile().replaceWithData (valide.getData(), valide.getSize()));
    EXPECT_TRUE (autonome::chargerFichier (p, absent.getFile()).isNotEmpty());
    EXPECT_EQ (autonome::chargerFichier (p, grand.getFile()), refus);
    EXPECT_EQ (valeurs (p), avant);
    EXPECT_EQ (hote.changements, 0);

    DelaiProcessor neuf;
    EXPECT_NE (valeurs (neuf), avant);
    EXPECT_EQ (autonome::raisonRefus (valide), juce::String());
    EXPECT_EQ (autonome::chargerFichier (neuf, sauve.getFile()), juce::String());
    EXPECT_EQ (valeurs (neuf), avant);
}

TEST (Standalone, LeSelecteurDeFichiersEstEnFrancais)
{
    const TraductionsInstallees traductions;

    // The verbs on its main button, from the framework's own component.
    const auto dossier = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const std::pair<int, const char*> verbes[] = {
        { juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, "Ouvrir" },
        { juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, "Enregistrer" },
        { juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories, "Choisir" },
    };
    for (const auto& [mode, verbe] : verbes)
    {
        juce::FileBrowserComponent navigateur (mode, dossier, nullptr, nullptr);
        EXPECT_EQ (navigateur.getActionVerb(), u (verbe));
    }

    // The dialog's buttons and questions, by the framework's keys.
    const std::pair<const char*, const char*> cas[] = {
        { "New Folder", "Nouveau dossier" },
        { "Cancel", "Annuler" },
        { "file:", "Nom :" },
        { "Home folder", "Dossier personnel" },
        { "Load a saved state", "Charger un \xc3\xa9tat enregistr\xc3\xa9" },
        { "Are you sure you want to overwrite it?", "Voulez-vous le remplacer ?" },
        { "Create Folder", "Cr\xc3\xa9" "er le dossier" },
    };
    for (const auto& [anglais, francais] : cas)
        EXPECT_EQ (TRANS (anglais), u (francais)) << anglais;
    EXPECT_EQ (TRANS ("There's already a file called: FLNM").replace ("FLNM", "/tmp/a"),
               u ("Il existe d\xc3\xa9j\xc3\xa0 un fichier nomm\xc3\xa9 : /tmp/a"));

    // The list's sizes and dates, which the framework writes in English.
    const std::pair<juce::String, const char*> tailles[] = {
        { juce::File::descriptionOfSizeInBytes (0), "0 octet" },
        { juce::File::descriptionOfSizeInBytes (1), "1 octet" },
        { juce::File::descriptionOfSizeInBytes (900), "900 octets" },
        { juce::File::descriptionOfSizeInBytes (12595), "12,3 Ko" },
        { juce::File::descriptionOfSizeInBytes (5 << 20), "5,0 Mo" },
        { juce::File::descriptionOfSizeInBytes (3LL << 30), "3,0 Go" },
        { "", "" },
    };
    for (const auto& [anglais, francais] : tailles)
        EXPECT_EQ (autonome::tailleEnFrancais (anglais), u (francais)) << anglais;
    const std::pair<juce::Time, const char*> dates[] = {
        { juce::Time (2026, 11, 18, 9, 5), "18 d\xc3\xa9" "c. 2026 09:05" },
        { juce::Time (2025, 1, 3, 23, 59), "3 f\xc3\xa9vr. 2025 23:59" },
        { juce::Time (2024, 7, 15, 0, 0), "15 ao\xc3\xbbt 2024 00:00" },
    };
    for (const auto& [moment, francais] : dates)
        EXPECT_EQ (autonome::dateEnFrancais (moment), u (francais));
}
