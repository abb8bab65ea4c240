#include "plugin/TraductionsCadre.h"

namespace korvane::traductions
{
namespace
{
// English text of the framework, then its French.
constexpr const char* paires[][2] = {
    // The standalone window
    { "Audio input is muted to avoid feedback loop", u8"L'entrée audio est coupée pour éviter une boucle de larsen" },
    { "Settings...", u8"Réglages…" },
    { "Unmute Input", u8"Rétablir l'entrée" },
    { "Options", "Options" },
    { "Audio/MIDI Settings...", u8"Réglages audio et MIDI…" },
    { "Audio/MIDI Settings", u8"Réglages audio et MIDI" },
    { "Save current state...", u8"Enregistrer l'état actuel…" },
    { "Load a saved state...", u8"Charger un état enregistré…" },
    { "Reset to default state", u8"Revenir à l'état par défaut" },
    { "Save current state", u8"Enregistrer l'état actuel" },
    { "Load a saved state", u8"Charger un état enregistré" },
    { "Error whilst saving", u8"Erreur à l'enregistrement" },
    { "Couldn't write to the specified file!", u8"Impossible d'écrire dans ce fichier !" },
    { "Error whilst loading", "Erreur au chargement" },
    { "Couldn't read from the specified file!", "Impossible de lire ce fichier !" },
    { "Feedback Loop:", "Boucle de larsen :" },
    { "Mute audio input", u8"Couper l'entrée audio" },
    // The audio settings
    { "Audio device type:", u8"Type de périphérique :" },
    { "Output:", "Sortie :" },
    { "Input:", u8"Entrée :" },
    { "Device:", u8"Périphérique :" },
    { "Sample rate:", u8"Fréquence d'échantillonnage :" },
    { "Audio buffer size:", "Taille du tampon audio :" },
    { "Active output channels:", "Canaux de sortie actifs :" },
    { "Active input channels:", u8"Canaux d'entrée actifs :" },
    { "(no audio output channels found)", "(aucun canal de sortie audio)" },
    { "(no audio input channels found)", u8"(aucun canal d'entrée audio)" },
    { "Active MIDI inputs:", u8"Entrées MIDI actives :" },
    { "No MIDI inputs available", u8"Aucune entrée MIDI disponible" },
    { "MIDI Output:", "Sortie MIDI :" },
    { "Test", "Tester" },
    { "Plays a test tone", "Joue un son de test" },
    { "Control Panel", "Panneau de configuration" },
    { "Opens the device's own control panel", u8"Ouvre le panneau de configuration du périphérique" },
    { "Reset Device", u8"Réinitialiser le périphérique" },
    { "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel",
      u8"Réinitialise l'interface audio, parfois nécessaire après un changement dans son propre panneau de configuration" },
    { "Show advanced settings...", u8"Afficher les réglages avancés…" },
    { "Error when trying to open audio device!", u8"Erreur à l'ouverture du périphérique audio !" },
    { "none", "aucun" },
    { "Bluetooth MIDI", "MIDI Bluetooth" },
    { "Scan for bluetooth MIDI devices", u8"Chercher des périphériques MIDI Bluetooth" },
    // The file chooser
    { "Open", "Ouvrir" },
    { "Save", "Enregistrer" },
    { "Choose", "Choisir" },
    { "New Folder", "Nouveau dossier" },
    // The field's label has the room of "file:".
    { "file:", "Nom :" },
    { "Go up to parent directory", "Remonter au dossier parent" },
    { "Home folder", "Dossier personnel" },
    { "Desktop", "Bureau" },
    { "Documents", "Documents" },
    { "Music", "Musique" },
    { "Pictures", "Images" },
    { "Hard Drive", "Disque dur" },
    { "CD/DVD drive", "lecteur CD/DVD" },
    { "File already exists", u8"Ce fichier existe déjà" },
    { "There's already a file called: FLNM", u8"Il existe déjà un fichier nommé : FLNM" },
    { "Are you sure you want to overwrite it?", "Voulez-vous le remplacer ?" },
    { "Overwrite", "Remplacer" },
    { "Please enter the name for the folder", "Nom du nouveau dossier :" },
    { "Create Folder", u8"Créer le dossier" },
    { "Couldn't create the folder!", u8"Impossible de créer le dossier !" },
    // Dialogs
    { "OK", "OK" },
    { "Cancel", "Annuler" },
    { "Yes", "Oui" },
    { "No", "Non" },
};

juce::String echapper (const char* texte)
{
    return juce::String::fromUTF8 (texte).replace ("\\", "\\\\").replace ("\"", "\\\"");
}

// The buffer sizes are listed as "480 samples (10.0 ms)", outside the mapping.
juce::String tailleTampon (const juce::String& texte)
{
    const auto n = texte.upToFirstOccurrenceOf (" samples (", false, false);
    if (n.isEmpty() || ! n.containsOnly ("0123456789") || ! texte.endsWith (" ms)"))
        return texte;
    const auto ms = texte.fromFirstOccurrenceOf (" samples (", false, false).dropLastCharacters (4);
    return n + juce::String::fromUTF8 (u8" échantillons (") + ms.replaceCharacter ('.', ',') + " ms)";
}

juce::String enFrancais (const juce::String& texte)
{
    if (texte.isEmpty())
        return texte;
    const auto traduit = juce::translate (texte);
    return traduit != texte ? traduit : tailleTampon (texte);
}
} // namespace

juce::String texteTraductions()
{
    juce::String texte ("language: French\ncountries: fr be ch ca\n\n");
    for (const auto& paire : paires)
        texte << "\"" << echapper (paire[0]) << "\" = \"" << echapper (paire[1]) << "\"\n";
    return texte;
}

void installer()
{
    if (juce::LocalisedStrings::getCurrentMappings() == nullptr)
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (texteTraductions(), false));
}

int traduire (juce::Component& racine, const juce::Component* sauf)
{
    if (&racine == sauf)
        return 0;
    int changes = 0;
    const auto remplacer = [&] (const juce::String& avant, auto&& ecrire)
    {
        const auto apres = enFrancais (avant);
        if (apres != avant)
        {
            ecrire (apres);
            ++changes;
        }
    };

    if (auto* etiquette = dynamic_cast<juce::Label*> (&racine))
        remplacer (etiquette->getText(), [&] (const juce::String& t) { etiquette->setText (t, juce::dontSendNotification); });
    else if (auto* bouton = dynamic_cast<juce::Button*> (&racine))
    {
        remplacer (bouton->getButtonText(), [&] (const juce::String& t) { bouton->setButtonText (t); });
        remplacer (bouton->getTooltip(), [&] (const juce::String& t) { bouton->setTooltip (t); });
    }
    else if (auto* liste = dynamic_cast<juce::ComboBox*> (&racine))
    {
        for (int i = 0; i < liste->getNumItems(); ++i)
        {
            const int id = liste->getItemId (i);
            remplacer (liste->getItemText (i), [&] (const juce::String& t) { liste->changeItemText (id, t); });
        }
        // The shown text follows its item; a text without item (a device name) stays.
        if (const int choisi = liste->getSelectedId(); choisi != 0)
            if (liste->getText() != liste->getItemText (liste->indexOfItemId (choisi)))
                liste->setText (liste->getItemText (liste->indexOfItemId (choisi)), juce::dontSendNotification);
    }

    for (auto* enfant : racine.getChildren())
        changes += traduire (*enfant, sauf);
    return changes;
}
} // namespace korvane::traductions
