#include "reseau/Liaison.h"

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <winsock2.h>
#else
 #include <sys/socket.h>
 #include <sys/time.h>
#endif

namespace korvane::reseau
{
namespace
{
    // A peer that stops reading must not hold a sender (and its locks) for long:
    // each send gives up after half a second.
    void limiterAttenteEnvoi (int prise)
    {
       #if JUCE_WINDOWS
        const DWORD delaiMs = 500;
        setsockopt ((SOCKET) prise, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*> (&delaiMs), sizeof (delaiMs));
       #else
        const timeval delai { 0, 500000 };
        setsockopt (prise, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof (delai));
       #endif
    }

    // Bytes sent (at most n), or 0 or less on error or timeout. Never SIGPIPE.
    long long envoyerPartie (int prise, const char* p, size_t n)
    {
       #if JUCE_WINDOWS
        return ::send ((SOCKET) prise, p, (int) juce::jmin (n, (size_t) 1 << 30), 0);
       #else
        return ::send (prise, p, n, MSG_NOSIGNAL);
       #endif
    }
}

class Liaison::Lecteur final : public juce::Thread
{
public:
    explicit Lecteur (Liaison& l) : juce::Thread ("Liaison Korvane"), liaison (l) {}
    void run() override { liaison.lire (*this); }

private:
    Liaison& liaison;
};

Liaison::Liaison() = default;

Liaison::~Liaison()
{
    // Normally already done by the derived class; harmless twice.
    deconnecter();
}

bool Liaison::connecterA (const juce::String& hote, int port, int delaiMs)
{
    deconnecter();
    auto s = std::make_unique<juce::StreamingSocket>();
    if (! s->connect (hote, port, delaiMs))
        return false;
    demarrer (std::move (s));
    return true;
}

void Liaison::adopter (std::unique_ptr<juce::StreamingSocket> s)
{
    deconnecter();
    if (s != nullptr && s->isConnected())
        demarrer (std::move (s));
}

void Liaison::demarrer (std::unique_ptr<juce::StreamingSocket> s)
{
    {
        std::lock_guard<std::mutex> l (verrouSocket);
        socket = std::move (s);
        limiterAttenteEnvoi (socket->getRawSocketHandle());
    }
    garde = std::make_shared<Garde>();
    garde->liaison = this;
    liaisonOuverte();
    poster (garde, [] (Liaison& l) { l.connexionEtablie(); });
    lecteur = std::make_unique<Lecteur> (*this);
    lecteur->startThread();
}

bool Liaison::envoyer (const juce::MemoryBlock& charge)
{
    const auto bloc = trame (charge);
    std::lock_guard<std::mutex> l (verrouSocket);
    if (socket == nullptr || ! socket->isConnected())
        return false;

    // The whole frame within a second; a peer that does not read loses its
    // link instead of blocking this sender.
    const auto* p = static_cast<const char*> (bloc.getData());
    size_t reste = bloc.getSize();
    const auto limite = juce::Time::getMillisecondCounter() + 1000;
    while (reste > 0)
    {
        const auto n = envoyerPartie (socket->getRawSocketHandle(), p, reste);
        if (n <= 0 || juce::Time::getMillisecondCounter() > limite)
        {
            socket->close();
            return false;
        }
        p += n;
        reste -= (size_t) n;
    }
    return true;
}

void Liaison::fermerSocket()
{
    std::lock_guard<std::mutex> l (verrouSocket);
    if (socket != nullptr)
        socket->close();
}

void Liaison::deconnecter()
{
    if (garde != nullptr)
    {
        std::unique_lock<std::mutex> l (garde->verrou);
        garde->liaison = nullptr;
        // Callbacks run on one thread only: when it is this one, the running
        // callback is our caller and cannot be waited for.
        const auto ici = std::this_thread::get_id();
        garde->fini.wait (l, [this, ici] { return garde->enCours == 0 || garde->filDesRappels == ici; });
    }

    fermerSocket();

    if (lecteur != nullptr)
    {
        lecteur->stopThread (-1);   // the closed socket ends its read at once
        lecteur.reset();
    }

    std::lock_guard<std::mutex> l (verrouSocket);
    socket.reset();
}

int Liaison::rappelsEnAttente() const noexcept
{
    return garde != nullptr ? garde->enAttente.load() : 0;
}

bool Liaison::dansSonRappel() const
{
    if (garde == nullptr)
        return false;
    std::lock_guard<std::mutex> l (garde->verrou);
    return garde->enCours > 0 && garde->filDesRappels == std::this_thread::get_id();
}

void Liaison::poster (const std::shared_ptr<Garde>& g, std::function<void (Liaison&)> action)
{
    g->enAttente.fetch_add (1);
    std::weak_ptr<Garde> faible = g;
    const bool poste = juce::MessageManager::callAsync ([faible, action = std::move (action)]
    {
        const auto vivante = faible.lock();
        if (vivante == nullptr)
            return;

        Liaison* liaison = nullptr;
        {
            std::lock_guard<std::mutex> l (vivante->verrou);
            liaison = vivante->liaison;
            if (liaison != nullptr)
            {
                ++vivante->enCours;
                vivante->filDesRappels = std::this_thread::get_id();
            }
        }

        if (liaison != nullptr)
        {
            // No lock held here: a callback that sends, disconnects or takes its
            // owner's lock cannot deadlock against deconnecter().
            action (*liaison);

            std::lock_guard<std::mutex> l (vivante->verrou);
            --vivante->enCours;
        }
        vivante->fini.notify_all();
        vivante->enAttente.fetch_sub (1);
    });
    if (! poste)   // no message loop any more: nothing will run it
        g->enAttente.fetch_sub (1);
}

void Liaison::lire (Lecteur& fil)
{
    const auto g = garde;   // set before this thread started, kept until it ends
    juce::StreamingSocket* s = nullptr;
    {
        std::lock_guard<std::mutex> l (verrouSocket);
        s = socket.get();
    }

    const auto lireTout = [&] (void* destination, int taille)
    {
        return s->read (destination, taille, true) == taille;
    };

    while (! fil.threadShouldExit())
    {
        juce::uint32 entete[2];
        if (! lireTout (entete, (int) sizeof (entete)))
            break;

        const int longueur = longueurCharge (entete);
        if (longueur < 0)
            break;
        if (longueur == 0)
            continue;

        // Back-pressure: a peer that sends faster than the message thread reads
        // waits (TCP flow control) instead of filling memory with queued frames.
        while (g->enAttente.load() >= 32 && ! fil.threadShouldExit())
            juce::Thread::sleep (2);

        juce::MemoryBlock charge ((size_t) longueur);
        int lus = 0;
        while (lus < longueur && ! fil.threadShouldExit())
        {
            const int morceau = juce::jmin (longueur - lus, 65536);
            const int n = s->read (static_cast<char*> (charge.getData()) + lus, morceau, true);
            if (n <= 0)
                break;
            lus += n;
        }
        if (lus < longueur)
            break;

        poster (g, [charge = std::move (charge)] (Liaison& l) { l.messageRecu (charge); });
    }

    // Closing here makes writes fail at once; the owner hears of it on the message thread.
    fermerSocket();
    if (! fil.threadShouldExit())
    {
        liaisonRompue();
        poster (g, [] (Liaison& l) { l.connexionPerdue(); });
    }
}
} // namespace korvane::reseau
