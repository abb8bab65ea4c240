// The instance network over real loopback TCP. Each test takes its own base
// port, handed to the leader and the members it creates, and pumps the message
// loop until a condition holds.
#include "plugin/DelaiProcessor.h"
#include "reseau/Chef.h"
#include "reseau/Membre.h"
#include "reseau/Protocole.h"
#include "tools/Pompe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#if defined(__GLIBC__)
 #include <malloc.h>
#endif
#include <functional>
#include <thread>
#include <vector>

using namespace korvane::reseau;

namespace
{
void pomperPendant (int ms)
{
    pomperJusqua ([] { return false; }, ms);
}

// Waits until `condition` holds or `delaiMs` passes, without running the message loop.
bool attendreJusqua (const std::function<bool()>& condition, int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > fin)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

// A leader that keeps every message it receives.
struct ChefEssai
{
    Chef chef;
    std::vector<juce::var> messages;
    Chef::Client* dernier = nullptr;

    ChefEssai()
    {
        chef.surMessage = [this] (Chef::Client* c, const juce::var& m)
        {
            dernier = c;
            messages.push_back (m);
        };
    }

    int compter (const juce::String& type) const
    {
        int n = 0;
        for (const auto& m : messages)
            n += m.getProperty ("type", {}).toString() == type ? 1 : 0;
        return n;
    }

    juce::var dernierDeType (const juce::String& type) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->getProperty ("type", {}).toString() == type)
                return *it;
        return {};
    }

    void regler (const juce::var& message) { chef.envoyerA (dernier, message); }
};

class Reseau : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A base port of its own, so that tests running side by side never meet;
        // past a range that another process (another checkout's tests) holds.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto nom = juce::String (info->test_suite_name()) + info->name();
        auto rang = (int) ((juce::uint32) nom.hashCode() % 2000u);
        for (int essai = 0; essai < 50 && ! plageLibre (20000 + rang * 6); ++essai)
            rang = (rang + 337) % 2000;
        base = 20000 + rang * 6;   // below the ephemeral range
    }

    // Nobody listens on the twelve ports from `premier` (some tests use a second range).
    static bool plageLibre (int premier)
    {
        for (int port = premier; port < premier + 2 * taillePorts; ++port)
        {
            juce::StreamingSocket essai;
            if (! essai.createListener (port, "127.0.0.1"))
                return false;
        }
        return true;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    int base = 0;
};

float valeurBrute (DelaiProcessor& p, const char* id)
{
    return p.parametres.getRawParameterValue (id)->load();
}
} // namespace

TEST (Protocole, PortDeBase)
{
    const struct { const char* texte; int port; } cas[] = {
        { nullptr, 47860 }, { "", 47860 }, { "1024", 47860 }, { "1025", 1025 },
        { " 50000abc", 50000 }, { "abc", 47860 }, { "-50000", 47860 }, { "+2000", 2000 },
    };
    for (const auto& c : cas)
        EXPECT_EQ (portDepuisTexte (c.texte), c.port) << (c.texte != nullptr ? c.texte : "(unset)");
}

TEST (Protocole, TrameEtTexte)
{
    juce::MemoryBlock charge (300, true);
    const auto t = trame (charge);
    ASSERT_EQ (t.getSize(), 308u);
    const uint8_t attendu[] = { 0x56, 0x52, 0x4F, 0x4B, 0x2C, 0x01, 0x00, 0x00 };
    EXPECT_EQ (std::memcmp (t.getData(), attendu, 8), 0);

    const auto m = objetJson ({ { "type", "mesures" }, { "entree", -6.5 }, { "pas", 111 }, { "texte", "1/4" } });
    EXPECT_EQ (versBloc (m).toString(), "{\"type\": \"mesures\", \"entree\": -6.5, \"pas\": 111, \"texte\": \"1/4\"}");
    EXPECT_TRUE (depuisBloc (juce::MemoryBlock ("pas du json", 11)).isVoid());

    // Nesting deep enough to overflow the parser's recursion is refused before parsing.
    const juce::String profond = juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000);
    EXPECT_TRUE (depuisBloc (juce::MemoryBlock (profond.toRawUTF8(), profond.length())).isVoid());
    const juce::String texteAvecCrochets = "{\"type\": \"piste\", \"piste\": \"" + juce::String::repeatedString ("[", 100) + "\"}";
    EXPECT_EQ (depuisBloc (juce::MemoryBlock (texteAvecCrochets.toRawUTF8(), texteAvecCrochets.length())).getProperty ("type", {}).toString(), "piste");
}

TEST_F (Reseau, MembreTrouveLeChefSurPPlusTrois)
{
    ChefEssai c;
    ASSERT_TRUE (c.chef.ecouter (base + 3));
    Membre m ("Miravel", "plugin", "1.0.0", base);
    m.changerPiste ("Lead Vox");   // not linked yet: dropped, but kept for the hello
    m.startThread();

    ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }));
    EXPECT_TRUE (m.estRelie());
    const auto bonjour = c.dernierDeType ("bonjour");
    const auto id = bonjour.getProperty ("id", {}).toString();
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (bonjour.getProperty ("plugin", {}).toString(), "Miravel");
    EXPECT_EQ (bonjour.getProperty ("role", {}).toString(), "plugin");
    EXPECT_EQ (bonjour.getProperty ("version", {}).toString(), "1.0.0");
    EXPECT_EQ (bonjour.getProperty ("piste", {}).toString(), "Lead Vox");
    EXPECT_TRUE (bonjour.getProperty ("parametres", {}).isArray());
    EXPECT_EQ (c.compter ("piste"), 0);
    EXPECT_EQ (c.chef.fiches().size(), 1u);
    EXPECT_EQ (c.chef.fiches().begin()->second.id, id);
}

