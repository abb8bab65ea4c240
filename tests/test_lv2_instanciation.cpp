// The LV2 binary instantiated the way hosts hand it their options, without any
// framework in between: a host that types the block length atom:Int but writes
// it as an 8-byte integer (Debian's Audacity 3.2) must get an instance too.
#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#ifndef MIRAVEL_LV2_CONSTRUIT
#error "MIRAVEL_LV2_CONSTRUIT names the built LV2 bundle"
#endif

namespace
{
struct Carte
{
    std::vector<std::string> uris;

    static LV2_URID associer (LV2_URID_Map_Handle h, const char* uri)
    {
        auto& liste = static_cast<Carte*> (h)->uris;
        for (size_t i = 0; i < liste.size(); ++i)
            if (liste[i] == uri)
                return (LV2_URID) i + 1;
        liste.emplace_back (uri);
        return (LV2_URID) liste.size();
    }
};

struct Bibliotheque
{
    void* poignee = nullptr;
    const LV2_Descriptor* descripteur = nullptr;

    Bibliotheque()
    {
        const std::string chemin = std::string (MIRAVEL_LV2_CONSTRUIT) + "/libMiravel.so";
        poignee = dlopen (chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (poignee == nullptr)
            return;
        using Fonction = const LV2_Descriptor* (*) (uint32_t);
        if (auto f = reinterpret_cast<Fonction> (dlsym (poignee, "lv2_descriptor")))
            descripteur = f (0);
    }
    ~Bibliotheque()
    {
        if (poignee != nullptr)
            dlclose (poignee);
    }
};

// What a host hands `instantiate`: its URID map (which the instance keeps, so
// it lives as long as this) and the block length as one option, typed and sized
// as the host chooses.
struct Hote
{
    Carte carte;
    LV2_URID_Map map { &carte, &Carte::associer };

    LV2_Handle instancier (const Bibliotheque& bib, const char* type, uint32_t taille, const void* longueur)
    {
        const LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, Carte::associer (&carte, LV2_BUF_SIZE__maxBlockLength), taille,
              Carte::associer (&carte, type), longueur },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature fMap { LV2_URID__map, &map };
        const LV2_Feature fOptions { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature fBorne { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* fonctions[] = { &fMap, &fOptions, &fBorne, nullptr };
        return bib.descripteur->instantiate (bib.descripteur, 48000.0, MIRAVEL_LV2_CONSTRUIT, fonctions);
    }
};

struct Cas
{
    const char* nom;
    const char* type;     // the atom type the host declares
    uint32_t taille;      // the size it declares
    int64_t valeur;       // the block length it writes in that many bytes
    bool instancie;
};
} // namespace

TEST (Lv2Instanciation, LongueurDeBlocCommeLesHotesLaDonnent)
{
    if (! MIRAVEL_JUCE_CORRIGE)
        GTEST_SKIP() << "SKIPPED: JUCE's LV2 wrapper is built unmended (MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE)";
    Bibliotheque bib;
    ASSERT_NE (bib.poignee, nullptr) << dlerror();
    ASSERT_NE (bib.descripteur, nullptr);

    const Cas cas[] = {
        { "jalv, Ardour: atom:Int on 4 bytes", LV2_ATOM__Int, 4, 1024, true },
        { "atom:Long on 8 bytes", LV2_ATOM__Long, 8, 4096, true },
        { "Audacity 3.2: atom:Int on 8 bytes", LV2_ATOM__Int, 8, 512, true },
        { "8-byte atom:Int, a negative length", LV2_ATOM__Int, 8, -1, false },
        { "8-byte atom:Int, a length no host means", LV2_ATOM__Int, 8, int64_t (1) << 40, false },
        { "atom:Int on 2 bytes", LV2_ATOM__Int, 2, 256, false },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Hote hote;
        unsigned char octets[8] = {};
        if (c.taille == 4)
        {
            const auto v = (int32_t) c.valeur;
            std::memcpy (octets, &v, 4);
        }
        else
        {
            std::memcpy (octets, &c.valeur, sizeof (c.valeur));
        }

        auto* instance = hote.instancier (bib, c.type, c.taille, octets);
        EXPECT_EQ (instance != nullptr, c.instancie);
        if (instance != nullptr)
            bib.descripteur->cleanup (instance);
    }
}

// A host may leave audio ports unconnected (the framework's own LV2 host does
// for the channels missing from the buffer it is handed): the plug-in hears an
// unconnected input as silence and skips an unconnected output, and the ports
// that are connected still carry the echoes.
TEST (Lv2Instanciation, PortsAudioNonConnectes)
{
    if (! MIRAVEL_JUCE_CORRIGE)
        GTEST_SKIP() << "SKIPPED: JUCE's LV2 wrapper is built unmended (MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE)";
    Bibliotheque bib;
    ASSERT_NE (bib.poignee, nullptr) << dlerror();
    ASSERT_NE (bib.descripteur, nullptr);

    // The ports as the bundle declares them: audio in 0 and 1, out 2 and 3, then the atom ports.
    const struct { const char* nom; bool entreeDroite, sortieDroite; } cas[] = {
        { "right input unconnected", false, true },
        { "right output unconnected", true, false },
        { "both unconnected", false, false },
    };
    constexpr uint32_t n = 512;

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Hote hote;
        const int32_t longueur = (int32_t) n;
        auto* instance = hote.instancier (bib, LV2_ATOM__Int, sizeof (longueur), &longueur);
        ASSERT_NE (instance, nullptr);

        std::vector<float> entrees[2] = { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
        std::vector<float> sorties[2] = { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
        LV2_Atom_Sequence evenements {};
        evenements.atom.size = sizeof (LV2_Atom_Sequence_Body);
        evenements.atom.type = Carte::associer (&hote.carte, LV2_ATOM__Sequence);
        alignas (8) unsigned char reponses[8192] = {};
        auto* retour = reinterpret_cast<LV2_Atom_Sequence*> (reponses);

        bib.descripteur->connect_port (instance, 0, entrees[0].data());
        bib.descripteur->connect_port (instance, 1, c.entreeDroite ? entrees[1].data() : nullptr);
        bib.descripteur->connect_port (instance, 2, sorties[0].data());
        bib.descripteur->connect_port (instance, 3, c.sortieDroite ? sorties[1].data() : nullptr);
        bib.descripteur->connect_port (instance, 4, &evenements);
        bib.descripteur->connect_port (instance, 5, retour);
        bib.descripteur->activate (instance);

        // A click on the left, then blocks of silence until its first echo (a quarter note at 120 BPM) is out.
        float echo = 0.0f;
        for (int bloc = 0; bloc < 60; ++bloc)
        {
            entrees[0][0] = bloc == 0 ? 1.0f : 0.0f;
            retour->atom.size = sizeof (reponses) - sizeof (LV2_Atom);
            retour->atom.type = 0;
            bib.descripteur->run (instance, n);
            for (const float v : sorties[0])
            {
                ASSERT_TRUE (std::isfinite (v));
                if (bloc > 0)
                    echo = std::max (echo, std::abs (v));
            }
        }
        EXPECT_GT (echo, 1.0e-3f);
        bib.descripteur->deactivate (instance);
        bib.descripteur->cleanup (instance);
    }
}
