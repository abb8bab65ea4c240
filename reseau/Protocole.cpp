#include "reseau/Protocole.h"

#include "reseau/Json.h"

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

juce::var depuisBloc (const juce::MemoryBlock& bloc)
{
    return lireJson (static_cast<const char*> (bloc.getData()), bloc.getSize());
}

void traiterBloc (const juce::MemoryBlock& bloc, bool garderAutresCles,
                  const std::function<void (const juce::var&)>& traiter)
{
    int autresCles = 0;
    {
        LimitesJson limites;
        limites.garderAutresCles = garderAutresCles;
        const auto message = lireJson (static_cast<const char*> (bloc.getData()), bloc.getSize(), limites, &autresCles);
        traiter (message);
    }
    // The pool frees what nobody holds any more; otherwise it waits for its own
    // sweep, at most every 30 s, and a flood of keys grows it by gigabytes meanwhile.
    if (autresCles > 0)
        juce::StringPool::getGlobalPool().garbageCollect();
}

int longueurCharge (const void* entete)
{
    const auto* octets = static_cast<const char*> (entete);
    if (juce::ByteOrder::littleEndianInt (octets) != magieTrame)
        return -1;
    const auto longueur = (int) juce::ByteOrder::littleEndianInt (octets + 4);
    if (longueur <= 0)
        return 0;   // an empty (or negative) length delivers nothing
    return longueur > tailleMaxMessage ? -1 : longueur;   // close rather than allocate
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