TEST_F (Reseau, SansChefRienNePart)
{
    Membre m ("Miravel", "plugin", "1.0.0", base);
    m.startThread();
    pomperPendant (700);
    EXPECT_FALSE (m.estRelie());
    m.envoyer (objetJson ({ { "type", "mesures" } }));   // dropped, no crash
}

TEST_F (Reseau, ProcesseurBonjourParametresEtPiste)
{
    ChefEssai c;
    ASSERT_TRUE (c.chef.ecouter (base));
    DelaiProcessor p (base);
    ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }));

    const auto bonjour = c.dernierDeType ("bonjour");
    EXPECT_EQ (bonjour.getProperty ("piste", {}).toString(), "");
    const auto* liste = bonjour.getProperty ("parametres", {}).getArray();
    ASSERT_NE (liste, nullptr);
    ASSERT_EQ (liste->size(), 14);
    const auto temps = (*liste)[3];
    EXPECT_EQ (temps.getProperty ("id", {}).toString(), "temps");
    EXPECT_EQ (temps.getProperty ("nom", {}).toString(), "Time");
    EXPECT_DOUBLE_EQ ((double) temps.getProperty ("brut", {}), 300.0);
    EXPECT_EQ (temps.getProperty ("texte", {}).toString(), "300 ms");
    EXPECT_EQ ((*liste)[1].getProperty ("texte", {}).toString(), "1/4");   // no label: the text alone
    EXPECT_EQ ((int) (*liste)[1].getProperty ("pas", {}), 6);
    EXPECT_EQ ((int) (*liste)[4].getProperty ("pas", {}), juce::AudioProcessor::getDefaultNumParameterSteps());

    // The hello carried the list: no "parametres" with the same list follows.
    pomperPendant (700);
    EXPECT_EQ (c.compter ("parametres"), 0);

    // A knob move: one "parametres" within about 250 ms.
    auto* mix = p.parametres.getParameter ("mix");
    mix->setValueNotifyingHost (mix->convertTo0to1 (60.0f));
    ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("parametres") == 1; }, 2000));
    const auto* nouvelle = c.dernierDeType ("parametres").getProperty ("parametres", {}).getArray();
    EXPECT_EQ ((*nouvelle)[12].getProperty ("texte", {}).toString(), "60 %");
    pomperPendant (600);
    EXPECT_EQ (c.compter ("parametres"), 1);

    // The same track name twice: one "piste".
    juce::AudioProcessor::TrackProperties piste;
    piste.name = "Lead Vox";
    p.updateTrackProperties (piste);
    p.updateTrackProperties (piste);
    ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("piste") == 1; }));
    pomperPendant (300);
    EXPECT_EQ (c.compter ("piste"), 1);
    EXPECT_EQ (c.chef.fiches().begin()->second.piste, "Lead Vox");
}

TEST_F (Reseau, Regler)
{
    ChefEssai c;
    ASSERT_TRUE (c.chef.ecouter (base));
    DelaiProcessor p (base);
    ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }));

    const auto envoyer = [&] (const juce::var& m)
    {
        c.regler (m);
        pomperPendant (150);
    };
    const auto r = [] (const char* id) { return objetJson ({ { "type", "regler" }, { "parametre", id } }); };

    auto m = r ("temps");
    m.getDynamicObject()->setProperty ("brut", 250.0);
    m.getDynamicObject()->setProperty ("valeur", 0.0);
    envoyer (m);
    EXPECT_FLOAT_EQ (valeurBrute (p, "temps"), 250.0f);   // "brut" wins

    m = r ("feedback");
    m.getDynamicObject()->setProperty ("brut", 1e9);
    envoyer (m);
    EXPECT_FLOAT_EQ (valeurBrute (p, "feedback"), 110.0f);   // clamped to the range

    m = r ("mix");
    m.getDynamicObject()->setProperty ("valeur", 7.0);
    envoyer (m);
    EXPECT_FLOAT_EQ (valeurBrute (p, "mix"), 100.0f);

    m = r ("drive");
    m.getDynamicObject()->setProperty ("brut", "40");   // a number given as text
    envoyer (m);
    EXPECT_FLOAT_EQ (valeurBrute (p, "drive"), 40.0f);

    m = r ("drive");
    m.getDynamicObject()->setProperty ("brut", "nan");
    envoyer (m);
    EXPECT_FLOAT_EQ (valeurBrute (p, "drive"), 40.0f);   // not a number: ignored

    m = r ("ducking");   // neither "brut" nor "valeur": 0
    p.parametres.getParameter ("ducking")->setValueNotifyingHost (0.5f);
    envoyer (m);
    EXPECT_FLOAT_EQ (valeurBrute (p, "ducking"), 0.0f);

    m = r ("inconnu");
    m.getDynamicObject()->setProperty ("brut", 3.0);
    envoyer (m);
    envoyer (objetJson ({ { "type", "regler" }, { "brut", 3.0 } }));

    // Two in a row are applied in order.
    m = r ("note");
    m.getDynamicObject()->setProperty ("brut", 1.0);
    c.regler (m);
    m = r ("note");
    m.getDynamicObject()->setProperty ("brut", 5.0);
    envoyer (m);
    EXPECT_FLOAT_EQ (valeurBrute (p, "note"), 5.0f);
    EXPECT_TRUE (p.membre.estRelie());
}

