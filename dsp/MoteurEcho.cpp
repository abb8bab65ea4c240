#include "dsp/MoteurEcho.h"

#include "dsp/Constantes.h"
#include "dsp/Saturation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{
using korvane::coefTemps;
using korvane::pi;

double borner (double x, double bas, double haut, double defaut) noexcept
{
    return std::isfinite (x) ? std::clamp (x, bas, haut) : defaut;
}

inline double vider (double x, double seuil) noexcept { return std::abs (x) < seuil ? 0.0 : x; }

// The filters of FiltreSvf.h on both lines at once, the same arithmetic lane by
// lane, except that the states below 1e−30 go to zero once per run (sansMinuscules)
// rather than every sample: a state that small takes hundreds of samples at
// the least to decay into subnormals, and it weighs nothing at the output.
inline korvane::Paire sansMinuscules (korvane::Paire x) noexcept
{
    return (x < 1e-30 && x > -1e-30) ? korvane::Paire {} : x;
}

inline void sansMinuscules (EtatsSvfPaire& f) noexcept
{
    f.ic1 = sansMinuscules (f.ic1);
    f.ic2 = sansMinuscules (f.ic2);
}

inline void pasPaire (EtatsSvfPaire& f, const CoefficientsSvf& c, korvane::Paire x, korvane::Paire& bande, korvane::Paire& bas) noexcept
{
    const korvane::Paire ecart = x - f.ic2;
    bande = c.a1 * f.ic1 + c.a2 * ecart;
    bas = f.ic2 + c.a2 * f.ic1 + c.a3 * ecart;
    f.ic1 = 2.0 * bande - f.ic1;
    f.ic2 = 2.0 * bas - f.ic2;
}

inline korvane::Paire passeHautPaire (EtatsSvfPaire& f, const CoefficientsSvf& c, korvane::Paire x) noexcept
{
    korvane::Paire bande, bas;
    pasPaire (f, c, x, bande, bas);
    return x - c.k * bande - bas;
}

inline korvane::Paire passeBasPaire (EtatsSvfPaire& f, const CoefficientsSvf& c, korvane::Paire x) noexcept
{
    if (c.ouvert)
    {
        // As passeBas: the state of a filter that follows its input.
        f.ic1 = korvane::Paire {};
        f.ic2 = x;
        return x;
    }
    korvane::Paire bande, bas;
    pasPaire (f, c, x, bande, bas);
    return bas;
}

// The drive's gain into the curve, 12 dB at full drive: 10^(12·drive/20), as a
// power of two from a series the compiler vectorises (smoothing runs it every sample).
inline double gainDePousse (double drive) noexcept { return korvane::exp2Serie (drive * (0.6 * 3.321928094887362)); }

// Zeros n floats without pulling them through the caches: clearing megabytes of
// line would otherwise evict the loop's own code and tables, and the first block
// of sound after a pause would pay for fetching them all again.
void effacer (float* x, int n) noexcept
{
#if defined(__SSE2__)
    int i = 0;
    for (; i < n && (reinterpret_cast<uintptr_t> (x + i) & 15) != 0; ++i)
        x[i] = 0.0f;
    const __m128 zero = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
        _mm_stream_ps (x + i, zero);
    for (; i < n; ++i)
        x[i] = 0.0f;
#else
    std::memset (x, 0, sizeof (float) * (size_t) std::max (n, 0));
#endif
}

// The streaming stores above are ordered before whatever follows, on any thread.
void finEffacement() noexcept
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}
} // namespace

MoteurEcho::MoteurEcho()
    : surechantillonneurs (std::make_unique<SurechantillonneurStereo>()),
      table (std::make_unique<tableSinc>())
{
}

