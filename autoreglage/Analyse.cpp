#include "autoreglage/Analyse.h"

#include "dsp/Constantes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace korvane::autoreglage
{
namespace
{
using korvane::pi;

// One second-order Butterworth section in transposed direct form II.
struct Section
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;

    static Section concevoir (bool passeBas, double f, double frequence)
    {
        const double fc = std::min (f, 0.45 * frequence);
        const double k = std::tan (pi * fc / frequence);
        const double n = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
        Section s;
        if (passeBas)
        {
            s.b0 = k * k * n;
            s.b1 = 2.0 * s.b0;
            s.b2 = s.b0;
        }
        else
        {
            s.b0 = n;
            s.b1 = -2.0 * n;
            s.b2 = n;
        }
        s.a1 = 2.0 * (k * k - 1.0) * n;
        s.a2 = (1.0 - std::sqrt (2.0) * k + k * k) * n;
        return s;
    }

    double traiter (double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

struct Chaine
{
    std::vector<Section> sections;
    double traiter (double x)
    {
        for (auto& s : sections)
            x = s.traiter (x);
        return x;
    }
};

bool contient (const std::string& nom, std::initializer_list<const char*> mots)
{
    for (const char* m : mots)
        if (nom.find (m) != std::string::npos)
            return true;
    return false;
}

bool commencePar (const std::string& nom, std::initializer_list<const char*> mots)
{
    for (const char* m : mots)
        if (nom.rfind (m, 0) == 0)
            return true;
    return false;
}

bool estLettre (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "rim" at the start of a word: ‘rimshot’ and ‘perc rim’, not ‘prime’.
bool rimEnDebutDeMot (const std::string& nom)
{
    if (nom.size() < 3)
        return false;
    for (size_t debut = 0; debut + 3 <= nom.size();)
    {
        const auto p = nom.find ("rim", debut);
        if (p == std::string::npos)
            return false;
        if (p == 0 || ! estLettre (nom[p - 1]))
            return true;
        debut = p + 1;
    }
    return false;
}

std::string enMinuscules (std::string nom)
{
    for (auto& c : nom)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return nom;
}
} // namespace

std::array<double, 2> composantesContinues (const juce::AudioBuffer<float>& capture)
{
    std::array<double, 2> moyennes { 0.0, 0.0 };
    const int n = capture.getNumSamples();
    if (n <= 0 || capture.hasBeenCleared())
        return moyennes;
    for (int c = 0; c < std::min (2, capture.getNumChannels()); ++c)
    {
        const float* x = capture.getReadPointer (c);
        double somme = 0.0, carres = 0.0;
        for (int i = 0; i < n; ++i)
        {
            somme += x[i];
            carres += (double) x[i] * x[i];
        }
        // A mean that carries less than 1/1000 of the energy moves no feature by more
        // than a rounding step: it stays, so that material without an offset is
        // analysed exactly as it was (taking it out would lift digital silence to its level).
        const double moyenne = somme / n;
        if (moyenne * moyenne > 1e-3 * (carres / n))
            moyennes[(size_t) c] = moyenne;
    }
    return moyennes;
}

Caracteristiques analyserSource (const juce::AudioBuffer<float>& capture, double frequence)
{
    Caracteristiques r;
    const int canaux = std::clamp (capture.getNumChannels(), 1, 2);
    if (frequence <= 0.0 || capture.getNumChannels() < 1)
        return r;
    const int pas = std::max (1, (int) std::lround (0.01 * frequence));
    const int trames = capture.getNumSamples() / pas;
    if (trames < 10)
        return r;

    Chaine voix { { Section::concevoir (false, 300.0, frequence), Section::concevoir (false, 300.0, frequence),
                    Section::concevoir (true, 3000.0, frequence), Section::concevoir (true, 3000.0, frequence) } };
    Chaine grave { { Section::concevoir (true, 150.0, frequence), Section::concevoir (true, 150.0, frequence) } };
    Chaine aigu { { Section::concevoir (false, 5000.0, frequence), Section::concevoir (false, 5000.0, frequence) } };

    // A DC offset would count as bass energy and hold every frame active.
    const auto continues = composantesContinues (capture);
    const double continu = (continues[0] + (canaux > 1 ? continues[1] : 0.0)) / canaux;

    std::vector<double> L ((size_t) trames), V ((size_t) trames);
    double total = 0.0, energieGrave = 0.0, energieAigu = 0.0;

    for (int f = 0; f < trames; ++f)
    {
        double large = 0.0, bandeVoix = 0.0;
        for (int i = f * pas; i < (f + 1) * pas; ++i)
        {
            double x = 0.0;
            for (int c = 0; c < canaux; ++c)
                x += capture.getSample (c, i);
            x = x / canaux - continu;

            const double v = voix.traiter (x);
            const double g = grave.traiter (x);
            const double a = aigu.traiter (x);
            large += x * x;
            bandeVoix += v * v;
            total += x * x;
            energieGrave += g * g;
            energieAigu += a * a;
        }
        L[(size_t) f] = 10.0 * std::log10 (large / pas + 1e-20);
        V[(size_t) f] = 10.0 * std::log10 (bandeVoix / pas + 1e-20);
    }

    if (total > 0.0)
    {
        r.partGrave = energieGrave / total;
        r.partAigu = energieAigu / total;
    }
    r.partMedium = std::max (0.0, 1.0 - r.partGrave - r.partAigu);

    // Activity, and the frames that lie in pauses of 250 ms or more.
    const double lMax = *std::max_element (L.begin(), L.end());
    int actives = 0, course = 0, pause = 0;
    for (double l : L)
    {
        if (l > lMax - 30.0 && l > -70.0)
        {
            ++actives;
            course = 0;
        }
        else
        {
            ++course;
            if (course == 25)
                pause += 25;
            else if (course > 25)
                ++pause;
        }
    }

    // Voice-band level smoothed over five frames.
    std::vector<double> S ((size_t) trames);
    for (int f = 0; f < trames; ++f)
    {
        double somme = 0.0;
        int n = 0;
        for (int g = std::max (0, f - 2); g <= std::min (trames - 1, f + 2); ++g, ++n)
            somme += V[(size_t) g];
        S[(size_t) f] = somme / n;
    }
    const double sMax = *std::max_element (S.begin(), S.end());

    // Peaks separated by dips of more than 4 dB, at least 10 frames apart.
    std::vector<int> pics;
    bool monte = true;
    double c = S[0];
    int candidat = 0;
    for (int j = 1; j < trames; ++j)
    {
        const double x = S[(size_t) j];
        if (monte)
        {
            if (x > c)
            {
                c = x;
                candidat = j;
            }
            else if (x < c - 4.0)
            {
                if (c > sMax - 25.0 && c > -65.0 && (pics.empty() || candidat - pics.back() > 9))
                    pics.push_back (candidat);
                monte = false;
                c = x;
            }
        }
        else
        {
            if (x < c)
                c = x;
            else if (x > c + 4.0)
            {
                monte = true;
                candidat = j;
                c = x;
            }
        }
    }

    std::vector<double> chutes;
    for (int p : pics)
        if (p + 12 < trames)
            chutes.push_back (L[(size_t) p] - L[(size_t) p + 12]);
    std::sort (chutes.begin(), chutes.end());
    r.chuteMediane = chutes.empty() ? 0.0 : chutes[chutes.size() / 2];

    r.syllabesParSeconde = (double) pics.size() / std::max (0.5, (trames - pause) * 0.01);
    r.partActive = (double) actives / trames;
    r.secondesActives = actives * 0.01;
    return r;
}

TypeSource typeDepuisSon (const Caracteristiques& c)
{
    if (c.partGrave > 0.6)
        return TypeSource::Basse;
    if (c.syllabesParSeconde >= 2.0 && (c.partGrave >= 0.3 || c.partAigu >= 0.4))
        return TypeSource::Batterie;
    if (c.syllabesParSeconde >= 2.5 && c.partMedium >= 0.6)
        return c.syllabesParSeconde >= 4.5 ? TypeSource::VoixRapRapide : TypeSource::Voix;
    if (c.chuteMediane > 15.0 && c.syllabesParSeconde >= 1.5)
        return TypeSource::Batterie;
    return TypeSource::Lead;
}

bool estNomDeBus (const std::string& nom)
{
    const auto n = enMinuscules (nom);
    return contient (n, { "st out", "stereo out", "master", "/", "bus", "aux", "somme", "sum", "stack", "group" })
        || commencePar (n, { "out ", "out1", "output", "grp", "fx bus" });
}

CategorieNom classerNomPiste (const std::string& nom)
{
    const auto n = enMinuscules (nom);
    if (estNomDeBus (n))
        return CategorieNom::Bus;
    if (contient (n, { "kick", "kck", "kic" }) || commencePar (n, { "bd" }))
        return CategorieNom::Kick;
    if (contient (n, { "snare", "snr", "clap", "clp", "snap" }) || rimEnDebutDeMot (n) || commencePar (n, { "sn" }))
        return CategorieNom::CaisseClaire;
    if (contient (n, { "kit", "drum", "drm", "batterie", "loop", "break" }))
        return CategorieNom::Kit;
    if (contient (n, { "hh", "h-h", "hat", "cym", "ride", "crash", "shak", "shk", "tamb", "perc", "conga", "bongo", "toms" }))
        return CategorieNom::Percussions;
    if (contient (n, { "sub", "808" }))
        return CategorieNom::Sub808;
    if (contient (n, { "bass", "bss" }))
        return CategorieNom::Basse;
    if (contient (n, { "choir", "choeur", "ch\xc5\x93ur", "bvox", "bgv", "back", "adlib", "ad lib", "harmo" }))
        return CategorieNom::Choeurs;
    if (contient (n, { "vox", "voc", "voix", "vocal", "chant", "rap" }))
        return CategorieNom::Chant;
    if (contient (n, { "fx", "riser", "sweep", "impact", "noise", "uplift", "downlift", "whoosh", "atmo", "amb" }))
        return CategorieNom::Bruitages;
    if (contient (n, { "pad", "string", "str", "violin", "viol", "cello", "chord", "piano", "pno", "keys", "organ",
                       "orgue", "harp", "glsp", "glock", "bell", "orch", "rhodes" }))
        return CategorieNom::Accords;
    if (contient (n, { "lead", "trmpt", "trump", "trp", "sax", "flute", "flsolo", "solo", "gtr", "guit", "pluck",
                       "brass", "brs", "horn", "tbn", "trombone", "melo", "arp" }))
        return CategorieNom::Melodie;
    // French names (singular and plural), asked last so that every name the tests
    // above recognise keeps its category: ‘Cordes Solo’ stays a melody.
    if (contient (n, { "nappe", "corde", "clavier" }))
        return CategorieNom::Accords;
    if (contient (n, { "cuivre" }))
        return CategorieNom::Melodie;
    return CategorieNom::Inconnue;
}

TypeSource typeFinal (const juce::String& nomPiste, const Caracteristiques& c)
{
    const auto categorie = nomPiste.isEmpty() ? CategorieNom::Inconnue : classerNomPiste (nomPiste.toStdString());

    switch (categorie)
    {
        case CategorieNom::Kick:
        case CategorieNom::CaisseClaire:
        case CategorieNom::Percussions:
        case CategorieNom::Kit:
            return TypeSource::Batterie;
        case CategorieNom::Basse:
        case CategorieNom::Sub808:
            return c.partGrave >= 0.1 ? TypeSource::Basse : typeDepuisSon (c);
        case CategorieNom::Chant:
            return c.syllabesParSeconde >= 4.5 ? TypeSource::VoixRapRapide : TypeSource::Voix;
        case CategorieNom::Choeurs:
            return TypeSource::Voix;
        case CategorieNom::Melodie:
            return TypeSource::Lead;
        case CategorieNom::Accords:
            return TypeSource::Nappes;
        case CategorieNom::Bruitages:
            return TypeSource::Effets;
        case CategorieNom::Inconnue:
        case CategorieNom::Bus:
            break;
    }
    return typeDepuisSon (c);
}

juce::String nomType (TypeSource type)
{
    switch (type)
    {
        case TypeSource::VoixRapRapide: return juce::String::fromUTF8 ("Voix rap rapide");
        case TypeSource::Voix: return "Voix";
        case TypeSource::Lead: return "Lead";
        case TypeSource::Nappes: return "Nappes / accords";
        case TypeSource::Batterie: return "Batterie / percu";
        case TypeSource::Basse: return "Basse / 808";
        case TypeSource::Effets: return "Effets";
    }
    return "Voix";
}
} // namespace korvane::autoreglage
