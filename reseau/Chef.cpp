#include "reseau/Chef.h"

#include <algorithm>

namespace korvane::reseau
{
Chef::Chef() : juce::Thread ("Chef Korvane") {}

Chef::~Chef()
{
    jetonDeVie.reset();   // pending deferred removals do nothing now
    surChangement = nullptr;
    surMessage = nullptr;
    arreter();
    // Each client waits for its running callback as it goes, and that callback may
    // take `verrou` (envoyerA): they are destroyed after the lock is released.
    std::vector<std::shared_ptr<Client>> partants;
    {
        std::lock_guard<std::mutex> l (verrou);
        partants.swap (clients);
    }
    partants.clear();
    membres.clear();
}

bool Chef::ecouter (int p)
{
    arreter();
    auto s = std::make_unique<juce::StreamingSocket>();
    if (! s->createListener (p, "127.0.0.1"))
        return false;
    ecoute = std::move (s);
    startThread();
    return true;
}

int Chef::ecouterSurLaPlage (int base)
{
    for (int p = base; p < base + taillePorts; ++p)
        if (ecouter (p))
            return p;
    return 0;
}

void Chef::arreter()
{
    signalThreadShouldExit();
    if (ecoute != nullptr)
        ecoute->close();   // unblocks the accept
    stopThread (4000);
    ecoute.reset();
}

void Chef::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> s (ecoute->waitForNextConnection());
        if (s == nullptr || threadShouldExit())
            break;

        auto client = std::make_shared<Client> (*this);
        {
            std::lock_guard<std::mutex> l (verrou);
            // One machine's plug-ins need far fewer links than this; refuse a flood.
            if (clients.size() >= 256)
                continue;
            clients.push_back (client);
        }
        client->adopter (std::move (s));
    }
}

bool Chef::envoyerA (Client* client, const juce::var& message)
{
    std::shared_ptr<Client> destinataire;
    {
        std::lock_guard<std::mutex> l (verrou);
        const auto it = std::find_if (clients.begin(), clients.end(),
                                      [client] (const auto& c) { return c.get() == client; });
        if (it != clients.end())
            destinataire = *it;
    }
    // A send to a member that stopped reading lasts up to a second: the accept
    // thread and the removals must not wait behind it. Should the member be removed
    // meanwhile, it goes when this reference does, with no lock held.
    return destinataire != nullptr && destinataire->envoyer (versBloc (message));
}

void Chef::recevoirDe (Client* client, const juce::var& message)
{
    auto& fiche = membres[client];
    if (fiche.numero == 0)
        fiche.numero = compteur++;
    fiche.vu = juce::Time::getMillisecondCounter();

    const auto texte = [&message] (const char* cle) { return message.getProperty (cle, {}).toString(); };
    const auto type = texte ("type");

    if (type == "bonjour")
    {
        fiche.id = texte ("id");
        fiche.plugin = texte ("plugin");
        fiche.role = texte ("role");
        fiche.version = texte ("version");
        fiche.piste = texte ("piste");
        fiche.logiciel = texte ("logiciel");
        fiche.parametres = message.getProperty ("parametres", {});
    }
    else if (type == "parametres")
        fiche.parametres = message.getProperty ("parametres", {});
    else if (type == "piste")
        fiche.piste = texte ("piste");
    else
        fiche.dernierMessage = message;

    if (surChangement)
        surChangement();
    if (surMessage)
        surMessage (client, message);
}

void Chef::retirerClient (Client* client)
{
    membres.erase (client);
    if (surChangement)
        surChangement();

    // Never delete a connection inside its own callback.
    std::weak_ptr<int> vie = jetonDeVie;
    juce::MessageManager::callAsync ([this, client, vie]
    {
        if (vie.expired())
            return;
        std::shared_ptr<Client> partant;   // released once the lock is
        std::lock_guard<std::mutex> l (verrou);
        const auto it = std::find_if (clients.begin(), clients.end(),
                                      [client] (const auto& c) { return c.get() == client; });
        if (it != clients.end())
        {
            partant = std::move (*it);
            clients.erase (it);
        }
    });
}
} // namespace korvane::reseau