void MoteurEcho::preparer (double f)
{
    frequence = (f > 0.0 && std::isfinite (f)) ? f : 48000.0;

    surechantillonneurs->preparer (demiBandes);

    const double minimum = 6.0 * frequence + 0.01 * frequence + 64.0 + latenceSaturation;
    int longueur = 1;
    while ((double) longueur < minimum)
        longueur *= 2;
    for (auto& ligne : lignes)
        ligne.assign ((size_t) longueur, 0.0f);
    masque = longueur - 1;

    remplirTableSinc (*table);
    gainLectureMax = 1.0;
    for (const auto& rang : *table)
    {
        double s = 0.0;
        for (double w : rang)
            s += std::abs (w);
        gainLectureMax = std::max (gainLectureMax, s);
    }

    modulation.preparer (frequence);
    ducking.preparer (frequence);

    dureeFondu = std::max (1, (int) std::lround (0.05 * frequence));
    pasFondu[0] = std::cos (pi / dureeFondu);
    pasFondu[1] = std::sin (pi / dureeFondu);

    tempsLissage = std::max (tempsLissage, 0.0);
    const double coefLissage = tempsLissage > 0.0 ? coefTemps (tempsLissage, frequence) : 1.0;
    const double coefLissageModulation = tempsLissage > 0.0 ? coefTemps (2.5 * tempsLissage, frequence) : 1.0;
    // The mode weights move about 2.5 times faster than the other values.
    const double coefLissagePoids = 1.0 - std::pow (1.0 - coefLissage, 2.5);
    for (double& k : coefsLissage)
        k = coefLissage;
    coefsLissage[8] = coefLissageModulation;
    coefsLissage[9] = coefsLissage[10] = coefsLissage[11] = coefLissagePoids;

    coefficientsAJour = false;   // they depend on the rate
    pret = true;
    reinitialiser();
}

void MoteurEcho::reinitialiser() noexcept
{
    for (auto& ligne : lignes)
        std::fill (ligne.begin(), ligne.end(), 0.0f);
    surechantillonneurs->reinitialiser();
    etatCoupeHaut = {};
    etatCoupeBas = {};

    positionEcriture = 0;
    fondu = false;
    modulation.reinitialiser();
    ducking.reinitialiser();
    reductionDuckingPubliee.store (0.0f, std::memory_order_relaxed);

    lissageEnCours = false;
    alignerAuProchainBloc = true;
    compteCalme = 0;
    seuilCompte = 0.0;
    auRepos = false;
    distanceValide = masque + 1;
    videsDernierBloc = 0;
}

void MoteurEcho::fixerCibles (const Reglages& r) noexcept
{
    cible.feedback = borner (r.feedback, 0.0, 110.0, 35.0) / 100.0;
    cible.log2CoupeHaut = std::log2 (borner (r.coupeHaut, 1000.0, 20000.0, 8000.0));
    cible.log2CoupeBas = std::log2 (borner (r.coupeBas, 20.0, 2000.0, 150.0));
    cible.drive = borner (r.drive, 0.0, 100.0, 0.0) / 100.0;
    cible.ducking = borner (r.ducking, 0.0, 100.0, 0.0) / 100.0;
    cible.largeur = borner (r.largeur, 0.0, 100.0, 100.0) / 100.0;
    cible.mix = borner (r.mix, 0.0, 100.0, 25.0) / 100.0;
    cible.modulation = borner (r.modulation, 0.0, 100.0, 10.0) / 100.0;
    const double s = borner (r.sortie, -12.0, 12.0, 0.0);
    cible.gainSortie = s == 0.0 ? 1.0 : std::pow (10.0, s / 20.0);
    const int mode = std::clamp (r.mode, 0, 2);
    cible.poidsMono = mode == 0 ? 1.0 : 0.0;
    cible.poidsStereo = mode == 1 ? 1.0 : 0.0;
    cible.poidsPingPong = mode == 2 ? 1.0 : 0.0;

    if (alignerAuProchainBloc)
        actuel = cible;
    lissageEnCours = ! (actuel == cible);
}

