#pragma once

#include "reseau/Liaison.h"

#include <atomic>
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
    Membre (const juce::String& plugin, const juce::String& role, const juce::String& version);
    ~Membre() override;

    // Any thread: sends when linked, drops otherwise (nothing is queued).
    void envoyer (const juce::var& message);

    // The host's track name; announced when it changes, kept for the next "bonjour".
    void changerPiste (const juce::String& nom);
    juce::String pisteActuelle() const;

    bool estRelie() const noexcept { return relie.load(); }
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

    class Connexion final : public Liaison
    {
    public:
        explicit Connexion (Membre& m) : membre (m) {}
        ~Connexion() override { deconnecter(); }

    private:
        void connexionPerdue() override { membre.relie = false; }
        void messageRecu (const juce::MemoryBlock& charge) override { membre.recevoir (depuisBloc (charge)); }
        Membre& membre;
    };

private:
    void envoyerSousVerrou (const juce::var& message);

    std::unique_ptr<Connexion> connexion;
    mutable std::mutex verrou;
    juce::String piste;
    juce::String derniersParametres;
    std::atomic<bool> relie { false };
};
} // namespace korvane::reseau
