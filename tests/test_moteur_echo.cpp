#include "dsp/MoteurEcho.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

struct Stereo
{
    std::vector<float> g, d;
    explicit Stereo (int n) : g ((size_t) n, 0.0f), d ((size_t) n, 0.0f) {}
    int taille() const { return (int) g.size(); }
};

// Settings that leave an echo as plain as possible: one repetition, filters wide open.
Reglages echoNet()
{
    Reglages r;
    r.feedback = 0.0f;
    r.coupeBas = 20.0f;
    r.coupeHaut = 20000.0f;
    r.drive = 0.0f;
    r.modulation = 0.0f;
    r.ducking = 0.0f;
    r.mix = 50.0f;
    r.mode = 1;
    r.largeur = 100.0f;
    return r;
}

std::unique_ptr<MoteurEcho> moteurPret (double f)
{
    auto m = std::make_unique<MoteurEcho>();
    m->preparer (f);
    return m;
}

// Runs the engine over the signal in blocks, with measurements when asked.
void traiter (MoteurEcho& m, Stereo& s, const Reglages& r, int bloc = 512, std::vector<float>* echos = nullptr,
              std::vector<float>* ducking = nullptr, int debut = 0, int fin = -1)
{
    if (fin < 0)
        fin = s.taille();
    for (int i = debut; i < fin; i += bloc)
    {
        const int n = std::min (bloc, fin - i);
        float* const canaux[2] = { s.g.data() + i, s.d.data() + i };
        SortiesMesure sorties { echos != nullptr ? echos->data() + i : nullptr, ducking != nullptr ? ducking->data() + i : nullptr };
        m.traiter (canaux, 2, n, r, &sorties);
    }
}

int indiceDuMax (const std::vector<float>& v, int debut, int fin)
{
    int meilleur = debut;
    for (int i = debut; i < fin; ++i)
        if (std::abs (v[(size_t) i]) > std::abs (v[(size_t) meilleur]))
            meilleur = i;
    return meilleur;
}

double energie (const std::vector<float>& v, int debut, int fin)
{
    double e = 0.0;
    for (int i = std::max (0, debut); i < std::min ((int) v.size(), fin); ++i)
        e += (double) v[(size_t) i] * v[(size_t) i];
    return e;
}

double plusGrandSaut (const std::vector<float>& v, int debut, int fin)
{
    double s = 0.0;
    for (int i = debut + 1; i < fin; ++i)
        s = std::max (s, (double) std::abs (v[(size_t) i] - v[(size_t) i - 1]));
    return s;
}
} // namespace

TEST (MoteurEcho, ImpulsionRevientAuTempsExact)
{
    struct Cas { double f; bool sync; int note, rythme; double tempo; float temps; };
    const Cas cas[] = {
        { 44100.0, true, 3, 0, 120.0, 0.0f },     // 0.5 s
        { 48000.0, true, 2, 1, 97.0, 0.0f },      // dotted 1/8 at 97 BPM
        { 96000.0, true, 1, 2, 133.0, 0.0f },     // triplet 1/16 at 133 BPM
        { 44100.0, false, 3, 0, 120.0, 123.4f },
        { 48000.0, false, 3, 0, 120.0, 3.0f },    // the shortest time: 144 samples
        { 96000.0, false, 3, 0, 120.0, 1999.9f },
    };

    for (const auto& c : cas)
    {
        auto m = moteurPret (c.f);
        Reglages r = echoNet();
        r.sync = c.sync;
        r.note = c.note;
        r.rythme = c.rythme;
        r.tempo = c.tempo;
        r.temps = c.temps;
        const long attendu = std::lround (r.tempsRetard() * c.f);

        Stereo s ((int) attendu + 2000);
        s.g[0] = 0.5f;
        traiter (*m, s, r);
        const int pic = indiceDuMax (s.g, 1, s.taille());
        EXPECT_EQ (pic, attendu) << c.f << " Hz, " << r.tempsRetard() << " s";
        EXPECT_NEAR (s.g[(size_t) pic], 0.5f, 0.05f);
        EXPECT_LT (energie (s.d, 0, s.taille()), 1e-6) << "the right side stays silent";
        EXPECT_NEAR (m->retardCibleMs(), attendu * 1000.0 / c.f, 1e-9);
    }
}