// The filter designs and drive gains of n samples' values, all at once; the
// engine's own coefficients end as those of the last one. Only what depends on
// a value that moved is designed again.
MoteurEcho::DesignsDuRun MoteurEcho::concevoirSuite (const double* log2Haut, const double* log2Bas, const double* drives, int n,
                                                     double* gains) noexcept
{
    const auto bouge = [n] (const double* v, double calcule)
    {
        for (int j = 0; j < n; ++j)
            if (v[j] != calcule)
                return true;
        return false;
    };
    // A design is redone only if its input moved within the run; the engine keeps the last one.
    const auto suivre = [&] (const double* v, double& calcule, auto* sortie, auto& courant, auto concevoir)
    {
        if (coefficientsAJour && ! bouge (v, calcule))
            return false;
        concevoir (v, sortie);
        courant = sortie[n - 1];
        calcule = v[n - 1];
        return true;
    };
    DesignsDuRun d;
    d.haut = suivre (log2Haut, log2CoupeHautCalcule, coefsSuiteHaut, coefsCoupeHaut,
                     [&] (const double* v, CoefficientsSvf* c) { coefficientsCoupeHautSuite (v, n, frequence, c); });
    d.bas = suivre (log2Bas, log2CoupeBasCalcule, coefsSuiteBas, coefsCoupeBas,
                    [&] (const double* v, CoefficientsSvf* c) { coefficientsCoupeBasSuite (v, n, frequence, c); });
    if (! suivre (drives, driveCalcule, gains, gainDrive, [&] (const double* v, double* g)
                  {
                      for (int j = 0; j < n; ++j)
                          g[j] = gainDePousse (v[j]);
                  }))
        std::fill (gains, gains + n, gainDrive);
    coefficientsAJour = true;
    return d;
}

// The smoothed values of the next n samples, all at once: the twelve values as
// three vectors, each towards its target at its own rate, kept in registers
// across the run. Inlined into the loop, so that each build runs it in its own vectors.
__attribute__ ((always_inline)) inline void MoteurEcho::lisserSuite (ValeursMoteur* sortie, int n) noexcept
{
    typedef double v4d __attribute__ ((vector_size (32)));
    typedef long long v4l __attribute__ ((vector_size (32)));
    static_assert (ValeursMoteur::nombre == 12);
    v4d a[3], c[3], k[3];
    std::memcpy (a, &actuel, sizeof (a));
    std::memcpy (c, &cible, sizeof (c));
    std::memcpy (k, coefsLissage, sizeof (k));
    bool encore = lissageEnCours;
    for (int j = 0; j < n; ++j)
    {
        if (encore)
        {
            v4l loin {};
            for (int q = 0; q < 3; ++q)
            {
                const v4d v = a[q] + (c[q] - a[q]) * k[q];
                const v4d ecart = c[q] - v;
                const v4l proche = (ecart < 0.000001) & (ecart > -0.000001);
                a[q] = proche ? c[q] : v;
                loin |= ~proche;
            }
            const v4l l = loin | v4l { loin[2], loin[3], 0, 0 };
            encore = (l[0] | l[1]) != 0;
        }
        std::memcpy (&sortie[j], a, sizeof (a));
    }
    std::memcpy (&actuel, a, sizeof (a));
    lissageEnCours = encore;
}

void MoteurEcho::traiter (float* const canaux[2], int nbCanaux, int n, const Reglages& reglages,
                          SortiesMesure* sorties) noexcept
{
    if (! pret || n <= 0 || canaux == nullptr || canaux[0] == nullptr)
        return;

    fixerCibles (reglages);

    const int limite = masque - (int) (0.006 * frequence) - 32;
    const long d = std::lround (reglages.tempsRetard() * frequence) - latenceSaturation;
    retardCible = d > limite ? limite : (d < 9 ? 9 : (int) d);

    if (alignerAuProchainBloc)
    {
        fondu = false;
        retardActuel = retardCible;
        double gain;
        concevoirSuite (&actuel.log2CoupeHaut, &actuel.log2CoupeBas, &actuel.drive, 1, &gain);
        alignerAuProchainBloc = false;
    }

    retardCibleMsPublie.store ((retardCible + latenceSaturation) * 1000.0 / frequence, std::memory_order_relaxed);

    float* g = canaux[0];
    float* dr = nbCanaux >= 2 ? canaux[1] : nullptr;
    const bool stereo = dr != nullptr;

    // The quiet count holds only for the threshold it was taken with.
    const double seuil = seuilCalme (stereo);
    if (seuil < seuilCompte)
        compteCalme = 0;
    seuilCompte = seuil;

    if (stereo)
    {
        if (peutSeReposer (g, dr, n, true))
            boucleSilence<true> (g, dr, n, sorties);
        else
            boucle<true> (g, dr, n, sorties);
    }
    else
    {
        if (peutSeReposer (g, g, n, false))
            boucleSilence<false> (g, g, n, sorties);
        else
            boucle<false> (g, g, n, sorties);
    }

    reductionDuckingPubliee.store ((float) ducking.reductionDb(), std::memory_order_relaxed);
}

