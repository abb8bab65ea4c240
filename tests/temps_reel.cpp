// Proves the audio callbacks neither allocate nor lock: this executable wraps
// the C allocator and the pthread lock functions and counts the calls made by
// the thread under watch. The wrappers are exported to the plug-in bundle the
// tests load, so they count inside it too.
//
// What it proves, and what it does not:
//  - In process, counting only inside DelaiProcessor::processBlock and
//    processBlockBypassed: Miravel's own audio code takes no lock and allocates
//    nothing, under host automation of every parameter, in the three modes, with
//    sync-off glides and cross-fades, note changes, bypass and the idle shortcut.
//  - Through the built VST3 bundle, with the host changing parameters the way a
//    DAW's automation does (values queued by the host, delivered in the process
//    call), counting the calls made from inside the bundle: nothing allocates
//    (JUCE 7.0.5's wrapper copied a channel mapping per block; the build mends
//    it, see cmake/CorrectifsJuce.cmake), but JUCE itself locks there. Its VST3
//    wrapper takes the processor's callback lock once per block, and applies each
//    changed parameter with setValueNotifyingHost, whose dispatch locks the
//    parameter's listener list, the processor's listener array and the parameter
//    tree adapter's listener array. Miravel registers no listener of its own on
//    its parameters, so it adds nothing to that. The test bounds the bundle's
//    locks by exactly these, so a lock beyond JUCE's shows up. (The host side,
//    JUCE's VST3 hosting code in this executable, locks too: the host's business.)
#include "editor/DelaiEditor.h"
#include "plugin/DelaiProcessor.h"
#include "tools/hote/HotePlugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <pthread.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// What the watched thread did: allocations, locks, and which mutexes it locked
// (a fixed table: counting must not allocate). Calls made from inside the
// loaded plug-in bundle are counted apart from the host's.
struct Compteurs
{
    long allocations = 0, verrous = 0;
    long allocationsBundle = 0, verrousBundle = 0;
    struct Mutex { const void* adresse; long fois; };
    std::array<Mutex, 64> mutex {};
    int nombreMutex = 0;

    void verrou (const void* m)
    {
        ++verrous;
        for (int i = 0; i < nombreMutex; ++i)
            if (mutex[(size_t) i].adresse == m)
            {
                ++mutex[(size_t) i].fois;
                return;
            }
        if (nombreMutex < (int) mutex.size())
            mutex[(size_t) nombreMutex++] = { m, 1 };
    }
};

thread_local Compteurs* surveille = nullptr;

// True when one of the few callers above the wrapper lies in the bundle's library.
bool appelDepuisLeBundle()
{
    void* pile[5];
    const int n = backtrace (pile, 5);
    for (int i = 1; i < n; ++i)
    {
        Dl_info info;
        if (dladdr (pile[i], &info) != 0 && info.dli_fname != nullptr
            && std::strstr (info.dli_fname, ".vst3/") != nullptr)
            return true;
    }
    return false;
}

void noterAllocation()
{
    if (auto* c = surveille)
    {
        surveille = nullptr;   // what follows must not count itself
        ++c->allocations;
        c->allocationsBundle += appelDepuisLeBundle() ? 1 : 0;
        surveille = c;
    }
}

void noterVerrou (const void* m)
{
    if (auto* c = surveille)
    {
        surveille = nullptr;
        c->verrou (m);
        c->verrousBundle += appelDepuisLeBundle() ? 1 : 0;
        surveille = c;
    }
}

