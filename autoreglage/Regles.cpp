#include "autoreglage/Regles.h"

#include "dsp/FiltreSvf.h"
#include "dsp/MoteurEcho.h"
#include "dsp/TableParametres.h"
#include "dsp/Texte.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvane::autoreglage
{
namespace
{
struct Ligne
{
    int note, rythme, mode;
    float feedback, largeur, coupeHaut, coupeBas, ducking, modulation, drive;
    double niveauCible;
};

// One row per kind, in the order of TypeSource.
const Ligne tableParType[] = {
    { 2, 1, 2, 25.0f, 80.0f, 5500.0f, 300.0f, 70.0f, 8.0f, 15.0f, -14.0 },   // VoixRapRapide
    { 3, 0, 2, 35.0f, 100.0f, 6000.0f, 250.0f, 45.0f, 10.0f, 10.0f, -12.0 }, // Voix
    { 3, 0, 2, 40.0f, 100.0f, 8000.0f, 200.0f, 25.0f, 12.0f, 10.0f, -10.0 }, // Lead
    { 3, 1, 1, 35.0f, 100.0f, 6000.0f, 250.0f, 15.0f, 15.0f, 5.0f, -14.0 },  // Nappes
    { 2, 0, 2, 20.0f, 100.0f, 7000.0f, 400.0f, 20.0f, 0.0f, 20.0f, -16.0 },  // Batterie
    { 2, 0, 0, 15.0f, 100.0f, 3000.0f, 500.0f, 30.0f, 0.0f, 0.0f, -20.0 },   // Basse
    { 3, 1, 2, 55.0f, 100.0f, 7000.0f, 200.0f, 0.0f, 25.0f, 25.0f, -8.0 },   // Effets
};

// Integers shown to the user: nearest, halves to even; no value makes it undefined.
juce::String entier (double v) { return juce::String ((juce::int64) texte::entier (v, 1000000000000000)); }

juce::String u8 (const char* texte) { return juce::String::fromUTF8 (texte); }
} // namespace

juce::String virguleDecimale (double valeur)
{
    return juce::String (valeur, 1).replaceCharacter ('.', ',');
}

ChoixAuto reglagesDuType (TypeSource type, double tempo)
{
    const auto& l = tableParType[(int) type];
    ChoixAuto c;
    c.typeSource = type;
    auto& r = c.reglagesMoteur;
    r.sync = true;
    r.tempo = tempo > 0.0 ? tempo : 120.0;
    r.note = l.note;
    r.rythme = l.rythme;
    r.mode = l.mode;
    r.feedback = l.feedback;
    r.largeur = l.largeur;
    r.coupeHaut = l.coupeHaut;
    r.coupeBas = l.coupeBas;
    r.ducking = l.ducking;
    r.modulation = l.modulation;
    r.drive = l.drive;
    c.niveauCible = l.niveauCible;
    return c;
}

void ajusterTemps (ChoixAuto& choix)
{
    const bool voix = choix.typeSource == TypeSource::VoixRapRapide || choix.typeSource == TypeSource::Voix;
    const double bas = voix ? 180.0 : 90.0, haut = voix ? 700.0 : 1000.0;
    auto& r = choix.reglagesMoteur;
    const auto ms = [&r] { return r.tempsRetard() * 1000.0; };

    while (ms() > haut && r.note > 0)
        --r.note;
    while (ms() < bas && r.note < 5)
        ++r.note;
}

float mixPourNiveau (double niveauCible, double niveauMesure)
{
    const double mix = std::round (50.0 * std::pow (10.0, (niveauCible - niveauMesure) / 20.0));
    return (float) std::clamp (mix, 5.0, 50.0);
}

double mesurerEchos (const juce::AudioBuffer<float>& capture, double frequence, const Reglages& reglages)
{
    const int n = std::clamp (capture.getNumChannels(), 1, 2);
    const int total = capture.getNumSamples();
    if (total <= 0 || capture.getNumChannels() < 1)
        return 0.0;

    Reglages copie = reglages;
    copie.mix = 100.0f;
    copie.ducking = 0.0f;

    auto moteur = std::make_unique<MoteurEcho>();
    moteur->preparer (frequence);
    const double d = copie.tempsRetard();

    // The echoes only ever carry what passes the loop's low and high cuts: the dry
    // signal is heard through one pass of the same filters, so that a source whose
    // energy lies below the low cut (a kick, a bass) is not compared with sound its
    // echoes can never carry.
    const auto borne = [] (float x, double bas, double haut, double defaut)
    { return std::isfinite (x) ? std::clamp ((double) x, bas, haut) : defaut; };
    const double frequenceFiltres = frequence > 0.0 && std::isfinite (frequence) ? frequence : 48000.0;
    const auto coupeBas = coefficientsSvf (coefCoupeBas (borne (copie.coupeBas, 20.0, 2000.0, 150.0), frequenceFiltres));
    const auto coupeHaut = coefficientsSvf (coefCoupeHaut (borne (copie.coupeHaut, 1000.0, 20000.0, 8000.0), frequenceFiltres));
    FiltreSvf etatBas[2], etatHaut[2];

    // Nobody hears a DC offset; the loop's low cut would drop it anyway.
    const auto continues = composantesContinues (capture);

    constexpr int tailleBloc = 4096;
    juce::AudioBuffer<float> travail (n, tailleBloc);
    double energieSeche = 0.0, energieEchos = 0.0;
    juce::int64 compteSec = 0, compteEchos = 0;

    for (int debut = 0; debut < total; debut += tailleBloc)
    {
        const int m = std::min (tailleBloc, total - debut);
        for (int c = 0; c < n; ++c)
        {
            if (capture.hasBeenCleared())
            {
                travail.clear (c, 0, m);
                continue;
            }
            const float* source = capture.getReadPointer (c, debut);
            float* copieBloc = travail.getWritePointer (c);
            for (int j = 0; j < m; ++j)
            {
                const double x = source[j] - continues[(size_t) c];
                copieBloc[j] = (float) x;
                const double y = passeBas (etatHaut[c], coupeHaut, passeHaut (etatBas[c], coupeBas, x));
                energieSeche += y * y;
            }
        }
        compteSec += (juce::int64) n * m;

        float* const canaux[2] = { travail.getWritePointer (0), n > 1 ? travail.getWritePointer (1) : nullptr };
        moteur->traiter (canaux, n, m, copie, nullptr);

        for (int j = 0; j < m; ++j)
        {
            if ((double) (debut + j) / frequence < d + 0.05)
                continue;
            for (int c = 0; c < n; ++c)
            {
                const double y = travail.getSample (c, j);
                energieEchos += y * y;
            }
            compteEchos += n;
        }
    }

    if (compteEchos > 0 && energieSeche > 0.0)
        return 10.0 * std::log10 ((energieEchos / (double) compteEchos + 1e-30) / (energieSeche / (double) compteSec));
    return 0.0;
}

ChoixAuto choisirReglages (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste, double tempo)
{
    return choisirReglages (capture, frequence, nomPiste, tempo, analyserSource (capture, frequence));
}

ChoixAuto choisirReglages (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste,
                           double tempo, const Caracteristiques& c)
{
    auto choix = reglagesDuType (typeFinal (nomPiste, c), tempo);
    ajusterTemps (choix);
    choix.niveauMesure = mesurerEchos (capture, frequence, choix.reglagesMoteur);
    choix.reglagesMoteur.mix = mixPourNiveau (choix.niveauCible, choix.niveauMesure);
    return choix;
}

juce::String resume (const ChoixAuto& choix, const Caracteristiques& c, double tempo)
{
    static const char* const notes[] = { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" };
    const auto& r = choix.reglagesMoteur;
    const auto type = choix.typeSource;

    juce::String texte = nomType (type);
    if (type == TypeSource::VoixRapRapide || type == TypeSource::Voix)
        texte << " (" << virguleDecimale (c.syllabesParSeconde) << " syllabes/s)";
    texte << (tempo > 0.0 ? u8 (" \xc3\xa0 ") + entier (tempo) + " BPM" : juce::String (" (tempo inconnu : 120 BPM)"));
    texte << " : " << notes[std::clamp (r.note, 0, 5)]
          << (r.rythme == 1 ? u8 (" point\xc3\xa9") : r.rythme == 2 ? juce::String (" triolet") : juce::String())
          << " (" << entier (r.tempsRetard() * 1000.0) << " ms)";
    texte << (r.mode == 0 ? juce::String (" en mono") : r.mode == 2 ? juce::String (" en ping-pong") : u8 (" en st\xc3\xa9r\xc3\xa9o"));
    texte << ", Feedback " << entier (r.feedback) << " %";
    if (r.ducking > 0.0f)
        texte << ", Ducking " << entier (r.ducking) << " %";
    if (type == TypeSource::VoixRapRapide)
        texte << u8 (" (les \xc3\xa9" "chos sortent entre les phrases)");
    else if (type == TypeSource::Basse)
        texte << " (Low Cut 500 Hz : le grave reste net)";
    texte << ", Mix " << entier (r.mix) << " %";
    return texte;
}

Resultat regler (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste, double tempo)
{
    Resultat resultat;
    if (capture.getNumChannels() < 1 || capture.getNumSamples() < 1)
    {
        resultat.erreur = u8 ("je n'ai rien entendu");
        return resultat;
    }

    const auto c = analyserSource (capture, frequence);
    if (c.secondesActives < 1.0)
    {
        resultat.erreur = u8 ("le son est trop faible pour l'\xc3\xa9" "couter");
        return resultat;
    }

    const auto choix = choisirReglages (capture, frequence, nomPiste, tempo, c);   // one analysis, not two
    const auto& r = choix.reglagesMoteur;
    using P = Parametre;
    const auto v = [] (P p, float valeur) { return std::pair<juce::String, float> (idDe (p), valeur); };
    resultat.reglages = { v (P::sync, 1.0f),
                          v (P::note, (float) r.note),
                          v (P::rythme, (float) r.rythme),
                          v (P::feedback, r.feedback),
                          v (P::mode, (float) r.mode),
                          v (P::coupeHaut, r.coupeHaut),
                          v (P::coupeBas, r.coupeBas),
                          v (P::modulation, r.modulation),
                          v (P::drive, r.drive),
                          v (P::ducking, r.ducking),
                          v (P::largeur, r.largeur),
                          v (P::mix, r.mix),
                          v (P::sortie, 0.0f) };
    resultat.resume = resume (choix, c, tempo);
    return resultat;
}
} // namespace korvane::autoreglage
