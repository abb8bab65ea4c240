#pragma once

#include "reseau/Protocole.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

    // Closes the link and waits for the reading thread and for a callback running
    // on another thread; no callback starts afterwards. Called from inside one of
    // its own callbacks, it returns at once and only that callback finishes.
    void deconnecter();

    // Callbacks posted to the message thread and not yet run (the reader waits
    // while there are too many).
    int rappelsEnAttente() const noexcept;

    // True when the caller is one of this link's own callbacks, still running:
    // the link must outlive it, even once disconnected.
    bool dansSonRappel() const;

protected:
    // Run on the message thread with no lock of this class held: they may send,
    // disconnect, or take their owner's locks.
    virtual void connexionEtablie() {}
    virtual void connexionPerdue() {}
    virtual void messageRecu (const juce::MemoryBlock& charge) = 0;

    // Run on the thread that opens the link (connecterA, adopter) once the socket
    // is connected and before the reading thread starts: what it records comes
    // before anything this link delivers or loses.
    virtual void liaisonOuverte() {}
    // Run on the reading thread as soon as it finds the link broken (not after
    // deconnecter), before connexionPerdue is posted: quick, taking no lock, and
    // heard even while the message thread is busy.
    virtual void liaisonRompue() {}

private:
    // Shared with the callbacks posted to the message thread. A callback starts
    // only while `liaison` is set and counts itself in `enCours` for as long as
    // it runs; deconnecter() clears `liaison` and waits for `enCours` to drop.
    // Nothing is held while the callback itself runs.
    struct Garde
    {
        std::mutex verrou;
        std::condition_variable fini;
        Liaison* liaison = nullptr;
        int enCours = 0;
        std::thread::id filDesRappels;   // where the running callbacks run
        std::atomic<int> enAttente { 0 };   // posted callbacks not yet run
    };

    class Lecteur;
    void demarrer (std::unique_ptr<juce::StreamingSocket> socket);
    void lire (Lecteur& fil);
    static void poster (const std::shared_ptr<Garde>& garde, std::function<void (Liaison&)> action);
    void fermerSocket();

    std::shared_ptr<Garde> garde;
    std::mutex verrouSocket;
    std::unique_ptr<juce::StreamingSocket> socket;
    std::unique_ptr<Lecteur> lecteur;
};
} // namespace korvane::reseau
