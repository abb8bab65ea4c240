#pragma once

#include "reseau/Liaison.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace korvane::reseau
{
// Makes one plug-in instance a member of the instance network: finds the leader
// on 127.0.0.1 (ports P … P + 5), greets it, reports the parameter list when it
// changes, and applies the leader's "regler" on the message thread.
class Membre : public juce::Thread
{
public:
    // Looks for the leader on ports base … base + 5.
    Membre (const juce::String& plugin, const juce::String& role, const juce::String& version,
            int base = portDeBase());
    ~Membre() override;

    // Stops the thread (3 s at most) and closes the link: neither the thread nor a
    // network callback calls the installed functions afterwards. The destructor
    // does it too; an owner whose functions use its own members calls it first.
    // One of those functions may call it as well: the link closes at once and is
    // freed later, once the callback running on it has returned.
    void arreter();

    // Any thread: sends when linked, drops otherwise (nothing is queued).
    void envoyer (const juce::var& message);

    // The host's track name, from any thread, without waiting on the network: it is
    // kept, and the member thread announces the latest one while linked; the next
    // "bonjour" carries it in any case.
    void changerPiste (const juce::String& nom);
    juce::String pisteActuelle() const;

    // True while a link is up and none of its losses has been heard of.
    bool estRelie() const noexcept { return lien.load() != 0; }
    juce::var messageBonjour() const;

    // Message thread: one incoming message.
    void recevoir (const juce::var& message);

    void run() override;

    std::function<juce::var()> lireParametres;
    std::function<void (const juce::String&, double)> reglerValeur, reglerBrut;
    std::function<void (const juce::var&)> autreMessage;

    juce::String logiciel;
    const juce::String plugin, role, version;
    const juce::String id;
    const int premierPort;

    class Connexion final : public Liaison
    {
    public:
        Connexion (Membre& m, std::uint64_t g) : generation (g), membre (m) {}
        ~Connexion() override { deconnecter(); }

        const std::uint64_t generation;

    private:
        // Linked before the reading thread exists, so that a loss it reports,
        // however early, always comes after and wins.
        void liaisonOuverte() override { membre.lien.store (generation); }
        void liaisonRompue() override { membre.perdre (generation); }
        void connexionPerdue() override { membre.perdre (generation); }
        void messageRecu (const juce::MemoryBlock& charge) override;
        Membre& membre;
    };

private:
    void annoncerPiste();
    // The loss of one link: clears the linked state only if it is still that link's.
    void perdre (std::uint64_t generation) noexcept;

    // The connection and every send. Never held while a connection is destroyed:
    // that waits for the connection's callbacks, which may send.
    std::unique_ptr<Connexion> connexion;
    mutable std::mutex verrou;
    // A link closed from inside its own callback, which was still running on it:
    // freed by the next arreter() called from elsewhere, or with the member.
    std::unique_ptr<Connexion> enSursis;
    // The track name alone, so that the host never waits behind a slow send.
    mutable std::mutex verrouPiste;
    juce::String piste;
    // Touched by the member thread only: the name the leader last heard on this
    // link, and the parameter list last sent.
    juce::String pisteAnnoncee;
    juce::String derniersParametres;
    // Linking and losing the link, as one ordered state: the number of the live
    // link, 0 while there is none. Each connection gets the next number (member
    // thread only), so the loss of an older one never clears a newer one.
    std::atomic<std::uint64_t> lien { 0 };
    std::uint64_t derniereGeneration = 0;
};
} // namespace korvane::reseau