template <typename F>
F suivante (const char* nom)
{
    return reinterpret_cast<F> (dlsym (RTLD_NEXT, nom));
}
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t n) { noterAllocation(); return __libc_malloc (n); }
void* calloc (size_t n, size_t t) { noterAllocation(); return __libc_calloc (n, t); }
void* realloc (void* p, size_t n) { noterAllocation(); return __libc_realloc (p, n); }
void* memalign (size_t a, size_t n) { noterAllocation(); return __libc_memalign (a, n); }
void* aligned_alloc (size_t a, size_t n) { noterAllocation(); return __libc_memalign (a, n); }
int posix_memalign (void** p, size_t a, size_t n)
{
    noterAllocation();
    *p = __libc_memalign (a, n);
    return *p != nullptr ? 0 : 12;
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    static const auto reelle = suivante<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    noterVerrou (m);
    return reelle (m);
}
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static const auto reelle = suivante<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    noterVerrou (m);
    return reelle (m);
}
int pthread_rwlock_rdlock (pthread_rwlock_t* v)
{
    static const auto reelle = suivante<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    noterVerrou (v);
    return reelle (v);
}
int pthread_rwlock_wrlock (pthread_rwlock_t* v)
{
    static const auto reelle = suivante<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    noterVerrou (v);
    return reelle (v);
}
}

namespace
{
// Counts what this thread does into `c` while it lives.
struct Surveillance
{
    explicit Surveillance (Compteurs& c) { surveille = &c; }
    ~Surveillance() { surveille = nullptr; }
};

class TeteTempo final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
    double bpm = 128.0;
};

constexpr int nombreBlocs = 600;
constexpr int indiceBypass = korvane::nombreParametres;   // the host's bypass, after the fourteen
const int taillesBlocs[] = { 512, 64, 4096, 1, 1500, 333 };

bool sonore (int bloc)
{
    if (bloc >= 310 && bloc < 450)
        return false;   // long enough for the echoes to die out: the idle shortcut
    return bloc % 50 < 30;
}

// A session's automation, as plain values per block: every parameter moves,
// through the three modes, sync on and off, glides, jumps and bypass.
std::vector<std::vector<std::pair<int, float>>> automation()
{
    std::vector<std::vector<std::pair<int, float>>> blocs ((size_t) nombreBlocs);
    const auto indice = [] (const char* id)
    {
        for (int i = 0; i < korvane::nombreParametres; ++i)
            if (std::strcmp (korvane::idsParametres[(size_t) i], id) == 0)
                return i;
        return -1;
    };
    const auto regler = [&] (int bloc, const char* id, float v) { blocs[(size_t) bloc].push_back ({ indice (id), v }); };
    using Reglage = std::pair<const char*, float>;
    const auto reglerTous = [&] (int bloc, std::initializer_list<Reglage> liste)
    {
        for (const auto& [id, v] : liste)
            regler (bloc, id, v);
    };

    for (int bloc = 0; bloc < nombreBlocs; ++bloc)
    {
        if (bloc == 0)
            reglerTous (bloc, { { "drive", 60.0f }, { "modulation", 30.0f }, { "ducking", 60.0f },
                                { "feedback", 80.0f }, { "largeur", 70.0f }, { "mode", 2.0f }, { "sync", 1.0f } });
        if (bloc < 150)
        {
            // Ping-pong, following the tempo: notes and rhythms change, the mix rides.
            regler (bloc, "mix", 20.0f + (float) (bloc % 60));
            if (bloc % 25 == 0)
                regler (bloc, "note", (float) (1 + (bloc / 25) % 5));
            if (bloc % 40 == 0)
                regler (bloc, "rythme", (float) ((bloc / 40) % 3));
            if (bloc % 30 == 10)
                regler (bloc, "coupeHaut", bloc % 60 == 10 ? 20000.0f : 3000.0f);
        }
        else if (bloc < 300)
        {
            // Stereo, free time: small steps glide, large ones cross-fade.
            if (bloc == 150)
                reglerTous (bloc, { { "sync", 0.0f }, { "mode", 1.0f }, { "temps", 250.0f } });
            else if (bloc % 50 == 0)
                regler (bloc, "temps", bloc % 100 == 0 ? 700.0f : 90.0f);
            else
                regler (bloc, "temps", 250.0f + 0.3f * (float) (bloc % 50));
            regler (bloc, "coupeBas", 100.0f + (float) (bloc % 40));
            regler (bloc, "sortie", -3.0f + 0.1f * (float) (bloc % 20));
        }
        else if (bloc < 450)
        {
            // Mono, nothing fed back, then silence: the engine skips its work. (An open
            // high cut keeps its filter state alive and the shortcut off: closed here.)
            if (bloc == 300)
                reglerTous (bloc, { { "mode", 0.0f }, { "feedback", 0.0f }, { "ducking", 0.0f }, { "modulation", 0.0f },
                                    { "drive", 0.0f }, { "temps", 120.0f }, { "coupeHaut", 6000.0f } });
            if (bloc == 420)
                regler (bloc, "temps", 121.5f);   // a glide in silence
        }
        else
        {
            // Ping-pong again, with the host's bypass going on and off.
            if (bloc == 450)
                reglerTous (bloc, { { "mode", 2.0f }, { "sync", 1.0f }, { "feedback", 50.0f }, { "largeur", 30.0f } });
            if (bloc % 7 == 3 || bloc % 7 == 4)
                blocs[(size_t) bloc].push_back ({ indiceBypass, bloc % 7 == 3 ? 1.0f : 0.0f });
            regler (bloc, "modulation", (float) (bloc % 100));
        }
    }
    return blocs;
}

