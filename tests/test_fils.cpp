// Every thread of a plug-in instance at once, as a host runs them: the audio
// callback (with sample-rate changes between blocks while Auto listens), the
// message thread with the editor open, the report thread, the network member
// and its link, the Auto worker. One instance talks to a real leader, another
// to a leader that accepts and never reads. Run under ThreadSanitizer by
// scripts/tsan.sh; in the normal build it checks the same outcomes.
#include "AideEditeur.h"
#include "editor/BoutonAuto.h"
#include "editor/DelaiEditor.h"
#include "editor/Ecran.h"
#include "reseau/Chef.h"
#include "reseau/Protocole.h"
#include "tools/Pompe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace korvane::reseau;
using korvane::autoreglage::Etat;

namespace
{
// Nobody listens on the twelve ports from `premier`.
bool plageLibre (int premier)
{
    for (int port = premier; port < premier + 2 * taillePorts; ++port)
    {
        juce::StreamingSocket essai;
        if (! essai.createListener (port, "127.0.0.1"))
            return false;
    }
    return true;
}

double millisecondes() { return juce::Time::getMillisecondCounterHiRes(); }

// The moving tempo the audio thread sets before each block.
struct TeteMobile final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setBpm (bpm.load());
        i.setIsPlaying (true);
        return i;
    }
    std::atomic<double> bpm { 100.0 };
};

// The host's audio thread for both instances. Between blocks (never during
// one) it prepares them at another rate and block size while `mobiles` is set.
struct FilAudio
{
    FilAudio (DelaiProcessor& a, DelaiProcessor& b) : instances { &a, &b }
    {
        for (auto* p : instances)
            p->setPlayHead (&tete);
    }

    ~FilAudio() { arreter(); }

    void demarrer() { fil = std::thread ([this] { run(); }); }

    void arreter()
    {
        arret = true;
        if (fil.joinable())
            fil.join();
    }

    void preparer (int etape)
    {
        static constexpr double frequences[] = { 48000.0, 44100.0, 96000.0, 88200.0, 48000.0 };
        static constexpr int tailles[] = { 480, 64, 1024, 256, 512 };
        frequence = frequences[etape % 5];
        taille = tailles[etape % 5];
        for (auto* p : instances)
        {
            p->setRateAndBufferSizeDetails (frequence, taille);
            p->prepareToPlay (frequence, taille);
        }
        stockage.setSize (2, taille, false, false, true);
        ++preparations;
    }

    void run()
    {
        int etape = 0, depuisPreparation = 0;
        preparer (etape);
        juce::Random bruit (7);
        juce::MidiBuffer midi;
        double t = 0.0;

        while (! arret)
        {
            if (mobiles && ++depuisPreparation >= 20)
            {
                depuisPreparation = 0;
                preparer (++etape);
            }
            tete.bpm = 110.0 + 30.0 * std::sin (0.7 * t);

            for (auto* p : instances)
            {
                // 150 ms bursts of 1 kHz every 300 ms over a −50 dBFS floor: a voice-like track.
                auto* const* canaux = stockage.getArrayOfWritePointers();
                for (int i = 0; i < taille; ++i)
                {
                    const double ti = t + i / frequence;
                    const bool salve = std::fmod (ti, 0.3) < 0.15;
                    canaux[0][i] = canaux[1][i] = (salve ? 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * ti) : 0.0f)
                                                  + 0.003f * (bruit.nextFloat() * 2.0f - 1.0f);
                }
                p->processBlock (stockage, midi);

                int malformes = 0;
                float crete = 0.0f;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < taille; ++i)
                    {
                        const float s = stockage.getSample (c, i);
                        malformes += std::isfinite (s) ? 0 : 1;
                        crete = std::isfinite (s) ? std::max (crete, std::abs (s)) : crete;
                    }
                nonFinis += malformes;
                if (p == instances[0])
                    creteA = std::max (creteA.load(), crete);
            }
            t += taille / frequence;
            ++blocs;
            std::this_thread::yield();
        }
    }

    DelaiProcessor* instances[2];
    TeteMobile tete;
    juce::AudioBuffer<float> stockage { 2, 1024 };
    double frequence = 48000.0;
    int taille = 480;
    std::thread fil;
    std::atomic<bool> arret { false }, mobiles { false };
    std::atomic<int> preparations { 0 }, blocs { 0 }, nonFinis { 0 };
    std::atomic<float> creteA { 0.0f };
};

// Sends large messages through a member until stopped, so that its socket fills
// when the peer does not read.
struct Remplisseur
{
    explicit Remplisseur (Membre& m) : membre (m), fil ([this] { run(); }) {}
    ~Remplisseur() { arreter(); }

    void arreter()
    {
        arret = true;
        if (fil.joinable())
            fil.join();
    }

    void run()
    {
        const auto gros = objetJson ({ { "type", "mesures" }, { "bourrage", juce::String::repeatedString ("x", 500000) } });
        while (! arret)
        {
            debutEnvoi = millisecondes();
            membre.envoyer (gros);
            debutEnvoi = 0.0;
            juce::Thread::sleep (2);
        }
    }