// Largest magnitude the loop may hold for its echoes to stay below −120 dBFS at
// the output, whatever the mix (a bypassed instance keeps its echoes for when it
// returns): a read gains at most gainLectureMax, the mono output of Ping-Pong
// doubles a line, the output gain scales it, and a factor 2 keeps a margin for
// the filters' overshoot in the repetitions that would have followed. With a
// loop gain of 1 or more the echoes hold, so only exact zeros count as quiet.
double MoteurEcho::seuilCalme (bool stereo) const noexcept
{
    if (std::max (actuel.feedback, cible.feedback) >= 1.0)
        return 0.0;
    const double gain = std::max ({ 1.0, actuel.gainSortie, cible.gainSortie });
    return 1e-6 / (2.0 * gainLectureMax * (stereo ? 1.0 : 2.0) * gain);
}

// Idle: the input is silent and everything the loop can still play back is so
// small that the output would not carry it above −120 dBFS. Then the loop is
// cleared to exact zeros, so that the engine resumes exactly as a fresh one.
bool MoteurEcho::peutSeReposer (const float* g, const float* d, int n, bool stereo) noexcept
{
    if (! raccourciSilence || lissageEnCours || fondu || retardActuel != retardCible)
        return false;

    // Any non-zero sample (of either sign) leaves bits other than the sign bit.
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t a, b;
        std::memcpy (&a, g + i, sizeof (a));
        std::memcpy (&b, d + i, sizeof (b));
        bits |= (a | b) << 1;
    }
    if (bits != 0)
        return false;

    if (auRepos)
        return true;

    // Modulation moves reads by at most 2 ms; the sinc kernel reaches 8 samples
    // further; the oversampler's memory is checked directly below.
    const double portee = retardActuel + 0.002 * frequence + 16.0 + 128.0;
    if ((double) compteCalme < portee)
        return false;

    const double seuil = seuilCalme (stereo);
    for (int c = 0; c < 2; ++c)
        for (double v : { etatCoupeBas.ic1[c], etatCoupeBas.ic2[c], etatCoupeHaut.ic1[c], etatCoupeHaut.ic2[c] })
            if (std::abs (v) > seuil)
                return false;
    if (surechantillonneurs->plusGrandeValeur() > seuil)
        return false;

    viderBoucle();
    auRepos = true;
    return true;
}

// Everything the echoes live in becomes exact zeros; the modulators, the ducking
// detector and the smoothed values carry on untouched. The lines (megabytes) are
// not cleared here: they become zeros by the mark (see distanceValide), and the
// slices behind it are cleared a bounded amount per call.
void MoteurEcho::viderBoucle() noexcept
{
    distanceValide = 0;
    surechantillonneurs->reinitialiser();
    etatCoupeHaut = {};
    etatCoupeBas = {};
}

// Clears up to facteurNettoyage·n more slots of each line just beyond the mark.
void MoteurEcho::nettoyerLignes (int n) noexcept
{
    const int longueur = masque + 1;
    const int k = std::min (facteurNettoyage * n, longueur - distanceValide);
    if (k <= 0)
        return;
    // Slots distanceValide + 1 … distanceValide + k behind the head, oldest first.
    const int debut = (positionEcriture - distanceValide - k) & masque;
    const int premier = std::min (k, longueur - debut);
    for (auto& ligne : lignes)
    {
        effacer (ligne.data() + debut, premier);
        effacer (ligne.data(), k - premier);
    }
    finEffacement();
    distanceValide += k;
    videsDernierBloc += k;
}

// Idle: the n slots the head is about to pass become zeros as a running loop would write them.
void MoteurEcho::viderDevant (int n) noexcept
{
    const int longueur = masque + 1;
    if (distanceValide >= longueur)
        return;
    const int premier = std::min (n, longueur - positionEcriture);
    for (auto& ligne : lignes)
    {
        std::memset (ligne.data() + positionEcriture, 0, sizeof (float) * (size_t) premier);
        std::memset (ligne.data(), 0, sizeof (float) * (size_t) (n - premier));
    }
    videsDernierBloc += n;
}