namespace
{
// The next message on a raw socket, or void when none comes in time.
juce::var lireMessage (juce::StreamingSocket& s, int delaiMs)
{
    juce::uint32 entete[2];
    if (s.waitUntilReady (true, delaiMs) != 1 || s.read (entete, 8, true) != 8)
        return {};
    const int longueur = longueurCharge (entete);
    juce::MemoryBlock charge ((size_t) std::max (0, longueur));
    if (longueur <= 0 || s.read (charge.getData(), longueur, true) != longueur)
        return {};
    return depuisBloc (charge);
}

// A hand-made leader that speaks raw bytes, to send what a real one never would.
struct ChefBrut
{
    juce::StreamingSocket ecoute;
    std::unique_ptr<juce::StreamingSocket> client;

    bool accepter (int delaiMs)
    {
        if (ecoute.waitUntilReady (true, delaiMs) != 1)
            return false;
        client.reset (ecoute.waitForNextConnection());
        return client != nullptr;
    }

    void ecrire (const juce::MemoryBlock& b) { client->write (b.getData(), (int) b.getSize()); }

    // The next message from the member, or void when none comes in time.
    juce::var lire (int delaiMs) { return lireMessage (*client, delaiMs); }

    juce::MemoryBlock entete (juce::uint32 magie, juce::uint32 longueur)
    {
        juce::MemoryOutputStream s;
        s.writeInt ((int) magie);
        s.writeInt ((int) longueur);
        return s.getMemoryBlock();
    }
};
} // namespace

namespace
{
// Half a megabyte: a few of them fill the socket of a peer that does not read.
juce::var grosMessage()
{
    return objetJson ({ { "type", "mesures" }, { "bourrage", juce::String::repeatedString ("x", 500000) } });
}

// Calls `envoyer` on a thread of its own, again and again, until it returns false
// or the loop is told to finish; tells when one call is stuck (on a full socket).
class EnvoisEnBoucle
{
public:
    explicit EnvoisEnBoucle (std::function<bool()> envoyer)
        : fil ([this, envoyer = std::move (envoyer)]
          {
              for (bool encore = true; encore && ! arret;)
              {
                  debut = juce::Time::getMillisecondCounterHiRes();
                  encore = envoyer();
                  debut = 0.0;
              }
          })
    {
    }

    ~EnvoisEnBoucle() { finir(); }

    // Waits (10 s at most) until one call has lasted more than `ms`.
    bool attendreBlocage (double ms) const
    {
        return attendreJusqua ([&]
        {
            const double d = debut.load();
            return d > 0.0 && juce::Time::getMillisecondCounterHiRes() - d > ms;
        }, 10000);
    }

    void finir()
    {
        arret = true;
        if (fil.joinable())
            fil.join();
    }

private:
    std::atomic<bool> arret { false };
    std::atomic<double> debut { 0.0 };
    std::thread fil;   // last: it starts once the rest exists
};
} // namespace

TEST_F (Reseau, TramesHostilesSansDommage)
{
    ChefBrut chef;
    ASSERT_TRUE (chef.ecoute.createListener (base, "127.0.0.1"));
    DelaiProcessor p (base);

    const auto relierEtAttendre = [&]
    {
        bool accepte = false;
        pomperJusqua ([&] { return (accepte = chef.accepter (1)); }, 5000);
        return accepte && pomperJusqua ([&] { return p.membre.estRelie(); }, 2000);
    };
    ASSERT_TRUE (relierEtAttendre());

    // Not JSON, JSON of the wrong shape, an empty frame: ignored, still linked.
    chef.ecrire (trame (juce::MemoryBlock ("n'importe quoi", 14)));
    chef.ecrire (trame (versBloc (juce::var (juce::Array<juce::var> { 1, 2 }))));
    chef.ecrire (trame (versBloc (objetJson ({ { "type", 42 }, { "parametre", juce::Array<juce::var> {} } }))));
    chef.ecrire (chef.entete (magieTrame, 0));
    auto m = objetJson ({ { "type", "regler" }, { "parametre", "mix" }, { "brut", 70.0 } });
    chef.ecrire (trame (versBloc (m)));
    ASSERT_TRUE (pomperJusqua ([&] { return valeurBrute (p, "mix") == 70.0f; }));
    EXPECT_TRUE (p.membre.estRelie());

    // Deeply nested JSON does not take the host down.
    const juce::String profond = juce::String::repeatedString ("[", 100000);
    chef.ecrire (trame (juce::MemoryBlock (profond.toRawUTF8(), profond.length())));
    pomperPendant (100);
    EXPECT_TRUE (p.membre.estRelie());

    // A length far beyond any message: the link closes, nothing is allocated, the member comes back.
    chef.ecrire (chef.entete (magieTrame, 0x7ffffff0u));
    ASSERT_TRUE (pomperJusqua ([&] { return ! p.membre.estRelie(); }));
    ASSERT_TRUE (relierEtAttendre());

    // Another magic number ends the link too.
    chef.ecrire (chef.entete (0x12345678u, 4));
    ASSERT_TRUE (pomperJusqua ([&] { return ! p.membre.estRelie(); }));
    ASSERT_TRUE (relierEtAttendre());

    m = objetJson ({ { "type", "regler" }, { "parametre", "mix" }, { "brut", 30.0 } });
    chef.ecrire (trame (versBloc (m)));
    EXPECT_TRUE (pomperJusqua ([&] { return valeurBrute (p, "mix") == 30.0f; }));
}

