// Any bytes from a peer of the instance network. Input starting with the frame
// magic is read as a stream of frames the way a link reads its socket; any
// other input is one payload. Each payload goes through the JSON reader, then
// to a plug-in instance's member (which applies "regler") and to a leader.
// Checks, beyond the sanitizers:
//  - what the reader accepts, juce::JSON writes back as text the reader accepts;
//  - parameters set by a leader stay finite and within their range.
#include "plugin/DelaiProcessor.h"
#include "reseau/Chef.h"
#include "reseau/Json.h"
#include "reseau/Protocole.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace korvane::reseau;

namespace
{
struct Banc
{
    Banc()
    {
        setenv ("KORVANE_PORT_ESSAI", "61737", 1);
        initialisation = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        processeur = std::make_unique<DelaiProcessor>();
        chef = std::make_unique<Chef>();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialisation;
    std::unique_ptr<DelaiProcessor> processeur;
    std::unique_ptr<Chef> chef;
};

[[noreturn]] void echec (const char* quoi)
{
    std::fprintf (stderr, "fuzz_trames: %s\n", quoi);
    std::abort();
}

void livrer (Banc& banc, const void* charge, size_t taille)
{
    const auto message = depuisBloc (juce::MemoryBlock (charge, taille));
    if (message.isVoid())
        return;

    const auto texte = versBloc (message);
    if (depuisBloc (texte).isVoid())
        echec ("the reader refuses what juce::JSON writes back");

    banc.processeur->membre.recevoir (message);
    for (size_t i = 0; i < korvane::idsParametres.size(); ++i)
    {
        const float v = banc.processeur->valeursBrutes[i]->load();
        const auto& plage = banc.processeur->parametres.getParameter (korvane::idsParametres[i])->getNormalisableRange();
        if (! std::isfinite (v) || v < plage.start || v > plage.end)
            echec ("a leader put a parameter out of its range");
    }

    banc.chef->recevoirDe (nullptr, message);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    static Banc banc;

    if (taille < 8 || longueurCharge (donnees) < 0)
    {
        livrer (banc, donnees, taille);
        return 0;
    }

    // Frames, as Liaison reads them: an incomplete payload or a bad header ends the link.
    size_t pos = 0;
    while (taille - pos >= 8)
    {
        const int longueur = longueurCharge (donnees + pos);
        if (longueur < 0)
            break;
        pos += 8;
        if (longueur == 0)
            continue;
        if (taille - pos < (size_t) longueur)
            break;
        livrer (banc, donnees + pos, (size_t) longueur);
        pos += (size_t) longueur;
    }
    return 0;
}