TEST (MoteurEcho, PingPongAlterne)
{
    auto m = moteurPret (48000.0);
    Reglages r = echoNet();
    r.mode = 2;
    r.feedback = 60.0f;
    const int t = 24000;
    Stereo s (4 * t + 1000);
    s.g[0] = 0.5f;
    traiter (*m, s, r);

    for (int k = 1; k <= 3; ++k)
    {
        const double eg = energie (s.g, k * t - 200, k * t + 200);
        const double ed = energie (s.d, k * t - 200, k * t + 200);
        if (k % 2 == 1)
            EXPECT_GT (eg, 100.0 * ed) << "echo " << k << " on the left";
        else
            EXPECT_GT (ed, 100.0 * eg) << "echo " << k << " on the right";
        EXPECT_GT (eg + ed, 1e-4) << k;
    }
}

TEST (MoteurEcho, StereoGardeLesCotesMonoCentre)
{
    const int t = 24000;
    for (int mode : { 1, 0 })
    {
        auto m = moteurPret (48000.0);
        Reglages r = echoNet();
        r.mode = mode;
        r.feedback = 50.0f;
        Stereo s (2 * t + 1000);
        s.g[0] = 0.5f;
        traiter (*m, s, r);

        const double eg = energie (s.g, t - 200, 2 * t + 200);
        const double ed = energie (s.d, t - 200, 2 * t + 200);
        if (mode == 1)
            EXPECT_LT (ed, 1e-6 * eg);
        else
            EXPECT_NEAR (ed / eg, 1.0, 1e-6);
    }
}

TEST (MoteurEcho, LargeurNulleDonneLeMono)
{
    auto m = moteurPret (48000.0);
    Reglages r = echoNet();
    r.largeur = 0.0f;
    Stereo s (25000);
    s.g[0] = 0.5f;
    traiter (*m, s, r);
    for (int i = 23900; i < 24100; ++i)
        ASSERT_EQ (s.g[(size_t) i], s.d[(size_t) i]) << i;
    EXPECT_GT (energie (s.g, 23900, 24100), 1e-3);
}

TEST (MoteurEcho, MixZeroSecEtMixCentPourCent)
{
    // Mix 0 %: the output is the input, bit for bit, whatever else is set.
    {
        auto m = moteurPret (48000.0);
        Reglages r;
        r.mix = 0.0f;
        r.feedback = 90.0f;
        r.drive = 70.0f;
        r.ducking = 50.0f;
        Stereo s (60000), entree (60000);
        for (int i = 0; i < s.taille(); ++i)
        {
            entree.g[(size_t) i] = s.g[(size_t) i] = (float) (0.7 * std::sin (i * 0.013));
            entree.d[(size_t) i] = s.d[(size_t) i] = (float) (0.3 * std::sin (i * 0.021));
        }
        traiter (*m, s, r, 333);
        EXPECT_EQ (s.g, entree.g);
        EXPECT_EQ (s.d, entree.d);
    }
    // Mix 100 %: the dry impulse is gone, the echo remains.
    {
        auto m = moteurPret (48000.0);
        Reglages r = echoNet();
        r.mix = 100.0f;
        Stereo s (25000);
        s.g[100] = 0.5f;
        traiter (*m, s, r);
        EXPECT_EQ (s.g[100], 0.0f);
        EXPECT_NEAR (s.g[(size_t) indiceDuMax (s.g, 0, s.taille())], 0.5f, 0.05f);
        EXPECT_EQ (indiceDuMax (s.g, 0, s.taille()), 24100);
    }
}

TEST (MoteurEcho, ContreReactionAuDelaDeCentResteBornee)
{
    auto m = moteurPret (48000.0);
    Reglages r = echoNet();
    r.feedback = 110.0f;
    r.sync = false;
    r.temps = 100.0f;
    r.mix = 100.0f;
    const int n = 48000 * 8;
    Stereo s (n);
    for (int i = 0; i < 480; ++i)
        s.g[(size_t) i] = s.d[(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 440.0 * i / 48000.0));
    std::vector<float> echos ((size_t) n);
    traiter (*m, s, r, 512, &echos);

    float maxi = 0.0f, avantDernier = 0.0f, dernier = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        maxi = std::max (maxi, std::abs (s.g[(size_t) i]));
        if (i >= n - 48000)
            dernier = std::max (dernier, echos[(size_t) i]);
        else if (i >= n - 96000)
            avantDernier = std::max (avantDernier, echos[(size_t) i]);
    }
    // The saturator (ceiling about 0.891) holds the echoes instead of letting them grow.
    EXPECT_LE (maxi, 1.0f);
    EXPECT_GT (dernier, 0.4f);
    EXPECT_LT (dernier, 0.95f);
    EXPECT_NEAR (dernier, avantDernier, 0.05f * avantDernier);
}