// A leader that accepts and never reads: the sender gives up on the link within
// about a second per frame instead of blocking (with its locks) for ever.
TEST_F (Reseau, ChefQuiNeLitPas)
{
    ChefBrut muet;
    ASSERT_TRUE (muet.ecoute.createListener (base, "127.0.0.1"));
    Membre m ("Miravel", "plugin", "1.0.0", base);
    m.startThread();
    pomperJusqua ([&] { return muet.accepter (1); }, 5000);
    ASSERT_TRUE (pomperJusqua ([&] { return m.estRelie(); }, 3000));

    const auto gros = grosMessage();
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < 40 && m.estRelie(); ++i)
    {
        m.envoyer (gros);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, 5000.0);
    EXPECT_TRUE (pomperJusqua ([&] { return ! m.estRelie(); }, 2000));
}

// The leader sends to a member that greeted it and then stopped reading: while
// that send is stuck (up to a second), another member is still accepted and
// greeted at once.
TEST_F (Reseau, MembreMuetNeRetientPasLeChef)
{
    ChefEssai c;
    ASSERT_TRUE (c.chef.ecouter (base));
    juce::StreamingSocket muet;
    ASSERT_TRUE (muet.connect ("127.0.0.1", base, 2000));
    const auto bonjour = trame (versBloc (objetJson ({ { "type", "bonjour" }, { "id", "muet" } })));
    ASSERT_EQ (muet.write (bonjour.getData(), (int) bonjour.getSize()), (int) bonjour.getSize());
    ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }));
    auto* const destinataire = c.dernier;

    // Another thread sends to it until a send is stuck on the full socket, and
    // stops once the leader gives up on that link.
    EnvoisEnBoucle envoyeur ([&c, destinataire, gros = grosMessage()] { return c.chef.envoyerA (destinataire, gros); });
    const bool aBloque = envoyeur.attendreBlocage (20.0);

    // The stuck send goes on for up to a second: the greeting must not wait for it.
    juce::StreamingSocket autre;
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    const bool accueilli = autre.connect ("127.0.0.1", base, 2000)
                           && pomperJusqua ([&] { return autre.waitUntilReady (true, 0) == 1; }, 3000);
    const auto attente = juce::Time::getMillisecondCounterHiRes() - debut;
    envoyeur.finir();

    ASSERT_TRUE (aBloque);
    ASSERT_TRUE (accueilli);
    EXPECT_LT (attente, 250.0);
    EXPECT_EQ (lireMessage (autre, 1000).getProperty ("type", {}).toString(), "bienvenue");
}

TEST_F (Reseau, LeChefRedemarreLeMembreRevient)
{
    Membre m ("Miravel", "plugin", "1.0.0", base);
    m.startThread();
    juce::String premierId;
    {
        ChefEssai c;
        ASSERT_TRUE (c.chef.ecouter (base));
        ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }));
        premierId = c.dernierDeType ("bonjour").getProperty ("id", {}).toString();
    }
    ASSERT_TRUE (pomperJusqua ([&] { return ! m.estRelie(); }));

    ChefEssai c;
    ASSERT_TRUE (c.chef.ecouter (base + 1));
    ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }, 8000));
    EXPECT_EQ (c.dernierDeType ("bonjour").getProperty ("id", {}).toString(), premierId);
}

