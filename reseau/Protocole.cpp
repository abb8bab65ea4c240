#include "reseau/Protocole.h"

#include <cstdlib>

namespace korvane::reseau
{
int portDepuisTexte (const char* texte)
{
    if (texte == nullptr)
        return portParDefaut;
    const int valeur = std::atoi (texte);
    return valeur > 1024 ? valeur : portParDefaut;
}

int portDeBase()
{
    // Computed once, thread-safely, for the life of the process.
    static const int port = portDepuisTexte (std::getenv ("KORVANE_PORT_ESSAI"));
    return port;
}

juce::var objetJson (std::initializer_list<std::pair<const char*, juce::var>> paires)
{
    auto* objet = new juce::DynamicObject();
    for (const auto& [cle, valeur] : paires)
        objet->setProperty (cle, valeur);
    return juce::var (objet);
}

juce::MemoryBlock versBloc (const juce::var& message)
{
    const auto texte = juce::JSON::toString (message, true, 15);
    return { texte.toRawUTF8(), texte.getNumBytesAsUTF8() };
}

namespace
{
// JSON's parser recurses once per level: deep nesting from a hostile peer
// would overflow the stack. Real messages nest three levels.
bool imbricationRaisonnable (const juce::MemoryBlock& bloc)
{
    int profondeur = 0;
    bool dansTexte = false, echappe = false;
    for (size_t i = 0; i < bloc.getSize(); ++i)
    {
        const char c = static_cast<const char*> (bloc.getData())[i];
        if (dansTexte)
        {
            if (echappe) echappe = false;
            else if (c == '\\') echappe = true;
            else if (c == '"') dansTexte = false;
        }
        else if (c == '"') dansTexte = true;
        else if (c == '[' || c == '{')
        {
            if (++profondeur > 32)
                return false;
        }
        else if (c == ']' || c == '}')
            --profondeur;
    }
    return true;
}
} // namespace

juce::var depuisBloc (const juce::MemoryBlock& bloc)
{
    if (! imbricationRaisonnable (bloc))
        return {};
    return juce::JSON::parse (bloc.toString());
}

juce::MemoryBlock trame (const juce::MemoryBlock& charge)
{
    juce::MemoryOutputStream sortie;
    sortie.writeInt ((int) magieTrame);
    sortie.writeInt ((int) charge.getSize());
    sortie.write (charge.getData(), charge.getSize());
    return sortie.getMemoryBlock();
}
} // namespace korvane::reseau
