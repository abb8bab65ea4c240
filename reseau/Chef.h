#pragma once

#include "reseau/Liaison.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace korvane::reseau
{
// The leader side of the instance network: accepts members on the loopback
// interface, greets them and keeps one record per connected member. The
// plug-in never creates one; the leader tool and the tests do.
class Chef : private juce::Thread
{
public:
    struct FicheMembre
    {
        int numero = 0;
        juce::String id, plugin, role, version, piste, logiciel;
        juce::var parametres, dernierMessage;
        juce::uint32 vu = 0;
    };

    class Client final : public Liaison
    {
    public:
        explicit Client (Chef& c) : chef (c) {}
        ~Client() override { deconnecter(); }

    private:
        void connexionEtablie() override { envoyer (versBloc (objetJson ({ { "type", "bienvenue" } }))); }
        void connexionPerdue() override { chef.retirerClient (this); }
        // The records and the listeners take whole messages, other keys included.
        void messageRecu (const juce::MemoryBlock& charge) override
        {
            traiterBloc (charge, true, [this] (const juce::var& m) { chef.recevoirDe (this, m); });
        }
        Chef& chef;
    };

    Chef();
    ~Chef() override;

    // Listens on 127.0.0.1 only; false when the port is taken.
    bool ecouter (int port);
    // The first free port of base … base + 5, or 0.
    int ecouterSurLaPlage (int base = portDeBase());
    void arreter();

    // Message thread: the records.
    const std::map<Client*, FicheMembre>& fiches() const noexcept { return membres; }
    // Any thread: one message (a "regler") for one member; false when it is gone.
    // A member that stops reading holds up this caller only, never the others.
    bool envoyerA (Client* client, const juce::var& message);

    std::function<void()> surChangement;
    // Every incoming message as it arrives, after the record is updated; may be empty.
    std::function<void (Client*, const juce::var&)> surMessage;

    // Message thread, from the clients.
    void recevoirDe (Client* client, const juce::var& message);
    void retirerClient (Client* client);

private:
    void run() override;

    std::unique_ptr<juce::StreamingSocket> ecoute;
    // Guards `clients` only: never held while sending or while a client is destroyed.
    // A sender keeps its own reference, so a removal meanwhile leaves the client to it.
    std::mutex verrou;
    std::vector<std::shared_ptr<Client>> clients;
    std::shared_ptr<int> jetonDeVie = std::make_shared<int> (0);
    std::map<Client*, FicheMembre> membres;
    int compteur = 1;   // 0 means "not numbered yet"
};
} // namespace korvane::reseau