TEST_F (Reseau, Mesures)
{
    ChefEssai c;
    ASSERT_TRUE (c.chef.ecouter (base));
    DelaiProcessor p (base);
    p.prepareToPlay (48000.0, 480);
    ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }));

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> audio (2, 480);
    const auto bloc = [&] (float niveau)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
                audio.setSample (ch, i, niveau * (i % 2 == 0 ? 1.0f : -1.0f));
        p.processBlock (audio, midi);
    };

    // One pass taken by hand: silence then a −6 dBFS burst, before any echo.
    p.filMesures->passe (juce::Time::getMillisecondCounterHiRes());   // empties what came before
    bloc (0.0f);
    bloc (0.5f);
    const auto rapport = p.filMesures->passe (juce::Time::getMillisecondCounterHiRes());
    ASSERT_FALSE (rapport.isVoid());
    EXPECT_NEAR ((double) rapport.getProperty ("entree", {}), -6.0206, 0.001);
    EXPECT_EQ ((double) rapport.getProperty ("echos", {}), -150.0);
    EXPECT_EQ ((double) rapport.getProperty ("ducking", {}), 0.0);
    EXPECT_NEAR ((double) rapport.getProperty ("temps", {}), 500.0, 1e-9);
    EXPECT_EQ ((double) rapport.getProperty ("tempo", {}), 120.0);

    // Nothing processed since: no report.
    EXPECT_TRUE (p.filMesures->passe (juce::Time::getMillisecondCounterHiRes()).isVoid());
    // Sound more than a second ago: no report, though samples were counted.
    bloc (0.0f);
    EXPECT_TRUE (p.filMesures->passe (juce::Time::getMillisecondCounterHiRes() + 1500.0).isVoid());

    // The thread itself: about three reports a second while sound plays, none in silence.
    c.messages.clear();
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - debut < 1600.0)
    {
        bloc (0.25f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    const int pendantSon = c.compter ("mesures");
    EXPECT_GE (pendantSon, 3);
    EXPECT_LE (pendantSon, 7);

    const auto silence = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - silence < 1300.0)
    {
        bloc (0.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    const int apresUneSeconde = c.compter ("mesures");
    while (juce::Time::getMillisecondCounterHiRes() - silence < 2200.0)
    {
        bloc (0.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    EXPECT_EQ (c.compter ("mesures"), apresUneSeconde);
}

TEST_F (Reseau, DestructionRapide)
{
    const auto chronometrer = [] (std::function<void()> f)
    {
        const auto t = juce::Time::getMillisecondCounterHiRes();
        f();
        return juce::Time::getMillisecondCounterHiRes() - t;
    };

    // While sweeping (no leader).
    {
        auto p = std::make_unique<DelaiProcessor> (base);
        pomperPendant (100);
        EXPECT_LT (chronometrer ([&] { p.reset(); }), 1500.0);
    }
    // While linked.
    {
        ChefEssai c;
        ASSERT_TRUE (c.chef.ecouter (base));
        auto p = std::make_unique<DelaiProcessor> (base);
        ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }));
        EXPECT_LT (chronometrer ([&] { p.reset(); }), 1500.0);
    }
    // With a leader that accepts and then never reads nor answers.
    {
        ChefBrut muet;
        ASSERT_TRUE (muet.ecoute.createListener (base + 2, "127.0.0.1"));
        auto p = std::make_unique<DelaiProcessor> (base);
        pomperJusqua ([&] { return muet.accepter (1); }, 5000);
        ASSERT_TRUE (pomperJusqua ([&] { return p->membre.estRelie(); }, 3000));
        EXPECT_LT (chronometrer ([&] { p.reset(); }), 1500.0);
    }
}

// A '"' inside a single-quoted string, then brackets 800 KB deep: the frame
// that used to overflow the stack of the process hosting the plug-in. The
// member and the leader both drop it and go on reading.
TEST_F (Reseau, TramePiegeeDesDeuxCotes)
{
    const std::string piege = "['\"'," + std::string (800000, '[');
    const juce::MemoryBlock chargePiege (piege.data(), piege.size());

    // Leader → plug-in instance.
    {
        ChefBrut chef;
        ASSERT_TRUE (chef.ecoute.createListener (base, "127.0.0.1"));
        DelaiProcessor p (base);
        pomperJusqua ([&] { return chef.accepter (1); }, 5000);
        ASSERT_TRUE (pomperJusqua ([&] { return p.membre.estRelie(); }, 3000));

        chef.ecrire (trame (chargePiege));
        chef.ecrire (trame (versBloc (objetJson ({ { "type", "regler" }, { "parametre", "mix" }, { "brut", 64.0 } }))));
        EXPECT_TRUE (pomperJusqua ([&] { return valeurBrute (p, "mix") == 64.0f; }));
        EXPECT_TRUE (p.membre.estRelie());
    }

    // Member → leader (the leader tool reads with the same class).
    {
        ChefEssai c;
        ASSERT_TRUE (c.chef.ecouter (base + 1));
        juce::StreamingSocket membre;
        ASSERT_TRUE (membre.connect ("127.0.0.1", base + 1, 2000));
        const auto ecrire = [&] (const juce::MemoryBlock& b) { membre.write (b.getData(), (int) b.getSize()); };
        ecrire (trame (chargePiege));
        ecrire (trame (versBloc (objetJson ({ { "type", "piste" }, { "piste", "Lead Vox" } }))));
        ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("piste") == 1; }));
        EXPECT_EQ (c.chef.fiches().begin()->second.piste, "Lead Vox");
    }
}

// Members and leaders take their base port as they are built, so one process
// can hold two networks side by side.
TEST_F (Reseau, DeuxReseauxDansUnProcessus)
{
    ChefEssai c1, c2;
    ASSERT_EQ (c1.chef.ecouterSurLaPlage (base), base);
    ASSERT_EQ (c2.chef.ecouterSurLaPlage (base + taillePorts), base + taillePorts);
    Membre m1 ("Miravel", "plugin", "1.0.0", base);
    Membre m2 ("Miravel", "plugin", "1.0.0", base + taillePorts);
    m1.startThread();
    m2.startThread();

    ASSERT_TRUE (pomperJusqua ([&] { return c1.compter ("bonjour") == 1 && c2.compter ("bonjour") == 1; }));
    pomperPendant (300);
    EXPECT_EQ (c1.messages.size(), 1u);
    EXPECT_EQ (c2.messages.size(), 1u);
    EXPECT_EQ (c1.dernierDeType ("bonjour").getProperty ("id", {}).toString(), m1.id);
    EXPECT_EQ (c2.dernierDeType ("bonjour").getProperty ("id", {}).toString(), m2.id);
}

namespace
{
// A bare link that records what its callbacks see.
struct Sonde final : public Liaison
{
    std::function<void (Sonde&, const juce::MemoryBlock&)> surMessage;
    std::function<void (Sonde&)> surEtablie;
    std::atomic<int>* compteExterne = nullptr;   // outlives the link
    int recus = 0, perdues = 0;
    int minimumEnAttente = 1 << 30;

    ~Sonde() override { deconnecter(); }

    void connexionEtablie() override
    {
        minimumEnAttente = std::min (minimumEnAttente, rappelsEnAttente());
        if (surEtablie)
            surEtablie (*this);
    }
    void connexionPerdue() override { ++perdues; }
    void messageRecu (const juce::MemoryBlock& charge) override
    {
        minimumEnAttente = std::min (minimumEnAttente, rappelsEnAttente());
        ++recus;
        if (compteExterne != nullptr)
            ++*compteExterne;
        if (surMessage)
            surMessage (*this, charge);
    }
};

juce::MemoryBlock salves (int n)
{
    juce::MemoryOutputStream s;
    for (int i = 0; i < n; ++i)
    {
        const auto t = trame (versBloc (objetJson ({ { "type", "mesures" }, { "n", i } })));
        s.write (t.getData(), t.getSize());
    }
    return s.getMemoryBlock();
}
} // namespace