// The shortest and longest delays the block's reads start from: the current
// and target delays (a glide moves between them) and a cross-fade's new one.
MoteurEcho::Retards MoteurEcho::retardsDuBloc() const noexcept
{
    Retards r { std::min (retardActuel, (double) retardCible), std::max (retardActuel, (double) retardCible) };
    if (fondu)
    {
        r.plusCourt = std::min (r.plusCourt, retardFondu);
        r.plusLong = std::max (r.plusLong, retardFondu);
    }
    return r;
}

// How far behind its write slot any tap of this block may read: the longest
// delay plus the widest wow and flutter (2 ms) and the sinc kernel's reach, with a margin.
double MoteurEcho::porteeLecturesBloc() const noexcept
{
    return retardsDuBloc().plusLong + 0.002 * frequence + 8.0 + 4.0;
}

template <bool Stereo>
void MoteurEcho::boucleSilence (float* g, float* d, int n, SortiesMesure* sorties) noexcept
{
    // The input is silent and the loop holds exact zeros: the output is silence
    // (the dry path of a zero is zero, the echoes are zeros).
    std::memset (g, 0, sizeof (float) * (size_t) n);
    if (Stereo)
        std::memset (d, 0, sizeof (float) * (size_t) n);

    modulation.avancerBloc (n);

    // The ducking detector runs on exactly as in the full loop (it falls back to
    // rest within a few seconds of silence).
    float* mesureDucking = sorties != nullptr ? sorties->reductionDucking : nullptr;
    if (ducking.actif (actuel.ducking) || ! ducking.auRepos())
    {
        for (int i = 0; i < n; ++i)
        {
            ducking.traiterSilence (actuel.ducking);
            if (mesureDucking != nullptr)
                mesureDucking[i] = (float) ducking.reductionDb();
        }
    }
    else if (mesureDucking != nullptr)
        std::memset (mesureDucking, 0, sizeof (float) * (size_t) n);

    if (sorties != nullptr && sorties->niveauEchos != nullptr)
        std::memset (sorties->niveauEchos, 0, sizeof (float) * (size_t) n);

    // The lines hold zeros (in memory or by the mark): only the write position moves on.
    videsDernierBloc = 0;
    if (distanceValide <= masque)
    {
        viderDevant (std::min (n, masque + 1));
        distanceValide = std::min (distanceValide + n, masque + 1);
    }
    positionEcriture = (positionEcriture + n) & masque;
    nettoyerLignes (n);
    compteRaccourcis += n;
}


template <bool Stereo>
void MoteurEcho::boucle (float* g, float* d, int n, SortiesMesure* sorties) noexcept
{
    // The loop compiled for the best level the processor has; the sinc reads
    // take 512-bit vectors where there are some, 256-bit ones otherwise.
    korvane::selonJeu ([&] (auto largeur) __attribute__ ((always_inline))
                       { boucleCorps<Stereo, decltype (largeur)::value == 8 ? 8 : 4> (g, d, n, sorties); });
}