// The same automation as normalised values, the way hosts send them.
std::vector<std::vector<std::pair<int, float>>> automationNormalisee()
{
    DelaiProcessor reference;
    auto blocs = automation();
    for (auto& changements : blocs)
        for (auto& [i, v] : changements)
            if (i < korvane::nombreParametres)
                v = reference.parametres.getParameter (korvane::idsParametres[(size_t) i])->convertTo0to1 (v);
    return blocs;
}

void remplir (juce::AudioBuffer<float>& vue, int bloc, juce::Random& aleatoire)
{
    for (int c = 0; c < vue.getNumChannels(); ++c)
        for (int i = 0; i < vue.getNumSamples(); ++i)
            vue.setSample (c, i, sonore (bloc) ? 0.5f * (aleatoire.nextFloat() - 0.5f) : 0.0f);
}

bool fini (const juce::AudioBuffer<float>& vue)
{
    for (int c = 0; c < vue.getNumChannels(); ++c)
        for (int i = 0; i < vue.getNumSamples(); ++i)
            if (! std::isfinite (vue.getSample (c, i)))
                return false;
    return true;
}
} // namespace

// The counters themselves work: otherwise a zero below would prove nothing.
TEST (TempsReel, LesCompteursVoient)
{
    std::vector<int>* v = nullptr;
    std::mutex verrou;
    Compteurs c;
    {
        Surveillance s (c);
        v = new std::vector<int> (100);
        std::lock_guard<std::mutex> garde (verrou);
    }
    EXPECT_GE (c.allocations, 1);
    EXPECT_GE (c.verrous, 1);
    EXPECT_EQ (c.nombreMutex, 1);
    delete v;
}