// The reader counts frames in while the message thread counts them out, both at
// full speed: the count of pending callbacks never loses one (each running
// callback still counts itself) and comes back to 0.
TEST_F (Reseau, CompteDesRappelsEnAttenteExact)
{
    ChefBrut pair;
    ASSERT_TRUE (pair.ecoute.createListener (base, "127.0.0.1"));
    Sonde sonde;
    ASSERT_TRUE (sonde.connecterA ("127.0.0.1", base, 2000));
    ASSERT_TRUE (pair.accepter (2000));

    constexpr int n = 20000;
    std::thread ecrivain ([&] { pair.ecrire (salves (n)); });
    const bool tousRecus = pomperJusqua ([&] { return sonde.recus == n; }, 60000);
    ecrivain.join();
    ASSERT_TRUE (tousRecus) << sonde.recus;
    EXPECT_GE (sonde.minimumEnAttente, 1);
    EXPECT_TRUE (pomperJusqua ([&] { return sonde.rappelsEnAttente() == 0; }, 1000)) << sonde.rappelsEnAttente();
}

// Callbacks run with no lock of the link held: one that sends and one that
// disconnects its own link both return, and nothing is delivered afterwards.
TEST_F (Reseau, RappelQuiEnvoieOuDeconnecte)
{
    juce::StreamingSocket ecoute;
    ASSERT_TRUE (ecoute.createListener (base, "127.0.0.1"));

    // Server side: greets with a burst from inside its first callback, echoes each message.
    Sonde serveur;
    serveur.surEtablie = [] (Sonde& s)
    {
        for (int i = 0; i < 10; ++i)
            s.envoyer (versBloc (objetJson ({ { "type", "salut" }, { "n", i } })));
    };
    serveur.surMessage = [] (Sonde& s, const juce::MemoryBlock& m) { s.envoyer (m); };

    // Client side: answers the first messages, then disconnects itself from inside the third.
    Sonde client;
    client.surMessage = [] (Sonde& s, const juce::MemoryBlock& m)
    {
        if (s.recus < 3)
            s.envoyer (m);
        else
            s.deconnecter();
    };

    ASSERT_TRUE (client.connecterA ("127.0.0.1", base, 2000));
    ASSERT_EQ (ecoute.waitUntilReady (true, 2000), 1);
    serveur.adopter (std::unique_ptr<juce::StreamingSocket> (ecoute.waitForNextConnection()));

    ASSERT_TRUE (pomperJusqua ([&] { return serveur.perdues == 1; }));
    pomperPendant (200);
    EXPECT_EQ (client.recus, 3);   // the rest of the burst was never delivered
    EXPECT_EQ (client.perdues, 0);
    EXPECT_EQ (serveur.recus, 2);   // the two echoes sent before the disconnection
    EXPECT_FALSE (client.envoyer (versBloc (objetJson ({ { "type", "encore" } }))));
}

// deconnecter() on another thread waits for the callback that is running, and
// that callback can still send meanwhile; callbacks still queued never run.
TEST_F (Reseau, DeconnecterAttendLeRappelEnCours)
{
    ChefBrut pair;
    ASSERT_TRUE (pair.ecoute.createListener (base, "127.0.0.1"));
    Sonde sonde;
    std::atomic<bool> dansLeRappel { false }, rappelFini { false }, envoiReussi { false };
    sonde.surMessage = [&] (Sonde& s, const juce::MemoryBlock& m)
    {
        if (s.recus > 1)
            return;
        dansLeRappel = true;
        juce::Thread::sleep (200);
        envoiReussi = s.envoyer (m);
        rappelFini = true;
    };
    ASSERT_TRUE (sonde.connecterA ("127.0.0.1", base, 2000));
    ASSERT_TRUE (pair.accepter (2000));
    pair.ecrire (salves (5));

    std::atomic<bool> finiAvantRetour { false };
    std::thread autre ([&]
    {
        while (! dansLeRappel)
            juce::Thread::sleep (1);
        sonde.deconnecter();
        finiAvantRetour = rappelFini.load();
    });
    pomperJusqua ([&] { return rappelFini.load(); });
    autre.join();
    pomperPendant (100);

    EXPECT_TRUE (finiAvantRetour);
    EXPECT_TRUE (envoiReussi);
    EXPECT_EQ (sonde.recus, 1);
}

// Destroying a link while its callbacks wait in the message queue: none of them
// reaches the object once it is gone.
TEST_F (Reseau, DestructionAvecRappelsEnAttente)
{
    ChefBrut pair;
    ASSERT_TRUE (pair.ecoute.createListener (base, "127.0.0.1"));
    std::atomic<int> recus { 0 };
    auto sonde = std::make_unique<Sonde>();
    sonde->compteExterne = &recus;
    ASSERT_TRUE (sonde->connecterA ("127.0.0.1", base, 2000));
    ASSERT_TRUE (pair.accepter (2000));
    pair.ecrire (salves (20));

    // Until the reader has posted them all (without running the message loop).
    attendreJusqua ([&] { return sonde->rappelsEnAttente() >= 21; }, 5000);
    ASSERT_EQ (sonde->rappelsEnAttente(), 21);   // the link's opening and twenty messages
    sonde.reset();
    pomperPendant (200);
    EXPECT_EQ (recus.load(), 0);
}

