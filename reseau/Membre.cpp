#include "reseau/Membre.h"

#include "reseau/Json.h"

#include <utility>

namespace korvane::reseau
{
Membre::Membre (const juce::String& p, const juce::String& r, const juce::String& v, int base)
    : juce::Thread ("Reseau Korvane"), plugin (p), role (r), version (v),
      id (juce::Uuid().toString()), premierPort (base)
{
}

Membre::~Membre()
{
    arreter();
}

void Membre::arreter()
{
    signalThreadShouldExit();
    notify();
    stopThread (3000);

    std::unique_ptr<Connexion> ancienne;
    {
        std::lock_guard<std::mutex> l (verrou);
        ancienne = std::move (connexion);
        lien = 0;
    }

    if (enSursis != nullptr && ! enSursis->dansSonRappel())
        enSursis.reset();

    // Destroyed outside the lock: it waits for a running callback, which may send.
    // Unless that callback is our caller: closed now, so nothing queued behind it
    // reaches the installed functions, and kept until the callback has returned.
    if (ancienne != nullptr && ancienne->dansSonRappel())
    {
        ancienne->deconnecter();
        enSursis = std::move (ancienne);
    }
}

void Membre::envoyer (const juce::var& message)
{
    std::lock_guard<std::mutex> l (verrou);
    if (connexion != nullptr && connexion->generation == lien.load())
        connexion->envoyer (versBloc (message));
}

void Membre::perdre (std::uint64_t generation) noexcept
{
    auto attendu = generation;
    lien.compare_exchange_strong (attendu, 0);
}

void Membre::Connexion::messageRecu (const juce::MemoryBlock& charge)
{
    // The plug-in reads only the protocol's keys; a listener of every message may want others.
    traiterBloc (charge, (bool) membre.autreMessage, [this] (const juce::var& m) { membre.recevoir (m); });
}

void Membre::changerPiste (const juce::String& nom)
{
    {
        std::lock_guard<std::mutex> l (verrouPiste);
        if (nom == piste)
            return;
        piste = nom;
    }
    // Unlinked, the next "bonjour" carries it: no need to hurry the sweep.
    if (estRelie())
        notify();
}

void Membre::annoncerPiste()
{
    const auto nom = pisteActuelle();
    if (nom == pisteAnnoncee)
        return;
    pisteAnnoncee = nom;
    envoyer (objetJson ({ { "type", "piste" }, { "piste", nom } }));
}

juce::String Membre::pisteActuelle() const
{
    std::lock_guard<std::mutex> l (verrouPiste);
    return piste;
}

juce::var Membre::messageBonjour() const
{
    return objetJson ({ { "type", "bonjour" },
                        { "id", id },
                        { "plugin", plugin },
                        { "role", role },
                        { "version", version },
                        { "piste", pisteActuelle() },
                        { "logiciel", logiciel },
                        { "parametres", lireParametres ? lireParametres() : juce::var (juce::Array<juce::var>()) } });
}

void Membre::recevoir (const juce::var& message)
{
    const auto type = message.getProperty ("type", {}).toString();

    if (type == "regler")
    {
        const auto parametre = message.getProperty ("parametre", {}).toString();
        // A value that is no finite number (the leader is not trusted) changes nothing;
        // a missing "valeur" reads as 0.
        if (message.hasProperty ("brut"))
        {
            if (const auto v = nombreDe (message.getProperty ("brut", {})); v && reglerBrut)
                reglerBrut (parametre, *v);
        }
        else if (const auto v = message.hasProperty ("valeur") ? nombreDe (message.getProperty ("valeur", {})) : 0.0;
                 v && reglerValeur)
            reglerValeur (parametre, *v);
    }
    else if (type == "bienvenue")
    {
    }
    else if (autreMessage)
        autreMessage (message);
}

void Membre::run()
{
    while (! threadShouldExit())
    {
        if (estRelie())
        {
            annoncerPiste();
            if (lireParametres)
            {
                const auto liste = lireParametres();
                const auto texte = juce::JSON::toString (liste, true, 15);
                if (texte != derniersParametres)
                {
                    derniersParametres = texte;
                    envoyer (objetJson ({ { "type", "parametres" }, { "parametres", liste } }));
                }
            }
            wait (250);
            continue;
        }

        // The connection replaced or dropped here goes outside the lock.
        std::unique_ptr<Connexion> ancienne;

        for (int port = premierPort; port < premierPort + taillePorts && ! threadShouldExit(); ++port)
        {
            // Linked from inside connecterA, before its reading thread starts.
            auto nouvelle = std::make_unique<Connexion> (*this, ++derniereGeneration);
            if (nouvelle->connecterA ("127.0.0.1", port, 250))
            {
                std::lock_guard<std::mutex> l (verrou);
                ancienne = std::exchange (connexion, std::move (nouvelle));
                derniersParametres = {};
                break;
            }
        }

        if (estRelie())
        {
            const auto bonjour = messageBonjour();
            pisteAnnoncee = bonjour.getProperty ("piste", {}).toString();
            derniersParametres = juce::JSON::toString (bonjour.getProperty ("parametres", {}), true, 15);
            envoyer (bonjour);
        }
        else
        {
            std::lock_guard<std::mutex> l (verrou);
            ancienne = std::move (connexion);
        }

        ancienne.reset();
        wait (estRelie() ? 250 : 2000);
    }
}
} // namespace korvane::reseau