TEST (MoteurEcho, ChangementDeTempsSansDiscontinuite)
{
    for (float nouveau : { 301.0f, 400.0f })   // a 1 ms glide, a 100 ms cross-fade
    {
        auto m = moteurPret (48000.0);
        Reglages r = echoNet();
        r.sync = false;
        r.temps = 300.0f;
        r.mix = 100.0f;
        r.feedback = 50.0f;
        const int n = 48000 * 2;
        Stereo s (n);
        const double w = 2.0 * pi * 330.0 / 48000.0;
        for (int i = 0; i < n; ++i)
            s.g[(size_t) i] = s.d[(size_t) i] = (float) (0.4 * std::sin (w * i));

        const int changement = 48000;
        traiter (*m, s, r, 256, nullptr, nullptr, 0, changement);
        Reglages r2 = r;
        r2.temps = nouveau;
        traiter (*m, s, r2, 256, nullptr, nullptr, changement, n);

        // The echoes of a sine are sines of at most the same level: their steps are bounded by A·ω.
        const double avant = plusGrandSaut (s.g, changement - 12000, changement);
        const double apres = plusGrandSaut (s.g, changement, changement + 12000);
        EXPECT_LT (apres, 1.1 * avant) << nouveau << " ms";
        EXPECT_GT (avant, 0.0);
    }
}

TEST (MoteurEcho, DuckingDescendDeVingtQuatreDecibelsPuisRevient)
{
    const int f = 48000;
    auto m = moteurPret (f);
    Reglages r = echoNet();
    r.ducking = 100.0f;
    r.feedback = 80.0f;
    const int joue = 2 * f, n = 5 * f;
    Stereo s (n);
    for (int i = 0; i < joue; ++i)
        s.g[(size_t) i] = s.d[(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 200.0 * i / f));
    std::vector<float> ducking ((size_t) n);
    traiter (*m, s, r, 512, nullptr, &ducking);

    EXPECT_NEAR (ducking[(size_t) joue - 1], 24.0f, 0.05f);
    EXPECT_NEAR (m->reductionDucking(), 0.0f, 1e-3f);
    // The detector holds the level a while (50 ms fall down to −36 dBFS), then
    // the reduction returns with its 100 ms constant.
    EXPECT_GT (ducking[(size_t) (joue + 0.12 * f)], 23.0f);
    EXPECT_LT (ducking[(size_t) (joue + 1.0 * f)], 0.5f);
    EXPECT_LT (ducking[(size_t) (joue + 2.0 * f)], 1e-3f);
    for (int i = joue; i < n - 1; ++i)
        ASSERT_LE (ducking[(size_t) i + 1], ducking[(size_t) i] + 1e-6f) << i;
}

TEST (MoteurEcho, DuckingBaisseLesEchosDeVingtQuatreDecibels)
{
    const int f = 48000, n = 3 * f;
    float niveaux[2] {};
    for (int k = 0; k < 2; ++k)
    {
        auto m = moteurPret (f);
        Reglages r = echoNet();
        r.feedback = 50.0f;
        r.ducking = k == 0 ? 0.0f : 100.0f;
        Stereo s (n);
        for (int i = 0; i < n; ++i)
            s.g[(size_t) i] = s.d[(size_t) i] = (float) (0.1 * std::sin (2.0 * pi * 200.0 * i / f));
        std::vector<float> echos ((size_t) n);
        traiter (*m, s, r, 512, &echos);
        niveaux[k] = *std::max_element (echos.end() - f / 2, echos.end());
    }
    EXPECT_NEAR (20.0 * std::log10 (niveaux[1] / niveaux[0]), -24.0, 0.1);
}

TEST (MoteurEcho, NaNNAtteintPasLesLignes)
{
    auto m = moteurPret (48000.0);
    Reglages r = echoNet();
    r.feedback = 70.0f;
    const int t = 24000;
    Stereo s (3 * t);
    s.g[10] = std::numeric_limits<float>::quiet_NaN();
    s.d[11] = std::numeric_limits<float>::infinity();
    s.g[20] = 0.5f;
    traiter (*m, s, r, 64);

    // The dry path carries what came in; everything after it is finite.
    EXPECT_TRUE (std::isnan (s.g[10]));
    EXPECT_TRUE (std::isinf (s.d[11]));
    for (int i = 12; i < s.taille(); ++i)
    {
        ASSERT_TRUE (std::isfinite (s.g[(size_t) i])) << i;
        ASSERT_TRUE (std::isfinite (s.d[(size_t) i])) << i;
    }
    EXPECT_EQ (indiceDuMax (s.g, 21, 2 * t - 100), t + 20);
}