// The host's thread hands the track name over and returns at once, even while
// the link is stuck behind a leader that does not read; the member keeps the
// latest name and greets with it when it links again.
TEST_F (Reseau, PisteSansAttendreLeReseau)
{
    ChefBrut muet;
    ASSERT_TRUE (muet.ecoute.createListener (base, "127.0.0.1"));
    DelaiProcessor p (base);
    pomperJusqua ([&] { return muet.accepter (1); }, 5000);
    ASSERT_TRUE (pomperJusqua ([&] { return p.membre.estRelie(); }, 3000));

    // Another thread keeps sending until a send is stuck on the full socket.
    EnvoisEnBoucle remplisseur ([&p, gros = grosMessage()]
    {
        p.membre.envoyer (gros);
        juce::Thread::sleep (1);
        return true;
    });
    const bool aBloque = remplisseur.attendreBlocage (50.0);

    double pire = 0.0;
    for (const auto* nom : { "Voix 1", "Voix 2", "Lead Vox" })
    {
        juce::AudioProcessor::TrackProperties proprietes;
        proprietes.name = nom;
        const auto t = juce::Time::getMillisecondCounterHiRes();
        p.updateTrackProperties (proprietes);
        pire = std::max (pire, juce::Time::getMillisecondCounterHiRes() - t);
    }
    remplisseur.finir();

    ASSERT_TRUE (aBloque);
    EXPECT_LT (pire, 100.0);   // a stuck send lasts up to a second
    EXPECT_EQ (p.membre.pisteActuelle(), "Lead Vox");

    // The stuck link gives up; the member comes back with the latest name.
    ASSERT_TRUE (pomperJusqua ([&] { return muet.accepter (1); }, 8000));
    const auto bonjour = muet.lire (3000);
    EXPECT_EQ (bonjour.getProperty ("type", {}).toString(), "bonjour");
    EXPECT_EQ (bonjour.getProperty ("piste", {}).toString(), "Lead Vox");
}

// A member callback that answers through the member itself, while leaders come
// and go with messages still in flight and the member thread replaces its link.
TEST_F (Reseau, RappelQuiRepondParLeMembre)
{
    Membre m ("Miravel", "plugin", "1.0.0", base);
    m.autreMessage = [&m] (const juce::var& message)
    {
        if (message.getProperty ("type", {}).toString() == "ping")
            m.envoyer (objetJson ({ { "type", "pong" }, { "n", message.getProperty ("n", {}) } }));
    };
    m.startThread();

    for (int tour = 0; tour < 2; ++tour)
    {
        ChefEssai c;
        ASSERT_TRUE (c.chef.ecouter (base + tour));
        ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }, 8000));
        const auto salve = [&c]
        {
            for (int i = 0; i < 20; ++i)
                c.regler (objetJson ({ { "type", "ping" }, { "n", i } }));
        };
        salve();
        ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("pong") == 20; }));
        salve();   // still in flight when this leader goes
    }
    EXPECT_TRUE (pomperJusqua ([&] { return ! m.estRelie(); }));
}

// A member callback that stops the member: the link it runs on closes under it
// and outlives it; the messages already behind it never reach the functions, and
// the member goes cleanly afterwards.
TEST_F (Reseau, RappelQuiArreteLeMembre)
{
    ChefEssai c;
    ASSERT_TRUE (c.chef.ecouter (base));
    auto m = std::make_unique<Membre> ("Miravel", "plugin", "1.0.0", base);
    juce::StringArray recus;
    m->reglerBrut = [&recus] (const juce::String& id, double) { recus.add (id); };
    m->autreMessage = [&recus, &m] (const juce::var& message)
    {
        const auto type = message.getProperty ("type", {}).toString();
        recus.add (type);
        if (type == "stop")
            m->arreter();
    };
    m->startThread();
    ASSERT_TRUE (pomperJusqua ([&] { return c.compter ("bonjour") == 1; }));

    // All sent at once: the ones after "stop" are already on their way.
    for (const auto* type : { "ping", "stop", "ping", "regler" })
        c.regler (objetJson ({ { "type", type }, { "parametre", "mix" }, { "brut", 50.0 } }));

    ASSERT_TRUE (pomperJusqua ([&] { return c.chef.fiches().empty(); }));   // the leader saw the link close
    pomperPendant (200);
    EXPECT_EQ (recus.joinIntoString (" "), "ping stop");
    EXPECT_FALSE (m->estRelie());
    EXPECT_FALSE (m->isThreadRunning());
    m.reset();   // with it the link kept since the callback
    pomperPendant (100);
}

namespace
{
// Whatever squats on the leader's port and closes each connection as soon as it
// has accepted it.
class ChefQuiFerme
{
public:
    explicit ChefQuiFerme (int port)
    {
        if (ecoute.createListener (port, "127.0.0.1"))
            fil = std::thread ([this]
            {
                while (! arret)
                {
                    std::unique_ptr<juce::StreamingSocket> s (ecoute.waitForNextConnection());
                    if (s == nullptr)
                        break;
                    ++acceptes;
                }
            });
    }

    ~ChefQuiFerme()
    {
        arret = true;
        ecoute.close();   // unblocks the accept
        if (fil.joinable())
            fil.join();
    }

    bool enPlace() const { return fil.joinable(); }
    std::atomic<int> acceptes { 0 };

private:
    juce::StreamingSocket ecoute;
    std::atomic<bool> arret { false };
    std::thread fil;
};

// Two threads that keep both cores busy, as a loaded host does.
class Charge
{
public:
    Charge()
    {
        for (auto& f : fils)
            f = std::thread ([this]
            {
                volatile double x = 1.0;
                while (! arret)
                    for (int i = 0; i < 10000; ++i)
                        x = x * 1.0000001 + 1e-9;
            });
    }
    ~Charge()
    {
        arret = true;
        for (auto& f : fils)
            f.join();
    }

private:
    std::atomic<bool> arret { false };
    std::thread fils[2];
};
} // namespace

