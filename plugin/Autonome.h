#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// What the standalone application adds around the framework's window: its
// options menu with the factory presets, a loaded file checked before it
// reaches the processor, and the file list's sizes and dates in French.
namespace korvane::autonome
{
// The options menu's items; the framework's window handles the first four itself.
namespace choix
{
constexpr int reglagesAudio = 1, enregistrerEtat = 2, chargerEtat = 3, etatParDefaut = 4;
// The presets follow from here, in table order.
constexpr int premierPreregle = 100;
} // namespace choix

// The submenu's title.
juce::String titrePreregles();

// The whole options menu: the framework's four items and the presets' submenu.
juce::PopupMenu menuOptions();

// Applies the preset a menu result names, as a host loads one (through the saved
// state, every parameter notifying the host); false when the result names none.
bool appliquerPreregle (juce::AudioProcessor& processeur, int resultat);

// Why these bytes are not a state this plug-in wrote (French, one sentence or
// two), or empty when they are.
juce::String raisonRefus (const juce::MemoryBlock& donnees);

// Loads a state file's bytes: applied when they are a state, left out otherwise.
// Returns the reason it was left out, empty when applied.
juce::String chargerEtat (juce::AudioProcessor& processeur, const juce::MemoryBlock& donnees);

// Loads a state file as the framework's "Load a saved state" does; returns the
// reason it was left out (unreadable, or not a state), empty when applied.
juce::String chargerFichier (juce::AudioProcessor& processeur, const juce::File& fichier);

// The file list's texts: "12.3 KB" → "12,3 Ko", a date as "18 déc. 2026 14:05".
juce::String tailleEnFrancais (const juce::String& tailleAnglaise);
juce::String dateEnFrancais (juce::Time moment);

// The default look of the application's dialogs, with the file list's sizes and
// dates in French (the framework writes them in English, outside its mapping).
class ApparenceDialogues final : public juce::LookAndFeel_V4
{
public:
    void drawFileBrowserRow (juce::Graphics&, int largeur, int hauteur, const juce::File& fichier,
                             const juce::String& nom, juce::Image* icone, const juce::String& taille,
                             const juce::String& date, bool estDossier, bool estChoisi, int indice,
                             juce::DirectoryContentsDisplayComponent&) override;
};
} // namespace korvane::autonome