// Miravel's own audio code, called in process the way JUCE's VST3 wrapper calls
// it: the host's changes first (setValueNotifyingHost, counted apart as JUCE's
// machinery), then the callback, counted alone.
TEST (TempsReel, NiAllocationNiVerrouDansLesRappelsAudio)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blocs = automationNormalisee();

    // The last run has the editor open: its ticks and paints read what the
    // processor publishes between blocks, and must add nothing to the callbacks.
    struct Cas { juce::AudioChannelSet jeu; bool editeur; };
    for (const auto [jeu, avecEditeur] : { Cas { juce::AudioChannelSet::stereo(), false }, Cas { juce::AudioChannelSet::mono(), false },
                                           Cas { juce::AudioChannelSet::stereo(), true } })
    {
        DelaiProcessor p;
        juce::AudioProcessor::BusesLayout disposition;
        disposition.inputBuses.add (jeu);
        disposition.outputBuses.add (jeu);
        ASSERT_TRUE (p.setBusesLayout (disposition));

        TeteTempo tete;
        p.setPlayHead (&tete);
        p.prepareToPlay (48000.0, 4096);
        p.autoReglage.basculer (p.parametres);   // the Auto button listens too
        std::unique_ptr<DelaiEditor> editeur (avecEditeur ? static_cast<DelaiEditor*> (p.createEditorIfNeeded()) : nullptr);
        juce::Image image (juce::Image::ARGB, DelaiEditor::largeurFenetre, DelaiEditor::hauteurFenetre, true);
        int ticsAvecRepeint = 0;

        // Two buffer channels even for a mono bus, as hosts send.
        juce::AudioBuffer<float> audio (2, 4096);
        juce::MidiBuffer midi;
        juce::Random aleatoire (5);
        Compteurs nous, machinerie;
        bool contourne = false, toutFini = true;
        int64_t raccourcisAvantSilence = -1;

        for (int bloc = 0; bloc < nombreBlocs; ++bloc)
        {
            const int n = taillesBlocs[bloc % 6];
            juce::AudioBuffer<float> vue (audio.getArrayOfWritePointers(), 2, 0, n);
            remplir (vue, bloc, aleatoire);
            if (bloc % 40 == 0)
                tete.bpm = bloc % 80 == 0 ? 128.0 : 97.0;
            if (bloc == 310)
                raccourcisAvantSilence = p.moteur.echantillonsRaccourcis();

            {
                Surveillance s (machinerie);
                for (const auto& [i, v] : blocs[(size_t) bloc])
                {
                    if (i == indiceBypass)
                    {
                        contourne = v >= 0.5f;
                        continue;
                    }
                    auto* parametre = p.parametres.getParameter (korvane::idsParametres[(size_t) i]);
                    if (parametre->getValue() != v)
                        parametre->setValueNotifyingHost (v);
                }
            }
            {
                Surveillance s (nous);
                if (contourne)
                    p.processBlockBypassed (vue, midi);
                else
                    p.processBlock (vue, midi);
            }
            toutFini = toutFini && fini (vue);

            if (editeur != nullptr && bloc % 3 == 0)
            {
                ticsAvecRepeint += editeur->tic().aucun() ? 0 : 1;
                if (bloc % 30 == 0)
                {
                    juce::Graphics g (image);
                    editeur->paintEntireComponent (g, false);
                }
            }
        }
        if (editeur != nullptr)
        {
            EXPECT_GT (ticsAvecRepeint, 50);  // the editor did follow the audio
            p.editorBeingDeleted (editeur.get());
            editeur.reset();
        }

        EXPECT_TRUE (toutFini);
        EXPECT_GT (p.autoReglage.echantillonsCaptures(), 0);
        EXPECT_GT (p.moteur.echantillonsRaccourcis(), raccourcisAvantSilence) << "the idle shortcut never ran";
        EXPECT_EQ (nous.allocations, 0) << jeu.getDescription() << (avecEditeur ? ", editor open" : "");
        EXPECT_EQ (nous.verrous, 0) << jeu.getDescription() << (avecEditeur ? ", editor open" : "");
        // JUCE's parameter dispatch: it allocates nothing; its locks are reported, not ours.
        // With the editor open the controls' attachments listen to the parameters too:
        // here, on the message thread, they update the controls at once; on a host's
        // audio thread JUCE posts them an asynchronous update instead (its lock and
        // wake-up, not ours). So JUCE's dispatch is held to zero only without them.
        if (! avecEditeur)
            EXPECT_EQ (machinerie.allocations, 0) << jeu.getDescription();
        std::printf ("%s: JUCE's parameter dispatch took %ld locks on %d mutexes\n",
                     jeu.getDescription().toRawUTF8(), machinerie.verrous, machinerie.nombreMutex);
        p.setPlayHead (nullptr);
    }
}

