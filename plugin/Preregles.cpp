#include "plugin/Preregles.h"

#include "autoreglage/Regles.h"

#include <cmath>

namespace korvane::preregles
{
namespace
{
using autoreglage::TypeSource;

juce::String u8 (const char* texte) { return juce::String::fromUTF8 (texte); }

// The Auto's choice for this kind at 120 BPM, without material to measure: the mix
// puts echoes that come out as loud as the dry signal at the kind's target level.
Reglages selonLesRegles (TypeSource type)
{
    auto choix = autoreglage::reglagesDuType (type, 120.0);
    autoreglage::ajusterTemps (choix);
    auto r = choix.reglagesMoteur;
    r.mix = autoreglage::mixPourNiveau (choix.niveauCible, 0.0);
    r.sortie = 0.0f;
    // Switching Sync off keeps the same echo at 120 BPM.
    r.temps = (float) std::round (r.tempsRetard() * 1000.0);
    return r;
}

struct Classique
{
    bool sync;
    int note, rythme;
    float temps, feedback;
    int mode;
    float coupeHaut, coupeBas, modulation, drive, ducking, largeur, mix, sortie;
};

Reglages depuis (const Classique& c)
{
    Reglages r;
    r.sync = c.sync;
    r.note = c.note;
    r.rythme = c.rythme;
    r.temps = c.temps;
    r.feedback = c.feedback;
    r.mode = c.mode;
    r.coupeHaut = c.coupeHaut;
    r.coupeBas = c.coupeBas;
    r.modulation = c.modulation;
    r.drive = c.drive;
    r.ducking = c.ducking;
    r.largeur = c.largeur;
    r.mix = c.mix;
    r.sortie = c.sortie;
    return r;
}

std::vector<Preregle> construire()
{
    std::vector<Preregle> liste;
    const auto ajouter = [&liste] (const char* nom, const char* usage, const Reglages& r)
    {
        liste.push_back ({ u8 (nom), identifiantDe (u8 (nom)), u8 (usage), r });
    };

    // One per kind of source, as the Auto would set it.
    const struct { TypeSource type; const char* nom; const char* usage; } sources[] = {
        { TypeSource::VoixRapRapide, "Rap rapide", "couplets rappés au débit rapide : les échos sortent entre les phrases" },
        { TypeSource::Voix, "Voix", "chant et voix parlée : un écho à la noire qui s’efface sous la voix" },
        { TypeSource::Lead, "Solo", "lignes solistes (guitare, synthé, cuivres) : un écho présent, peu atténué" },
        { TypeSource::Nappes, "Nappes", "nappes et accords tenus : noire pointée en stéréo, un peu de modulation" },
        { TypeSource::Batterie, "Batterie", "batterie et percussions : croches courtes, le grave coupé" },
        { TypeSource::Basse, "Basse", "basse et 808 : une croche discrète en mono, le grave reste net" },
        { TypeSource::Effets, "Effets", "bruitages et effets : long, modulé et saturé" },
    };
    for (const auto& s : sources)
        ajouter (s.nom, s.usage, selonLesRegles (s.type));

    // The classics. sync, note, rythme, temps ms, feedback %, mode, coupe haut Hz, coupe bas Hz,
    // modulation %, drive %, ducking %, largeur %, mix %, sortie dB.
    ajouter ("Écho claqué", "le slapback des années 50 : un seul retour très court, en mono",
             depuis ({ false, 3, 0, 110.0f, 8.0f, 0, 6000.0f, 120.0f, 4.0f, 20.0f, 0.0f, 100.0f, 35.0f, 0.0f }));
    ajouter ("Ping-pong pointé", "la croche pointée qui rebondit de gauche à droite",
             depuis ({ true, 2, 1, 375.0f, 45.0f, 2, 7000.0f, 200.0f, 8.0f, 5.0f, 25.0f, 100.0f, 25.0f, 0.0f }));
    ajouter ("Écho à bande", "l’écho d’une machine à bande : pleurage, saturation, aigus émoussés",
             depuis ({ true, 3, 0, 500.0f, 55.0f, 1, 3500.0f, 180.0f, 45.0f, 50.0f, 10.0f, 70.0f, 28.0f, 0.0f }));
    ajouter ("Spirale dub", "au-delà de 100 % : les répétitions se maintiennent et s’enroulent, à doser au mix",
             depuis ({ true, 3, 1, 750.0f, 104.0f, 2, 2800.0f, 350.0f, 20.0f, 40.0f, 35.0f, 100.0f, 30.0f, -3.0f }));
    ajouter ("Halo large", "un voile ambiant, large et lent, derrière la source",
             depuis ({ true, 4, 0, 1000.0f, 72.0f, 1, 4500.0f, 300.0f, 35.0f, 0.0f, 30.0f, 100.0f, 40.0f, 0.0f }));
    ajouter ("Doublage", "une doublure très courte qui épaissit et décale la source",
             depuis ({ false, 3, 0, 24.0f, 0.0f, 2, 12000.0f, 100.0f, 25.0f, 0.0f, 0.0f, 80.0f, 40.0f, 0.0f }));
    ajouter ("Triolets", "croches en triolet pour les rythmiques qui balancent",
             depuis ({ true, 2, 2, 333.0f, 40.0f, 2, 6500.0f, 250.0f, 6.0f, 10.0f, 30.0f, 90.0f, 22.0f, 0.0f }));
    return liste;
}
} // namespace

const std::vector<Preregle>& tous()
{
    static const std::vector<Preregle> liste = construire();
    return liste;
}

juce::String identifiantDe (const juce::String& nom)
{
    // Lower case spelled out: the C library's depends on the locale.
    static const juce::String accents = u8 ("àâäéèêëîïôöùûüçÿÀÂÄÉÈÊËÎÏÔÖÙÛÜÇŸ"), sans = "aaaeeeeiioouuucyaaaeeeeiioouuucy";
    juce::String resultat;
    bool tiret = false;
    for (auto c : nom)
    {
        if (const int i = accents.indexOfChar (c); i >= 0)
            c = sans[i];
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';
        if (c == u8 ("œ")[0] || c == u8 ("Œ")[0])
        {
            resultat << "oe";
            tiret = false;
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        {
            if (tiret && resultat.isNotEmpty())
                resultat << '-';
            resultat << juce::String::charToString (c);
            tiret = false;
        }
        else
        {
            tiret = true;
        }
    }
    return resultat;
}

const Preregle* chercher (const juce::String& nomOuIdentifiant)
{
    const auto cle = identifiantDe (nomOuIdentifiant);
    for (const auto& p : tous())
        if (cle.isNotEmpty() && p.identifiant == cle)
            return &p;
    return nullptr;
}

std::array<float, nombreParametres> valeurs (const Reglages& r)
{
    return { r.sync ? 1.0f : 0.0f, (float) r.note, (float) r.rythme, r.temps, r.feedback, (float) r.mode,
             r.coupeHaut, r.coupeBas, r.modulation, r.drive, r.ducking, r.largeur, r.mix, r.sortie };
}

juce::MemoryBlock etat (const Preregle& p)
{
    // As DelaiProcessor::getStateInformation writes it.
    juce::XmlElement racine ("MIRAVEL");
    const auto v = valeurs (p.reglages);
    for (size_t i = 0; i < idsParametres.size(); ++i)
    {
        auto* element = racine.createNewChildElement ("PARAM");
        element->setAttribute ("id", idsParametres[i]);
        element->setAttribute ("value", juce::var ((double) v[i]).toString());
    }
    juce::MemoryBlock bloc;
    juce::AudioProcessor::copyXmlToBinary (racine, bloc);
    return bloc;
}
} // namespace korvane::preregles