// A storm of connections accepted and closed at once, against several members
// on a loaded machine: a loss must never be overwritten by a stale "linked". Once
// a real leader stays up, every member is back within one sweep (2 s, plus the
// sweep's own attempts), and the linked flag means a live link.
TEST_F (Reseau, OrageDeConnexionsToutLeMondeRevient)
{
    constexpr int nombreMembres = 8;
    std::vector<std::unique_ptr<Membre>> membres;
    {
        ChefQuiFerme orage (base);
        ASSERT_TRUE (orage.enPlace());
        Charge charge;
        for (int i = 0; i < nombreMembres; ++i)
        {
            membres.push_back (std::make_unique<Membre> ("Miravel", "plugin", "1.0.0", base));
            membres.back()->startThread (juce::Thread::Priority::low);
        }
        // Reports offered all the while, as the report threads do: the senders keep
        // the members' locks busy, so a member thread that has just connected may
        // wait for its lock while the loss of that link is already being handled.
        EnvoisEnBoucle rapports ([&membres, rapport = objetJson ({ { "type", "mesures" }, { "entree", -12.5 } })]
        {
            for (auto& m : membres)
                m->envoyer (rapport);
            return true;
        });
        pomperPendant (8000);
        // A slowed build (sanitisers) sweeps less often: the storm lasts until it has been one.
        pomperJusqua ([&] { return orage.acceptes.load() > nombreMembres * 10; }, 22000);
        rapports.finir();
        EXPECT_GT (orage.acceptes.load(), nombreMembres * 10);
    }

    const auto compterRelies = [&]
    {
        return std::count_if (membres.begin(), membres.end(), [] (const auto& m) { return m->estRelie(); });
    };
    {
        ChefEssai c;
        ASSERT_TRUE (c.chef.ecouter (base));
        EXPECT_TRUE (pomperJusqua ([&] { return c.chef.fiches().size() == (size_t) nombreMembres
                                                && compterRelies() == nombreMembres; }, 4500))
            << c.chef.fiches().size() << " of " << nombreMembres << " came back";
    }

    // Linked means a live link: when the leader goes, every member notices.
    EXPECT_TRUE (pomperJusqua ([&] { return compterRelies() == 0; }, 2000)) << compterRelies();
}

namespace
{
#if defined(__GLIBC__)
// Bytes the C allocator has handed out and not had back, across all threads.
std::size_t tasUtilise()
{
    return mallinfo2().uordblks;
}
#endif

// One frame of `nombre` keys of 100 bytes that no frame has used before.
juce::MemoryBlock trameDeClesNeuves (int nombre)
{
    static int suivante = 0;
    std::string t = "{\"type\": \"bruit\", \"a\": {";
    for (int i = 0; i < nombre; ++i)
    {
        auto cle = std::to_string (suivante++);
        cle = std::string (100 - cle.size(), 'k') + cle;
        t += (i > 0 ? ", \"" : "\"") + cle + "\": " + std::to_string (i);
    }
    t += "}}";
    return trame (juce::MemoryBlock (t.data(), t.size()));
}
} // namespace

// A leader that sends frame after frame of keys never seen before: what the
// process keeps of them stays bounded, whether the member drops such keys (the
// plug-in) or hands whole messages to a listener. As identifiers in the
// framework's string pool they stayed until its sweep, at most every 30 s.
TEST_F (Reseau, ClesJamaisVuesSansCroissance)
{
   #if ! defined(__GLIBC__)
    GTEST_SKIP() << "SKIPPED: the heap is measured with glibc's statistics, which this C library lacks";
   #else
    for (const bool ecouteTout : { false, true })
    {
        ChefBrut chef;
        ASSERT_TRUE (chef.ecoute.createListener (base + (ecouteTout ? 1 : 0), "127.0.0.1"));
        Membre m ("Miravel", "plugin", "1.0.0", base + (ecouteTout ? 1 : 0));
        int autres = 0;
        double dernierBrut = 0.0;
        if (ecouteTout)
            m.autreMessage = [&autres] (const juce::var& message)
            {
                autres += message.getProperty ("a", {}).getDynamicObject() != nullptr ? 1 : 0;
            };
        m.reglerBrut = [&dernierBrut] (const juce::String&, double v) { dernierBrut = v; };
        m.startThread();
        pomperJusqua ([&] { return chef.accepter (1); }, 5000);
        ASSERT_TRUE (pomperJusqua ([&] { return m.estRelie(); }, 3000));

        // Written on another thread while this one delivers; frames come in order,
        // so a "regler" after the flood tells when all of it was read.
        const auto envoyerEtAttendre = [&] (int trames, double marque)
        {
            std::vector<juce::MemoryBlock> flot;
            for (int i = 0; i < trames; ++i)
                flot.push_back (trameDeClesNeuves (250));
            flot.push_back (trame (versBloc (objetJson ({ { "type", "regler" }, { "parametre", "mix" }, { "brut", marque } }))));
            std::atomic<bool> ecrit { false };
            std::thread ecrivain ([&]
            {
                for (const auto& t : flot)
                    chef.ecrire (t);
                ecrit = true;
            });
            const bool lu = pomperJusqua ([&] { return dernierBrut == marque && ecrit.load(); }, 30000);
            if (! ecrit)
                chef.client->close();   // unblocks the writer
            ecrivain.join();
            return lu;
        };

        ASSERT_TRUE (envoyerEtAttendre (5, 1.0));   // whatever first use allocates
        const auto avant = tasUtilise();
        ASSERT_TRUE (envoyerEtAttendre (150, 2.0));   // 37 500 keys, 3.75 MB of them
        const auto apres = tasUtilise();

        EXPECT_LT ((double) apres - (double) avant, 512.0 * 1024.0) << (ecouteTout ? "listener" : "plug-in");
        EXPECT_TRUE (m.estRelie());
        if (ecouteTout)
            EXPECT_EQ (autres, 155);   // whole messages, other keys included, for the listener
    }
   #endif
}