// The built bundle as a DAW drives it: automation through the host's parameter
// objects, delivered inside the process call, and the host's own bypass.
TEST (TempsReel, BundleHebergeSansAllocationVerrousDeJuceSeulement)
{
    if (! MIRAVEL_JUCE_CORRIGE)
    {
        GTEST_SKIP() << "SKIPPED: JUCE's VST3 wrapper is built unmended (MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE): it allocates per block";
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blocs = automationNormalisee();

    juce::String erreur;
    auto hote = korvane::hote::charger (juce::File (MIRAVEL_BUNDLE_CONSTRUIT), 48000.0, 4096, erreur);
    ASSERT_NE (hote.instance, nullptr) << erreur;
    auto& instance = *hote.instance;

    // Host parameter index for each of the fourteen, and the bypass.
    const auto ids = korvane::hote::identifiants (instance);
    std::array<juce::AudioProcessorParameter*, korvane::nombreParametres + 1> parametres {};
    for (int i = 0; i < korvane::nombreParametres; ++i)
    {
        const int h = ids.indexOf (korvane::idsParametres[(size_t) i]);
        ASSERT_GE (h, 0) << korvane::idsParametres[(size_t) i];
        parametres[(size_t) i] = instance.getParameters()[h];
    }
    parametres[indiceBypass] = instance.getBypassParameter();
    ASSERT_NE (parametres[indiceBypass], nullptr);

    juce::AudioProcessor::BusesLayout disposition;
    disposition.inputBuses.add (juce::AudioChannelSet::stereo());
    disposition.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (instance.setBusesLayout (disposition));
    TeteTempo tete;
    instance.setPlayHead (&tete);
    instance.setNonRealtime (false);
    instance.prepareToPlay (48000.0, 4096);

    juce::AudioBuffer<float> audio (2, 4096);
    juce::MidiBuffer midi;
    juce::Random aleatoire (5);
    Compteurs sansChangement, avecChangements;
    int blocsSansChangement = 0, changements = 0;
    bool toutFini = true;

    // A few blocks first: the wrapper's first process call sets things up once.
    for (int bloc = 0; bloc < 4; ++bloc)
    {
        juce::AudioBuffer<float> vue (audio.getArrayOfWritePointers(), 2, 0, 512);
        vue.clear();
        instance.processBlock (vue, midi);
    }

    for (int bloc = 0; bloc < nombreBlocs; ++bloc)
    {
        const int n = taillesBlocs[bloc % 6];
        juce::AudioBuffer<float> vue (audio.getArrayOfWritePointers(), 2, 0, n);
        remplir (vue, bloc, aleatoire);
        if (bloc % 40 == 0)
            tete.bpm = bloc % 80 == 0 ? 128.0 : 97.0;

        const auto& changementsDuBloc = blocs[(size_t) bloc];
        auto& compteurs = changementsDuBloc.empty() ? sansChangement : avecChangements;
        blocsSansChangement += changementsDuBloc.empty() ? 1 : 0;
        changements += (int) changementsDuBloc.size();
        {
            Surveillance s (compteurs);
            for (const auto& [i, v] : changementsDuBloc)
                parametres[(size_t) i]->setValue (v);
            instance.processBlock (vue, midi);
        }
        toutFini = toutFini && fini (vue);
    }

    EXPECT_TRUE (toutFini);
    std::printf ("hosted: %d blocks without changes: %ld allocations, %ld locks in the bundle (%ld, %ld in all); "
                 "%d blocks with %d changes: %ld allocations, %ld locks in the bundle (%ld, %ld in all)\n",
                 blocsSansChangement, sansChangement.allocationsBundle, sansChangement.verrousBundle,
                 sansChangement.allocations, sansChangement.verrous, nombreBlocs - blocsSansChangement, changements,
                 avecChangements.allocationsBundle, avecChangements.verrousBundle, avecChangements.allocations,
                 avecChangements.verrous);

    // Nothing allocates on the audio thread, host or bundle. Inside the bundle,
    // JUCE's VST3 wrapper takes the processor's callback lock once per block;
    // each parameter change then goes through setValueNotifyingHost's listener
    // locks and the parameter tree adapter's listener-array lock. Miravel's own
    // callback adds nothing (previous test): these bounds are JUCE's.
    const int blocsAvecChangements = nombreBlocs - blocsSansChangement;
    EXPECT_GT (sansChangement.verrousBundle, 0) << "the counters do not see inside the bundle: the zeros prove nothing";
    EXPECT_EQ (sansChangement.allocations, 0);
    EXPECT_EQ (avecChangements.allocations, 0);
    EXPECT_LE (sansChangement.verrousBundle, blocsSansChangement);
    EXPECT_LE (avecChangements.verrousBundle, blocsAvecChangements + 5 * changements);
    instance.releaseResources();
    instance.setPlayHead (nullptr);
}

// A host loads the bundles with lazy binding unless they ask otherwise: then
// the first call of each library function (the first logarithm when a setting
// moves) would go through the dynamic linker inside the audio callback. Both
// bundles are linked to resolve everything when they load.
namespace
{
// Whether the shared object's dynamic section asks for every symbol at load time.
bool lieAuChargement (const juce::File& so, juce::String& pourquoi)
{
    juce::MemoryBlock contenu;
    if (! so.loadFileAsData (contenu) || contenu.getSize() < sizeof (Elf64_Ehdr))
    {
        pourquoi = "cannot read " + so.getFullPathName();
        return false;
    }
    const auto* octets = static_cast<const char*> (contenu.getData());
    const auto taille = contenu.getSize();
    Elf64_Ehdr entete;
    std::memcpy (&entete, octets, sizeof (entete));
    if (std::memcmp (entete.e_ident, ELFMAG, SELFMAG) != 0 || entete.e_ident[EI_CLASS] != ELFCLASS64)
    {
        pourquoi = "not a 64-bit ELF file";
        return false;
    }
    for (int i = 0; i < entete.e_phnum; ++i)
    {
        const size_t debut = entete.e_phoff + (size_t) i * entete.e_phentsize;
        if (debut + sizeof (Elf64_Phdr) > taille)
            break;
        Elf64_Phdr segment;
        std::memcpy (&segment, octets + debut, sizeof (segment));
        if (segment.p_type != PT_DYNAMIC)
            continue;
        for (size_t k = 0; segment.p_offset + (k + 1) * sizeof (Elf64_Dyn) <= std::min<size_t> (taille, segment.p_offset + segment.p_filesz); ++k)
        {
            Elf64_Dyn entree;
            std::memcpy (&entree, octets + segment.p_offset + k * sizeof (Elf64_Dyn), sizeof (entree));
            if (entree.d_tag == DT_NULL)
                break;
            if ((entree.d_tag == DT_BIND_NOW) || (entree.d_tag == DT_FLAGS && (entree.d_un.d_val & DF_BIND_NOW) != 0)
                || (entree.d_tag == DT_FLAGS_1 && (entree.d_un.d_val & DF_1_NOW) != 0))
                return true;
        }
        pourquoi = "its dynamic section asks for lazy binding";
        return false;
    }
    pourquoi = "no dynamic section";
    return false;
}
} // namespace

TEST (TempsReel, BundlesLiesAuChargement)
{
    for (const auto& so : { juce::File (MIRAVEL_BUNDLE_CONSTRUIT).getChildFile ("Contents/x86_64-linux/Miravel.so"),
                            juce::File (MIRAVEL_LV2_CONSTRUIT).getChildFile ("libMiravel.so") })
    {
        juce::String pourquoi;
        EXPECT_TRUE (lieAuChargement (so, pourquoi)) << so.getFullPathName() << ": " << pourquoi;
    }
}