    Membre& membre;
    std::atomic<bool> arret { false };
    std::atomic<double> debutEnvoi { 0.0 };
    std::thread fil;
};

void cliquerAuto (DelaiEditor& e)
{
    e.boutonAuto->mouseUp (essai::souris (*e.boutonAuto, { 100.0f, 16.0f }));
}

// Every setting but the time, which the leader sets during the run.
std::vector<float> reglagesSaufTemps (DelaiProcessor& p)
{
    std::vector<float> v;
    for (auto* brut : p.valeursBrutes)
        v.push_back (brut->load());
    v.erase (v.begin() + (int) korvane::Parametre::temps);
    return v;
}
} // namespace

TEST (Fils, TousLesFilsDUneInstanceEnsemble)
{
    int rang = (int) ((juce::uint32) juce::String ("FilsEnsemble").hashCode() % 1000u);
    for (int essai = 0; essai < 50 && ! plageLibre (20000 + rang * 12); ++essai)
        rang = (rang + 337) % 1000;
    const int baseA = 20000 + rang * 12, baseB = baseA + taillePorts;

    // The real leader, for instance A: it keeps every message, and the link to A.
    Chef chef;
    std::vector<juce::var> recus;
    Chef::Client* clientA = nullptr;
    chef.surMessage = [&] (Chef::Client* c, const juce::var& m)
    {
        clientA = c;
        recus.push_back (m);
    };
    const auto compter = [&] (const char* type)
    {
        int n = 0;
        for (const auto& m : recus)
            n += m.getProperty ("type", {}).toString() == type ? 1 : 0;
        return n;
    };
    ASSERT_TRUE (chef.ecouter (baseA));

    // The leader of instance B accepts every link and never reads from it.
    juce::StreamingSocket muet;
    ASSERT_TRUE (muet.createListener (baseB, "127.0.0.1"));
    std::vector<std::unique_ptr<juce::StreamingSocket>> acceptes;

    auto a = std::make_unique<DelaiProcessor> (baseA);
    auto b = std::make_unique<DelaiProcessor> (baseB);
    std::unique_ptr<DelaiEditor> editeurA (static_cast<DelaiEditor*> (a->createEditorIfNeeded()));
    std::unique_ptr<DelaiEditor> editeurB (static_cast<DelaiEditor*> (b->createEditorIfNeeded()));
    ASSERT_NE (editeurA, nullptr);
    ASSERT_NE (editeurB, nullptr);
    // Painted without the background picture: decoding it is slow under the sanitizer and tells nothing here.
    editeurA->decor->donnees = nullptr;

    FilAudio audio (*a, *b);
    audio.demarrer();

    // Another sender on B fills its socket, so that B's own sends block behind it.
    Remplisseur remplisseur (b->membre);
    const auto envoiBloque = [&]
    {
        const double d = remplisseur.debutEnvoi.load();
        return d > 0.0 && millisecondes() - d > 50.0;
    };

    // The host's chores on the message thread, between two turns of its loop:
    // new track names for both (timed, B's while its link is stuck), the leader
    // setting A's time, painting A's window now and then.
    int tour = 0, nomsPendantBlocage = 0, peintures = 0, etatsSauves = 0;
    double pireNom = 0.0, derniereNote = 0.0, dureePeinture = 0.0;
    juce::String dernierNomA;
    float dernierTemps = 0.0f;
    const auto corvees = [&]
    {
        ++tour;
        while (muet.waitUntilReady (true, 0) == 1)
            if (auto* s = muet.waitForNextConnection())
                acceptes.emplace_back (s);

        if (tour % 10 == 0)
        {
            juce::AudioProcessor::TrackProperties piste;
            piste.name = "Voix " + juce::String (tour);
            dernierNomA = piste.name;
            a->updateTrackProperties (piste);
            juce::MemoryBlock etat;   // the host saves its project as it plays
            a->getStateInformation (etat);
            etatsSauves += etat.isEmpty() ? 0 : 1;

            const bool bloque = envoiBloque();
            const auto debut = millisecondes();
            b->updateTrackProperties (piste);
            const auto duree = millisecondes() - debut;
            if (bloque)
            {
                ++nomsPendantBlocage;
                pireNom = std::max (pireNom, duree);
            }
        }
        if (tour % 20 == 5 && clientA != nullptr)
        {
            dernierTemps = (float) (200 + (tour / 20) % 200);
            chef.envoyerA (clientA, objetJson ({ { "type", "regler" }, { "parametre", "temps" }, { "brut", (double) dernierTemps } }));
        }
        if (millisecondes() - derniereNote > 700.0)
        {
            const auto debut = millisecondes();
            const auto image = essai::peindre (*editeurA);
            peintures += image.isValid() ? 1 : 0;
            dureePeinture += millisecondes() - debut;
            derniereNote = millisecondes();
        }
    };
    const auto pomper = [&] (std::function<bool()> condition, int delaiMs)
    {
        return pomperJusqua ([&] { corvees(); return condition(); }, delaiMs);
    };

    ASSERT_TRUE (pomper ([&] { return compter ("bonjour") >= 1 && a->membre.estRelie() && ! acceptes.empty(); }, 30000))
        << compter ("bonjour") << " bonjour, A linked " << a->membre.estRelie() << ", " << acceptes.size()
        << " links to B's leader; " << tour << " turns of the loop, " << dureePeinture << " ms painting";
    ASSERT_TRUE (pomper ([&] { return audio.blocs.load() > 20; }, 10000));
    const auto avant = reglagesSaufTemps (*a);

    // Auto listens while the host changes the rate again and again: it starts over each time and keeps listening.
    audio.mobiles = true;
    cliquerAuto (*editeurA);
    ASSERT_EQ (a->autoReglage.etat(), Etat::Ecoute);
    const int preparationsAvant = audio.preparations.load();
    ASSERT_TRUE (pomper ([&] { return audio.preparations.load() >= preparationsAvant + 5; }, 20000));
    pomper ([] { return false; }, 300);
    EXPECT_EQ (a->autoReglage.etat(), Etat::Ecoute) << a->autoReglage.texteEtat();

    // The rate holds still: the run completes and applies its settings.
    audio.mobiles = false;
    ASSERT_TRUE (pomper ([&] { return a->autoReglage.etat() == Etat::Applique || a->autoReglage.etat() == Etat::Echec; }, 60000));
    EXPECT_EQ (a->autoReglage.etat(), Etat::Applique) << a->autoReglage.texteEtat();
    EXPECT_NE (reglagesSaufTemps (*a), avant);
    // The editor's timer shows the result.
    EXPECT_TRUE (pomper ([&] { return editeurA->texteAuto == a->autoReglage.texteEtat()
                                      && editeurA->boutonAuto->etatAffiche == (int) Etat::Applique; }, 5000));
    EXPECT_TRUE (editeurA->texteAuto.isNotEmpty());

    // B's sends must have blocked on the full socket while the host renamed it.
    ASSERT_TRUE (pomper ([&] { return nomsPendantBlocage >= 2; }, 20000));

    // Undo gives back every setting Auto took (the leader set only the time meanwhile); one more click listens again.
    cliquerAuto (*editeurA);
    EXPECT_EQ (a->autoReglage.etat(), Etat::Inactif);
    EXPECT_EQ (reglagesSaufTemps (*a), avant);
    audio.mobiles = true;
    cliquerAuto (*editeurA);
    EXPECT_EQ (a->autoReglage.etat(), Etat::Ecoute);

    // The leader hears the last name and the time it set, through the member's own reports.
    ASSERT_TRUE (pomper ([&]
    {
        const auto& fiches = chef.fiches();
        if (fiches.size() != 1 || dernierTemps == 0.0f)
            return false;
        const auto& fiche = fiches.begin()->second;
        bool tempsVu = false;
        if (const auto* liste = fiche.parametres.getArray())
            for (const auto& p : *liste)
                tempsVu = tempsVu || (p.getProperty ("id", {}).toString() == "temps"
                                      && (float) (double) p.getProperty ("brut", {}) == dernierTemps);
        return fiche.piste == dernierNomA && tempsVu && peintures >= 2;
    }, 20000));
    EXPECT_GE (compter ("mesures"), 1);
    EXPECT_GE (compter ("parametres"), 1);
    EXPECT_GT (etatsSauves, 0);

    // The editors' timers ran on the message thread and took what the processors published.
    for (auto* e : { editeurA.get(), editeurB.get() })
    {
        EXPECT_TRUE (e->tempoConnuAffiche);
        EXPECT_GT (e->tempoAffiche, 79.0);
        EXPECT_GT (e->ecran->positionVue, 0);
    }
    EXPECT_TRUE (editeurA->relieAffiche);

    // The host stops the audio, then closes each window and removes each instance
    // while their own threads run (B's behind a stuck link).
    audio.arreter();
    EXPECT_EQ (audio.nonFinis.load(), 0);
    EXPECT_GT (audio.creteA.load(), 0.05f);
    EXPECT_GT (audio.blocs.load(), 200);

    const auto detruire = [] (std::unique_ptr<DelaiEditor>& e, std::unique_ptr<DelaiProcessor>& p)
    {
        const auto debut = millisecondes();
        p->editorBeingDeleted (e.get());   // as a host does before deleting the editor
        e.reset();
        p.reset();
        return millisecondes() - debut;
    };
    EXPECT_LT (detruire (editeurA, a), 3000.0);
    remplisseur.arreter();
    EXPECT_LT (detruire (editeurB, b), 3000.0);

    EXPECT_LT (pireNom, 100.0);   // a stuck send lasts up to a second
    pomperJusqua ([] { return false; }, 100);   // callbacks still queued find their links gone
}
