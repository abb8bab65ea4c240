// Proves the audio callbacks neither allocate nor lock: this executable wraps
// the C allocator and the pthread lock functions and counts the calls made by
// the thread under watch.
#include "plugin/DelaiProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{
thread_local bool surveiller = false;
long allocations = 0, verrous = 0;

void noterAllocation() { if (surveiller) ++allocations; }
void noterVerrou() { if (surveiller) ++verrous; }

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
    noterVerrou();
    return reelle (m);
}
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static const auto reelle = suivante<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    noterVerrou();
    return reelle (m);
}
int pthread_rwlock_rdlock (pthread_rwlock_t* v)
{
    static const auto reelle = suivante<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    noterVerrou();
    return reelle (v);
}
int pthread_rwlock_wrlock (pthread_rwlock_t* v)
{
    static const auto reelle = suivante<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    noterVerrou();
    return reelle (v);
}
}

namespace
{
struct Surveillance
{
    Surveillance() { allocations = verrous = 0; surveiller = true; }
    ~Surveillance() { surveiller = false; }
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

void regler (DelaiProcessor& p, const char* id, float valeur)
{
    auto* r = p.parametres.getParameter (id);
    r->setValueNotifyingHost (r->convertTo0to1 (valeur));
}
} // namespace

// The counters themselves work: otherwise a zero below would prove nothing.
TEST (TempsReel, LesCompteursVoient)
{
    std::vector<int>* v = nullptr;
    std::mutex verrou;
    {
        Surveillance s;
        v = new std::vector<int> (100);
        std::lock_guard<std::mutex> garde (verrou);
    }
    EXPECT_GE (allocations, 1);
    EXPECT_GE (verrous, 1);
    delete v;
}

TEST (TempsReel, NiAllocationNiVerrouDansLesRappelsAudio)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto jeu : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        DelaiProcessor p;
        juce::AudioProcessor::BusesLayout disposition;
        disposition.inputBuses.add (jeu);
        disposition.outputBuses.add (jeu);
        ASSERT_TRUE (p.setBusesLayout (disposition));

        regler (p, "drive", 60.0f);
        regler (p, "modulation", 30.0f);
        regler (p, "ducking", 60.0f);
        regler (p, "feedback", 80.0f);
        regler (p, "largeur", 70.0f);
        TeteTempo tete;
        p.setPlayHead (&tete);
        p.prepareToPlay (48000.0, 4096);
        p.autoReglage.basculer (p.parametres);   // the Auto button listens too

        // Two buffer channels even for a mono bus, as hosts send.
        juce::AudioBuffer<float> audio (2, 4096);
        juce::MidiBuffer midi;
        juce::Random aleatoire (5);
        const int tailles[] = { 512, 64, 4096, 1, 1500, 333 };

        Surveillance s;
        for (int bloc = 0; bloc < 600; ++bloc)
        {
            const int n = tailles[bloc % 6];
            juce::AudioBuffer<float> vue (audio.getArrayOfWritePointers(), 2, 0, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    vue.setSample (c, i, bloc % 50 < 30 ? 0.5f * (aleatoire.nextFloat() - 0.5f) : 0.0f);

            // Time jumps (cross-fades), glides, smoothing and tempo changes along the way.
            if (bloc % 40 == 0)
                tete.bpm = bloc % 80 == 0 ? 128.0 : 97.0;
            if (bloc % 100 == 50)
                p.valeursBrutes[3]->store (p.valeursBrutes[3]->load() + 1.0f);
            if (bloc % 100 == 70)
                p.valeursBrutes[12]->store (bloc % 200 == 70 ? 80.0f : 20.0f);

            if (bloc % 7 == 3)
                p.processBlockBypassed (vue, midi);
            else
                p.processBlock (vue, midi);
        }
        EXPECT_GT (p.autoReglage.echantillonsCaptures(), 0);
        EXPECT_EQ (allocations, 0) << jeu.getDescription();
        EXPECT_EQ (verrous, 0) << jeu.getDescription();
        p.setPlayHead (nullptr);
    }
}
