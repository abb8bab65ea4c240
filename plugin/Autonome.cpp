#include "plugin/Autonome.h"

#include "plugin/Etat.h"
#include "plugin/Parametres.h"
#include "plugin/Preregles.h"

#include <cstring>

namespace korvane::autonome
{
juce::String titrePreregles()
{
    return juce::String::fromUTF8 (u8"Préréglages");
}

juce::PopupMenu menuOptions()
{
    juce::PopupMenu preregles;
    int id = choix::premierPreregle;
    for (const auto& p : preregles::tous())
        preregles.addItem (id++, p.nom);

    // The framework's own order, the presets beside the states they replace.
    juce::PopupMenu menu;
    menu.addItem (choix::reglagesAudio, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addSubMenu (titrePreregles(), preregles);
    menu.addSeparator();
    menu.addItem (choix::enregistrerEtat, TRANS ("Save current state..."));
    menu.addItem (choix::chargerEtat, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (choix::etatParDefaut, TRANS ("Reset to default state"));
    return menu;
}

bool appliquerPreregle (juce::AudioProcessor& processeur, int resultat)
{
    const auto& liste = preregles::tous();
    const int indice = resultat - choix::premierPreregle;
    if (indice < 0 || indice >= (int) liste.size())
        return false;
    const auto etat = preregles::etat (liste[(size_t) indice]);
    processeur.setStateInformation (etat.getData(), (int) etat.getSize());
    return true;
}

namespace
{
juce::String pasUnEtat()
{
    return juce::String::fromUTF8 (u8"Ce fichier n'est pas un fichier de réglages Miravel. Les réglages n'ont pas changé.");
}
} // namespace

juce::String raisonRefus (const juce::MemoryBlock& donnees)
{
    if (donnees.isEmpty())
        return juce::String::fromUTF8 (u8"Ce fichier est vide : ce n'est pas un fichier de réglages Miravel. "
                                       u8"Les réglages n'ont pas changé.");
    // The processor's own reader: what it would refuse silently is what is refused here.
    if (! etat::lire (donnees.getData(), donnees.getSize(), idsParametres.data(), idsParametres.size()))
        return pasUnEtat();
    return {};
}

juce::String chargerEtat (juce::AudioProcessor& processeur, const juce::MemoryBlock& donnees)
{
    auto raison = raisonRefus (donnees);
    if (raison.isEmpty())
        processeur.setStateInformation (donnees.getData(), (int) donnees.getSize());
    return raison;
}

juce::String chargerFichier (juce::AudioProcessor& processeur, const juce::File& fichier)
{
    // A state is a few kilobytes: a larger file is not one, and is not read whole.
    constexpr juce::int64 tailleMaximale = 1 << 20;
    if (fichier.existsAsFile() && fichier.getSize() > tailleMaximale)
        return pasUnEtat();
    juce::MemoryBlock donnees;
    if (! fichier.loadFileAsData (donnees))
        return TRANS ("Couldn't read from the specified file!");
    return chargerEtat (processeur, donnees);
}

juce::String tailleEnFrancais (const juce::String& tailleAnglaise)
{
    const std::pair<const char*, const char*> unites[] = {
        { " bytes", " octets" }, { " byte", " octet" }, { " KB", " Ko" }, { " MB", " Mo" }, { " GB", " Go" },
    };
    if (tailleAnglaise == "0 bytes")
        return "0 octet";
    for (const auto& [anglais, francais] : unites)
        if (tailleAnglaise.endsWith (anglais))
            return tailleAnglaise.dropLastCharacters ((int) std::strlen (anglais)).replaceCharacter ('.', ',') + francais;
    return tailleAnglaise;
}

juce::String dateEnFrancais (juce::Time moment)
{
    static const char* const mois[] = { "janv.", u8"févr.", "mars", "avr.", "mai", "juin",
                                        "juil.", u8"août", "sept.", "oct.", "nov.", u8"déc." };
    return juce::String (moment.getDayOfMonth()) + " " + juce::String::fromUTF8 (mois[moment.getMonth()]) + " "
         + juce::String (moment.getYear()) + " " + juce::String (moment.getHours()).paddedLeft ('0', 2) + ":"
         + juce::String (moment.getMinutes()).paddedLeft ('0', 2);
}

void ApparenceDialogues::drawFileBrowserRow (juce::Graphics& g, int largeur, int hauteur, const juce::File& fichier,
                                             const juce::String& nom, juce::Image* icone, const juce::String& taille,
                                             const juce::String& date, bool estDossier, bool estChoisi, int indice,
                                             juce::DirectoryContentsDisplayComponent& liste)
{
    // The list gives the date already written; the file's own time is the same one.
    const auto dateFrancaise = date.isEmpty() ? date : dateEnFrancais (fichier.getLastModificationTime());
    juce::LookAndFeel_V4::drawFileBrowserRow (g, largeur, hauteur, fichier, nom, icone, tailleEnFrancais (taille),
                                              dateFrancaise, estDossier, estChoisi, indice, liste);
}
} // namespace korvane::autonome
