// A leader for the local instance network, standing in for the maker's
// analyser: it listens on 127.0.0.1, prints what every member reports, and
// sends "regler" when asked on standard input.
#include "reseau/Chef.h"
#include "reseau/Json.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <string>

using namespace korvane::reseau;

namespace
{
const char* const aide =
    "Usage: miravel-chef [--seconds N]\n"
    "\n"
    "Leads the local instance network of Korvane plug-ins: listens on 127.0.0.1 at the\n"
    "first free port of P … P+5 (P = 47860, or KORVANE_PORT_ESSAI when above 1024) and\n"
    "prints each member's identity, parameters, track name and levels as they arrive.\n"
    "\n"
    "Commands on standard input:\n"
    "  regler N PARAM VALUE   set parameter PARAM of member N to VALUE (its own units)\n"
    "  membres                list the members\n"
    "  quitter                stop\n"
    "\n"
    "Options:\n"
    "  --seconds N   stop after N seconds\n"
    "  -h, --help    show this help\n";

// Set by the "quitter" command and polled by main between two slices of message dispatch, so a
// stop takes effect within about 50 ms.
std::atomic<bool> fini { false };

// A value that is not an array yields an empty string, so a message without its list still prints.
// An entry with id "temps" and texte "250 ms" comes out as "temps=250 ms".
juce::String texteParametres (const juce::var& liste)
{
    juce::StringArray textes;
    if (const auto* a = liste.getArray())
        for (const auto& p : *a)
            textes.add (p.getProperty ("id", {}).toString() + "=" + p.getProperty ("texte", {}).toString());
    return textes.joinIntoString (", ");
}

// 0 stands for a client the leader holds no record of, so its messages still print, under "[0]".
int numero (const Chef& chef, Chef::Client* client)
{
    const auto it = chef.fiches().find (client);
    return it != chef.fiches().end() ? it->second.numero : 0;
}

// Turns one member message into console text, chosen by its "type" field. A missing text field
// prints as empty, and an unknown type is named rather than dropped, so new kinds of message stay
// visible.
void afficher (const Chef& chef, Chef::Client* client, const juce::var& m)
{
    const auto type = m.getProperty ("type", {}).toString();
    const auto n = juce::String ("[") + juce::String (numero (chef, client)) + "] ";
    const auto champ = [&m] (const char* cle) { return m.getProperty (cle, {}).toString(); };
    // A member is not trusted: a value that is no finite number prints as "?".
    const auto nombre = [&m] (const char* cle, int decimales)
    {
        // The bound also turns finite values of 1e15 and beyond into "?", which keeps a huge
        // number from filling the line with digits. NaN fails the comparison and ends the same
        // way.
        const auto v = nombreDe (m.getProperty (cle, {}));
        return v && std::abs (*v) < 1.0e15 ? juce::String (*v, decimales) : juce::String ("?");
    };

    if (type == "bonjour")
        std::cout << n << "bonjour: " << champ ("plugin") << " " << champ ("version") << " (" << champ ("role")
                  << "), id " << champ ("id") << ", piste \"" << champ ("piste") << "\", logiciel \"" << champ ("logiciel")
                  << "\"\n" << n << "parametres: " << texteParametres (m.getProperty ("parametres", {})) << "\n";
    else if (type == "parametres")
        std::cout << n << "parametres: " << texteParametres (m.getProperty ("parametres", {})) << "\n";
    else if (type == "piste")
        std::cout << n << "piste: \"" << champ ("piste") << "\"\n";
    else if (type == "mesures")
        std::cout << n << "mesures: entree " << nombre ("entree", 1) << " dBFS, echos " << nombre ("echos", 1)
                  << " dBFS, ducking " << nombre ("ducking", 1) << " dB, temps " << nombre ("temps", 1) << " ms, tempo "
                  << nombre ("tempo", 1) << " BPM\n";
    else
        std::cout << n << "message \"" << type << "\"\n";
    std::cout.flush();
}

// Runs on the message thread, where LecteurCommandes posts each line. It is therefore never
// entered twice at once, and "quitter" is seen by main as soon as the current dispatch slice ends.
void commande (Chef& chef, const juce::String& ligne)
{
    const auto mots = juce::StringArray::fromTokens (ligne, true);
    if (mots.isEmpty())
        return;

    if (mots[0] == "quitter")
        fini = true;
    else if (mots[0] == "membres")
    {
        for (const auto& [client, fiche] : chef.fiches())
            std::cout << "[" << fiche.numero << "] " << fiche.plugin << " id " << fiche.id << ", piste \"" << fiche.piste << "\"\n";
    }
    else if (mots[0] == "regler" && mots.size() == 4)
    {
        // The records are keyed by client, not by number, so the number has to be searched for.
        // Text that is no number reads as 0 here.
        for (const auto& [client, fiche] : chef.fiches())
            if (fiche.numero == mots[1].getIntValue())
            {
                // "regler 2 temps 250" sends member 2 an object with type "regler", parametre
                // "temps" and brut 250.
                const auto m = objetJson ({ { "type", "regler" }, { "parametre", mots[2] }, { "brut", mots[3].getDoubleValue() } });
                std::cout << (chef.envoyerA (client, m) ? "sent\n" : "member gone\n");
                return;
            }
        std::cout << "no member " << mots[1] << "\n";
    }
    else
        std::cout << "commands: regler N PARAM VALUE | membres | quitter\n";
    std::cout.flush();
}

// Reads standard input on its own thread and hands each line to the message thread.
class LecteurCommandes final : public juce::Thread
{
public:
    explicit LecteurCommandes (Chef& c) : juce::Thread ("Commandes"), chef (c) {}
    void run() override
    {
        std::string ligne;
        // getline blocks, so the exit request is only looked at between two lines. End of input
        // ends this thread but not the leader, which goes on until its time is up.
        while (! threadShouldExit() && std::getline (std::cin, ligne))
        {
            const auto texte = juce::String (ligne);
            // The text is captured by value because the call runs later, when ligne may already
            // hold the next line. The captured this must still exist by then, so the reader has to
            // outlive the dispatch loop.
            juce::MessageManager::callAsync ([this, texte] { commande (chef, texte); });
        }
    }

private:
    Chef& chef;
};
} // namespace

