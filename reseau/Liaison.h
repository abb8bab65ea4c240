#pragma once

#include "reseau/Protocole.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace korvane::reseau
{
// One framed TCP link of the instance network, with its callbacks delivered on
// the message thread. It plays the part of juce::InterprocessConnection, but
// reads frames itself so that a hostile header (a length far beyond any real
// message) closes the link instead of allocating gigabytes.
// Derived classes call deconnecter() in their destructor, before their members go.
class Liaison
{
public:
    Liaison();
    virtual ~Liaison();

    // Client side: connects with a time-out; true when linked.
    bool connecterA (const juce::String& hote, int port, int delaiMs);

    // Server side: takes over a socket that a listener accepted.
    void adopter (std::unique_ptr<juce::StreamingSocket> socket);

    // Sends one frame (header and payload in one write); false when not linked.
    bool envoyer (const juce::MemoryBlock& charge);

    // Closes the link and waits for the reading thread; no callback runs afterwards.
    void deconnecter();

protected:
    virtual void connexionEtablie() {}
    virtual void connexionPerdue() {}
    virtual void messageRecu (const juce::MemoryBlock& charge) = 0;

private:
    // Shared with the callbacks posted to the message thread: they run only
    // while `liaison` is set, and deconnecter() clears it under the same lock.
    struct Garde
    {
        std::recursive_mutex verrou;
        Liaison* liaison = nullptr;
        std::atomic<int> enAttente { 0 };   // posted callbacks not yet run
    };

    class Lecteur;
    void demarrer (std::unique_ptr<juce::StreamingSocket> socket);
    void lire (Lecteur& lecteur);
    void poster (std::function<void (Liaison&)> action);
    void fermerSocket();

    std::shared_ptr<Garde> garde;
    std::mutex verrouSocket;
    std::unique_ptr<juce::StreamingSocket> socket;
    std::unique_ptr<Lecteur> lecteur;
};
} // namespace korvane::reseau