template <bool Stereo, int Largeur>
__attribute__ ((always_inline)) inline void MoteurEcho::boucleCorps (float* g, float* d, int n, SortiesMesure* sorties) noexcept
{
    auto phaseurs = modulation.debutBloc();
    ducking.debutBloc();
    // The cross-fade's cosine starts each block exact, so turning it never drifts far.
    if (fondu)
    {
        cosFondu = std::cos (pi * compteFondu / dureeFondu);
        sinFondu = std::sin (pi * compteFondu / dureeFondu);
    }
    const float* lg = lignes[0].data();
    const float* ld = lignes[1].data();
    const double positionMax = masque - 32;
    const auto pos = [positionMax] (double x) { return std::clamp (x, 9.0, positionMax); };
    auRepos = false;

    // Taps further back than the mark read as zeros; the mark grows by one per
    // sample written, so sample i may read up to valide0 + i slots back.
    videsDernierBloc = 0;
    nettoyerLignes (n);
    const int valide0 = distanceValide;
    const bool masquer = valide0 <= masque && porteeLecturesBloc() > (double) valide0;
    distanceValide = (int) std::min<int64_t> ((int64_t) valide0 + n, masque + 1);
    const auto lire = [&] (const float* ligne, int p, int i, double retard) __attribute__ ((always_inline))
    {
        return masquer ? korvane::lireLigneMasquee<Largeur> (ligne, masque, p, *table, retard, valide0 + i)
                       : korvane::lireLigneEnLigne<Largeur> (ligne, masque, p, *table, retard);
    };

    // What a sample carries from one step of the loop to the next; its
    // smoothed values stay where smoothing put them (each step gets them as v).
    struct Etape
    {
        double xG, xD, L, R, gDuck, reduction;
        double retardG, retardD, retardFonduG, retardFonduD, poidsFondu;   // poidsFondu < 0: no cross-fade
        double dL, dR, monoEcho, sG, sD;
    };

    // Steps 1 to 5 and where step 6 reads, for sample i: everything that runs
    // from one sample to the next before the reads.
    const auto preparer = [&] (int i, const ValeursMoteur& v, Etape& e) __attribute__ ((always_inline))
    {
        // 1. Smoothing: v holds this sample's values, smoothed for the whole
        // run before this step; the run designs its filters after it.

        // 2. Time change: glide up to 4 ms, cross-fade above.
        if (! fondu)
        {
            const double ecart = retardCible - retardActuel;
            if (ecart != 0.0)
            {
                if (std::abs (ecart) > 0.004 * frequence)
                {
                    retardFondu = retardCible;
                    fondu = true;
                    compteFondu = 0;
                    cosFondu = 1.0;
                    sinFondu = 0.0;
                }
                else if (std::abs (ecart) <= 0.01)
                    retardActuel = retardCible;
                else
                    retardActuel += ecart > 0.0 ? 0.01 : -0.01;
            }
        }

        // 3. Input: the loop only ever sees finite values.
        const double xG = g[i];
        const double xD = Stereo ? (double) d[i] : xG;
        const double L = std::isfinite (xG) ? xG : 0.0;
        const double R = Stereo ? (std::isfinite (xD) ? xD : 0.0) : L;

        // 4. Ducking.
        const double gDuck = ducking.traiter (std::max (std::abs (L), std::abs (R)), v.ducking);

        // 5. Wow and flutter.
        modulation.avancer (phaseurs);
        double mG = 0.0, mD = 0.0;
        if (v.modulation > 0.0)
            modulation.decalages (phaseurs, v.modulation, retardActuel + latenceSaturation, mG, mD);

        // 6. Where to read, cross-fading to the new delay when one is running.
        const double pM = v.poidsMono;
        const double mD2 = mD + (mG - mD) * pM;
        e.retardG = pos (retardActuel + mG);
        e.retardD = pos (retardActuel + mD2);
        e.poidsFondu = -1.0;
        if (fondu)
        {
            // 0.5 − 0.5·cos (π·compteFondu ÷ dureeFondu), the cosine turned one step per sample.
            e.poidsFondu = 0.5 - 0.5 * cosFondu;
            const double c = cosFondu * pasFondu[0] - sinFondu * pasFondu[1];
            sinFondu = sinFondu * pasFondu[0] + cosFondu * pasFondu[1];
            cosFondu = c;
            e.retardFonduG = pos (retardFondu + mG);
            e.retardFonduD = pos (retardFondu + mD2);
            if (++compteFondu >= dureeFondu)
            {
                retardActuel = retardFondu;
                fondu = false;
            }
        }

        e.xG = xG;
        e.xD = xD;
        e.L = L;
        e.R = R;
        e.gDuck = gDuck;
        e.reduction = ducking.reductionDb();
    };

    // 6. The reads of sample i, whose write slot is p: they depend on no other sample's.
    const auto lireEtape = [&] (int i, int p, Etape& e) __attribute__ ((always_inline))
    {
        double dL = lire (lg, p, i, e.retardG);
        double dR = lire (ld, p, i, e.retardD);
        if (e.poidsFondu >= 0.0)
        {
            const double nL = lire (lg, p, i, e.retardFonduG);
            const double nR = lire (ld, p, i, e.retardFonduD);
            dL += (nL - dL) * e.poidsFondu;
            dR += (nR - dR) * e.poidsFondu;
        }
        e.dL = dL;
        e.dR = dR;
    };

    // Steps 7 and 8 up to the chain's input.
    const auto filtrer = [&] (Etape& e, const ValeursMoteur& v, const CoefficientsSvf& cH, const CoefficientsSvf& cB) __attribute__ ((always_inline))
    {
        // 7. Feedback routing.
        const double L = e.L, R = e.R, dL = e.dL, dR = e.dR;
        const double fb = v.feedback, pM = v.poidsMono, pS = v.poidsStereo, pP = v.poidsPingPong;
        const double monoIn = (L + R) * 0.5;
        const double monoEcho = (dL + dR) * 0.5;
        const double commun = pM * (fb * monoEcho + monoIn);
        const double entreeG = pP * (fb * dR + monoIn) + pS * (fb * dL + L) + commun;
        const double entreeD = pS * (fb * dR + R) + pP * fb * dL + commun;

        // 8. Per line: low cut, high cut (the oversampled saturation follows), both lines in vector lanes.
        const korvane::Paire s = passeBasPaire (etatCoupeHaut, cH, passeHautPaire (etatCoupeBas, cB, korvane::Paire { entreeG, entreeD }));
        e.sG = s[0];
        e.sD = s[1];
        e.monoEcho = monoEcho;
    };

    // The rest of step 8 and steps 9 to 12, once the chain has run.
    const auto apres = [&] (int i, const Etape& e, const ValeursMoteur& v, double sG, double sD) __attribute__ ((always_inline))
    {
        const double xG = e.xG, xD = e.xD, dL = e.dL, dR = e.dR, monoEcho = e.monoEcho, gDuck = e.gDuck;
        const double pM = v.poidsMono, pP = v.poidsPingPong;
        sG = vider (sG, 1e-20);
        sD = vider (sD, 1e-20);

        // 9. Write the repetition; count how long the lines have stayed quiet.
        lignes[0][(size_t) positionEcriture] = (float) sG;
        lignes[1][(size_t) positionEcriture] = (float) sD;
        positionEcriture = (positionEcriture + 1) & masque;
        if (std::max (std::abs (sG), std::abs (sD)) <= seuilCompte)
            ++compteCalme;
        else
            compteCalme = 0;

        // 10. Echo output.
        const double wL = dL + (monoEcho - dL) * pM;
        const double wR = dR + (monoEcho - dR) * pM;

        // 11. Mix law and output gain.
        const double gDry = std::min (2.0 * (1.0 - v.mix), 1.0);
        const double gWet = std::min (2.0 * v.mix, 1.0);
        double niveau;

        if constexpr (Stereo)
        {
            const double mid = (wL + wR) * 0.5;
            const double side = (wL - wR) * 0.5 * v.largeur;
            const double oL = limiterDoux ((mid + side) * gDuck);
            const double oR = limiterDoux ((mid - side) * gDuck);
            double yL = gDry * xG, yR = gDry * xD;
            if (gWet > 0.0)
            {
                yL += gWet * oL;
                yR += gWet * oR;
            }
            if (v.gainSortie != 1.0)
            {
                yL *= v.gainSortie;
                yR *= v.gainSortie;
            }
            g[i] = (float) yL;
            d[i] = (float) yR;
            niveau = std::max (std::abs (oL), std::abs (oR));
        }
        else
        {
            // In Ping-Pong each echo sits on one line only: 1 + pP keeps every bounce at full level.
            const double o = limiterDoux ((wL + wR) * 0.5 * (1.0 + pP) * gDuck);
            double y = gDry * xG;
            if (gWet > 0.0)
                y += gWet * o;
            if (v.gainSortie != 1.0)
                y *= v.gainSortie;
            g[i] = (float) y;
            niveau = std::abs (o);
        }

        // 12. Measurements.
        if (sorties != nullptr)
        {
            if (sorties->niveauEchos != nullptr)
                sorties->niveauEchos[i] = (float) niveau;
            if (sorties->reductionDucking != nullptr)
                sorties->reductionDucking[i] = (float) e.reduction;
        }
    };

    // The loop only closes through the lines: while every read of a run lies
    // further back than the run is long, nothing the run writes is read back
    // within it, so the steps before the chain run for the whole run, then the
    // chain runs across it, then the steps after it. Shorter delays go sample by sample.
    constexpr int runMax = SurechantillonneurStereo::runMax;
    int i = 0;
    while (i < n)
    {
        // Shorter delays go sample by sample: runs of one, through the same
        // steps, so that the loop holds one copy of them (the chain keeps its
        // per-sample form for those).
        int longueur = longueurSuite (n - i);
        const bool unParUn = longueur < longueurSuiteMin;
        if (unParUn)
            longueur = 1;

        // Each step across the whole run: the reads then overlap freely.
        Etape etapes[runMax];
        korvane::Paire suite[runMax];
        double drives[runMax], gains[runMax];
        const bool lissageDuRun = lissageEnCours;
        if (lissageDuRun)
            lisserSuite (lissesDuRun, longueur);
        // Each sample's values: its own while smoothing, else the steady ones
        // for all (one body of code for both, so the block where smoothing
        // starts does not run cold code).
        const ValeursMoteur* const valeurs = lissageDuRun ? lissesDuRun : &actuel;
        const int pasValeurs = lissageDuRun ? 1 : 0;
        const int p0 = positionEcriture;
        for (int j = 0; j < longueur; ++j)
            preparer (i + j, valeurs[j * pasValeurs], etapes[j]);
        for (int j = 0; j < longueur; ++j)
            lireEtape (i + j, (p0 + j) & masque, etapes[j]);
        // Each filter's designs: one for the whole run (step 0), or each sample's own while smoothing moves its cut-off.
        const CoefficientsSvf* cH = &coefsCoupeHaut;
        const CoefficientsSvf* cB = &coefsCoupeBas;
        int pasHaut = 0, pasBas = 0;
        for (int j = 0; j < longueur; ++j)
            drives[j] = valeurs[j * pasValeurs].drive;
        if (lissageDuRun)
        {
            double log2Haut[runMax], log2Bas[runMax];
            for (int j = 0; j < longueur; ++j)
            {
                log2Haut[j] = lissesDuRun[j].log2CoupeHaut;
                log2Bas[j] = lissesDuRun[j].log2CoupeBas;
            }
            const DesignsDuRun designs = concevoirSuite (log2Haut, log2Bas, drives, longueur, gains);
            if (designs.haut)
            {
                cH = coefsSuiteHaut;
                pasHaut = 1;
            }
            if (designs.bas)
            {
                cB = coefsSuiteBas;
                pasBas = 1;
            }
        }
        else
            for (int j = 0; j < longueur; ++j)
                gains[j] = gainDrive;
        for (int j = 0; j < longueur; ++j)
        {
            filtrer (etapes[j], valeurs[j * pasValeurs], cH[j * pasHaut], cB[j * pasBas]);
            suite[j] = korvane::Paire { etapes[j].sG, etapes[j].sD };
        }
        sansMinuscules (etatCoupeBas);
        sansMinuscules (etatCoupeHaut);
        if (unParUn)
        {
            double sG = suite[0][0], sD = suite[0][1];
            surechantillonneurs->traiter (sG, sD, drives[0], gains[0]);
            suite[0] = korvane::Paire { sG, sD };
        }
        else
            surechantillonneurs->traiterRun (suite, longueur, drives, gains);
        for (int j = 0; j < longueur; ++j)
            apres (i + j, etapes[j], valeurs[j * pasValeurs], suite[j][0], suite[j][1]);
        i += longueur;
        if (! unParUn)
            compteSuites += longueur;
    }
}

// How many of the next `reste` samples can form one run: no read of the run
// may reach a slot the run itself writes. The shortest read of the run lies
// at the smallest of the current, target and cross-fade delays (a glide moves
// between the first two), less the widest wow and flutter the run can reach
// and a sample of margin; the sinc kernel's newest tap is 7 slots nearer.
int MoteurEcho::longueurSuite (int reste) const noexcept
{
    const Retards retards = retardsDuBloc();
    // Twice the depth decalages() allows: its three terms weigh 1.4 + 0.5 + 0.1.
    const double profondeur = std::min (std::max (actuel.modulation, cible.modulation) * frequence / 1000.0,
                                        (retards.plusLong + latenceSaturation) * 0.125);
    const double r = std::max (retards.plusCourt - 2.0 * profondeur - 1.0, 9.0);
    const int k = (int) r - 8;
    return std::min ({ k, reste, SurechantillonneurStereo::runMax });
}