TEST (MoteurEcho, RienAvantPreparer)
{
    MoteurEcho m;
    Stereo s (256);
    for (int i = 0; i < 256; ++i)
        s.g[(size_t) i] = s.d[(size_t) i] = (float) i;
    const Stereo avant = s;
    float* const canaux[2] = { s.g.data(), s.d.data() };
    m.traiter (canaux, 2, 256, Reglages(), nullptr);
    EXPECT_EQ (s.g, avant.g);
    EXPECT_EQ (s.d, avant.d);
}

TEST (MoteurEcho, SixSecondesA192Kilohertz)
{
    auto m = moteurPret (192000.0);
    EXPECT_EQ (m->longueurLigne(), 2097152);
    Reglages r = echoNet();
    r.note = 5;
    r.rythme = 1;
    r.tempo = 40.0;   // 9 s, held at 6 s
    const int attendu = 6 * 192000;
    Stereo s (attendu + 1000);
    s.g[0] = 0.5f;
    traiter (*m, s, r, 4096);
    EXPECT_EQ (indiceDuMax (s.g, 1, s.taille()), attendu);
}

TEST (MoteurEcho, LignesSelonLaFrequence)
{
    const struct { double f; int longueur; } cas[] = {
        { 44100.0, 524288 }, { 48000.0, 524288 }, { 88200.0, 1048576 }, { 96000.0, 1048576 },
        { 0.0, 524288 }, { std::numeric_limits<double>::quiet_NaN(), 524288 },
    };
    for (const auto& c : cas)
    {
        MoteurEcho m;
        m.preparer (c.f);
        EXPECT_EQ (m.longueurLigne(), c.longueur) << c.f;
    }
}