int main (int argc, char** argv)
{
    // A negative value means no time limit.
    double secondes = -1.0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a == "-h" || a == "--help")
        {
            std::cout << aide;
            return 0;
        }
        // Given last, without a value, --seconds falls through to the unknown-argument error.
        if (a == "--seconds" && i + 1 < argc)
            secondes = juce::String (argv[++i]).getDoubleValue();
        else
        {
            std::cerr << "miravel-chef: unknown argument " << a << " (see --help)\n";
            return 1;
        }
    }

    // Makes this thread the message thread. It must come before the reader starts, since callAsync
    // needs a message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    Chef chef;
    const int port = chef.ecouterSurLaPlage();
    if (port == 0)
    {
        // The last port is the base plus the count minus one: six ports from 47860 end at 47865.
        std::cerr << "miravel-chef: ports " << portDeBase() << " to " << portDeBase() + taillePorts - 1 << " are all taken\n";
        return 1;
    }
    std::cout << "Listening on 127.0.0.1:" << port << "\n";
    std::cout.flush();

    chef.surMessage = [&chef] (Chef::Client* c, const juce::var& m) { afficher (chef, c, m); };
    // The count at the previous change. Only a drop is announced here: from 3 to 2 prints "a
    // member left (2 linked)", while an arrival just updates the count.
    int connus = 0;
    chef.surChangement = [&chef, &connus]
    {
        const int n = (int) chef.fiches().size();
        if (n < connus)
        {
            std::cout << "a member left (" << n << " linked)\n";
            std::cout.flush();
        }
        connus = n;
    };

    LecteurCommandes lecteur (chef);
    lecteur.startThread();

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    // Dispatching in 50 ms slices lets both stop conditions be tested regularly. With --seconds 0
    // the loop is never entered.
    while (! fini && (secondes < 0.0 || juce::Time::getMillisecondCounterHiRes() - debut < secondes * 1000.0))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Standard input may stay open: do not wait for the reader.
    lecteur.signalThreadShouldExit();
    // Detached before the last line is printed, so that no member report follows "Stopped".
    chef.surMessage = nullptr;
    chef.surChangement = nullptr;
    std::cout << "Stopped\n";
    std::cout.flush();
    // Leaves without running destructors, because destroying the reader would mean waiting for a
    // thread that may be blocked in getline. _Exit does not promise to flush streams, hence the
    // explicit flush just before.
    std::_Exit (0);
}