TEST (MoteurEcho, VoieMono)
{
    auto m = moteurPret (48000.0);
    Reglages r = echoNet();
    r.mode = 2;
    r.feedback = 50.0f;
    std::vector<float> x (3 * 24000 + 500, 0.0f);
    x[0] = 0.5f;
    std::vector<float> echos (x.size());
    for (size_t i = 0; i < x.size(); i += 500)
    {
        const int n = (int) std::min<size_t> (500, x.size() - i);
        float* const canaux[2] = { x.data() + i, nullptr };
        SortiesMesure sorties { echos.data() + i, nullptr };
        m->traiter (canaux, 1, n, r, &sorties);
    }
    // In Ping-Pong each bounce is on one line only; the mono output keeps them all at full level.
    const float premier = std::abs (x[24000]), second = std::abs (x[48000]);
    EXPECT_EQ (indiceDuMax (x, 1, 30000), 24000);
    EXPECT_NEAR (premier, 0.5f, 0.05f);
    EXPECT_NEAR (second / premier, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ (echos[24000], premier);
}

// The idle shortcut must be inaudible: within −120 dBFS of the full loop, and the
// ducking measurements unchanged.
TEST (MoteurEcho, RaccourciDuSilenceInaudible)
{
    Reglages r;
    r.feedback = 30.0f;
    r.modulation = 40.0f;
    r.ducking = 30.0f;
    r.sync = false;
    r.temps = 50.0f;
    r.mix = 60.0f;
    auto a = moteurPret (48000.0), b = moteurPret (48000.0);
    b->autoriserRaccourciSilence (false);

    // Bursts, each followed by silence long enough for the tail to reach exact zeros;
    // the second burst starts inside a block that began silent.
    const int n = 48000 * 8;
    Stereo sa (n);
    for (int debut : { 0, 4 * 48000 + 300 })
        for (int i = 0; i < 2000; ++i)
            sa.g[(size_t) (debut + i)] = sa.d[(size_t) (debut + i)] = (float) (0.5 * std::sin (i * 0.05));
    Stereo sb = sa;
    std::vector<float> ea ((size_t) n), eb ((size_t) n), da ((size_t) n), db ((size_t) n);
    traiter (*a, sa, r, 512, &ea, &da);
    traiter (*b, sb, r, 512, &eb, &db);
    EXPECT_GT (a->echantillonsRaccourcis(), 48000);
    EXPECT_EQ (b->echantillonsRaccourcis(), 0);
    double ecart = 0.0;
    for (int i = 0; i < n; ++i)
        ecart = std::max ({ ecart, (double) std::abs (sa.g[(size_t) i] - sb.g[(size_t) i]),
                            (double) std::abs (sa.d[(size_t) i] - sb.d[(size_t) i]),
                            (double) std::abs (ea[(size_t) i] - eb[(size_t) i]) });
    EXPECT_LE (ecart, 1e-6);
    EXPECT_EQ (da, db);

    // The echoes of the second burst still come back.
    EXPECT_GT (energie (sa.g, 4 * 48000 + 300 + 2400, 4 * 48000 + 300 + 4400), 1e-3);
}

// High Cut at "Off" is a common setting: the engine must go idle there too.
TEST (MoteurEcho, RaccourciAvecCoupeHautOuverte)
{
    Reglages r;
    r.coupeHaut = 20000.0f;
    auto m = moteurPret (48000.0);
    const int n = 48000 * 12;
    Stereo s (n);
    for (int i = 0; i < 24000; ++i)
        s.g[(size_t) i] = s.d[(size_t) i] = (float) (0.5 * std::sin (i * 0.05));
    traiter (*m, s, r);
    EXPECT_GT (m->echantillonsRaccourcis(), 0);
}

// Leaving idle is exact: with the modulators and the detector out of play, the
// engine answers a new burst bit for bit as a freshly prepared one, whatever the
// moment it comes: the block that went idle, while the stale lines are still
// being cleared, or once they are clean; and a change to a long delay right
// after resuming still reads zeros where the old echoes lie.
TEST (MoteurEcho, RetourDuReposCommeUnMoteurNeuf)
{
    struct Cas
    {
        double frequence;
        int bloc;
        double attente;      // s of silence after going idle
        bool retardLong;     // a 4 s delay from the second block after resuming
        float feedback;      // without feedback, idle comes while the lines still hold loud noise
    };
    for (const Cas& c : { Cas { 48000.0, 512, 0.0, false, 0.0f }, Cas { 48000.0, 512, 0.3, false, 0.0f },
                          Cas { 48000.0, 512, 2.0, false, 35.0f }, Cas { 48000.0, 512, 0.0, true, 35.0f },
                          Cas { 48000.0, 512, 0.15, true, 0.0f }, Cas { 48000.0, 64, 0.05, true, 0.0f },
                          Cas { 96000.0, 64, 0.0, false, 0.0f }, Cas { 96000.0, 128, 0.1, true, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.frequence << " Hz, bloc " << c.bloc << ", attente " << c.attente
                                         << (c.retardLong ? ", retard long" : "") << ", feedback " << c.feedback);
        const double f = c.frequence;
        Reglages r;
        r.feedback = c.feedback;
        r.modulation = 0.0f;
        r.drive = 40.0f;
        auto a = moteurPret (f), neuf = moteurPret (f);

        // Noise for longer than the lines, so that every stale slot holds something.
        const int nBruit = (int) (f * 11.5);
        Stereo avant (nBruit);
        uint32_t graine = 12345;
        for (int i = 0; i < nBruit; ++i)
        {
            graine = graine * 1664525u + 1013904223u;
            avant.g[(size_t) i] = (float) ((double) (graine >> 8) / 8388608.0 - 1.0) * 0.5f;
            avant.d[(size_t) i] = (float) std::sin (i * 0.01) * 0.2f;
        }
        ASSERT_GE (nBruit, a->longueurLigne());
        traiter (*a, avant, r, c.bloc);
        for (int b = 0; b < (int) (f * 12) / c.bloc && ! a->auReposMaintenant(); ++b)
        {
            Stereo silence (c.bloc);
            traiter (*a, silence, r, c.bloc);
        }
        ASSERT_TRUE (a->auReposMaintenant());
        Stereo reste ((int) (c.attente * f));
        traiter (*a, reste, r, c.bloc);
        EXPECT_EQ (a->lignesPropres(), c.attente >= 2.0);

        Stereo sa ((int) f * 2);
        for (int i = 100; i < 3000; ++i)
            sa.g[(size_t) i] = (float) (0.6 * std::sin (i * 0.07)), sa.d[(size_t) i] = (float) (0.3 * std::sin (i * 0.02));
        Stereo sn = sa;
        Reglages apres = r;
        apres.note = 5;
        apres.tempo = 60.0;
        const int changement = c.retardLong ? c.bloc : sa.taille();
        traiter (*a, sa, r, c.bloc, nullptr, nullptr, 0, changement);
        traiter (*neuf, sn, r, c.bloc, nullptr, nullptr, 0, changement);
        traiter (*a, sa, apres, c.bloc, nullptr, nullptr, changement);
        traiter (*neuf, sn, apres, c.bloc, nullptr, nullptr, changement);
        if (c.feedback > 0.0f)
        {
            EXPECT_FALSE (a->auReposMaintenant());
        }
        EXPECT_EQ (sa.g, sn.g);
        EXPECT_EQ (sa.d, sn.d);
        if (! c.retardLong)
        {
            EXPECT_GT (energie (sa.g, (int) (0.5 * f), (int) (0.5 * f) + 6000), 1e-3);
        }
    }
}

// What bounds the work of one call: however the session goes (sound, time and
// mode changes, sound returning as idle begins, while the lines are being
// cleared or after), no call clears more than the slots its write head passes
// plus facteurNettoyage per sample; the lines still end up clean.
TEST (MoteurEcho, NettoyageBorneParBloc)
{
    for (int bloc : { 64, 512 })
    {
        const double f = 96000.0;
        auto m = moteurPret (f);
        Reglages r;
        r.feedback = 20.0f;
        int plusGrand = 0, entreesAuRepos = 0;
        bool propresUneFois = false;
        uint32_t graine = 1;
        const auto bloc1 = [&] (bool son)
        {
            Stereo s (bloc);
            if (son)
                for (int j = 0; j < bloc; ++j)
                {
                    graine = graine * 1664525u + 1013904223u;
                    s.g[(size_t) j] = s.d[(size_t) j] = (float) ((double) (graine >> 8) / 8388608.0 - 1.0) * 0.3f;
                }
            const bool avant = m->auReposMaintenant();
            traiter (*m, s, r, bloc);
            plusGrand = std::max (plusGrand, m->echantillonsVidesDernierBloc());
            entreesAuRepos += m->auReposMaintenant() && ! avant;
            propresUneFois = propresUneFois || (m->auReposMaintenant() && m->lignesPropres());
        };
        // Sound for 0.25 s, silence until idle, then 0 to 1.5 s more before the next sound.
        const double attentes[] = { 0.0, 0.01, 0.1, 0.3, 1.5, 0.05 };
        for (int episode = 0; episode < 6; ++episode)
        {
            r.mode = episode % 3;
            r.sync = episode % 2 == 0;
            r.temps = 200.0f + 100.0f * (float) episode;
            for (int i = 0; i < (int) (0.25 * f); i += bloc)
                bloc1 (true);
            for (int i = 0; i < (int) (12 * f) && ! m->auReposMaintenant(); i += bloc)
                bloc1 (false);
            for (int i = 0; i < (int) (attentes[episode] * f); i += bloc)
                bloc1 (false);
        }
        bloc1 (true);
        EXPECT_LE (plusGrand, (MoteurEcho::facteurNettoyage + 1) * bloc) << bloc;
        EXPECT_GT (plusGrand, 0) << bloc;
        EXPECT_EQ (entreesAuRepos, 6) << bloc;
        EXPECT_TRUE (propresUneFois) << bloc;
    }
}

// The loop runs the chain a run at a time only where every read of the run
// lies further back than the run: at 22.05 kHz a 3 ms echo reads 66 − 78
// samples back, held at the shortest 9, so it goes sample by sample; at 48 kHz
// the same echo reads 66 back, 36 less at the widest wow, which leaves runs of 21.
TEST (MoteurEcho, SuitesSeulementSiLesLecturesSontAssezLoin)
{
    struct Cas
    {
        double frequence;
        float temps, modulation;
        bool enSuites;
    };
    for (const Cas c : { Cas { 48000.0, 0.0f, 10.0f, true }, Cas { 48000.0, 3.0f, 100.0f, true },
                         Cas { 22050.0, 3.0f, 0.0f, false }, Cas { 96000.0, 3.0f, 100.0f, true } })
    {
        auto m = moteurPret (c.frequence);
        Reglages r;
        r.modulation = c.modulation;
        if (c.temps > 0.0f)
        {
            r.sync = false;
            r.temps = c.temps;
        }
        Stereo s (8192);
        for (int i = 0; i < s.taille(); ++i)
            s.g[(size_t) i] = s.d[(size_t) i] = (float) (0.3 * std::sin (i * 0.05));
        traiter (*m, s, r, 512);
        EXPECT_EQ (m->echantillonsEnSuites(), c.enSuites ? s.taille() : 0) << c.frequence << " Hz, " << c.temps << " ms";
    }
}
