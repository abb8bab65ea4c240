#include "editor/Textes.h"

#include "dsp/Texte.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

namespace korvane::textes
{
namespace
{
// What a number that is not one shows.
const char* const sansValeur = "\xe2\x80\x94"; // —
const char* const moins = "\xe2\x88\x92";      // − (U+2212)

// The regular face's style name of a family: some families (DejaVu) call it
// "Book", and without an exact style the framework takes whichever face of the
// family comes first.
juce::String styleRegulier (const juce::Font& police)
{
    const auto nom = police.getTypefacePtr() != nullptr ? police.getTypefacePtr()->getName() : juce::String();
    const auto styles = juce::Font::findAllTypefaceStyles (nom);
    for (const char* candidat : { "Regular", "Book", "Roman", "Normal" })
        if (styles.contains (candidat, true))
            return juce::String (candidat);
    return juce::String ("Regular");
}
} // namespace

juce::Font policeTexte (float hauteur, bool gras)
{
    juce::Font police (hauteur, gras ? juce::Font::bold : juce::Font::plain);
    if (! gras)
    {
        static const juce::String style = styleRegulier (juce::Font (12.0f));
        police.setTypefaceStyle (style);
    }
    return police;
}

juce::Font policeMono (float hauteur, bool gras)
{
    juce::Font police (juce::Font::getDefaultMonospacedFontName(), hauteur, gras ? juce::Font::bold : juce::Font::plain);
    if (! gras)
    {
        static const juce::String style = styleRegulier (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
        police.setTypefaceStyle (style);
    }
    return police;
}

juce::Font policeLibelle (float hauteur)
{
    return policeTexte (hauteur, true).withExtraKerningFactor (0.16f);
}

int entier (double x) noexcept
{
    return (int) texte::entier (x, std::numeric_limits<int>::max());
}

juce::String texteNombre (double x, int decimales)
{
    if (! std::isfinite (x))
        return juce::String::fromUTF8 (sansValeur);
    std::ostringstream flux;
    flux.imbue (std::locale::classic());
    flux << std::fixed << std::setprecision (std::max (1, decimales)) << x;
    return juce::String (flux.str()).replaceCharacter ('.', ',');
}

juce::String texteNote (int indice, int rythme)
{
    static const char* const noms[] = { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" };
    juce::String texte (noms[juce::jlimit (0, 5, indice)]);
    if (rythme == 1)
        texte << juce::String::fromUTF8 (" point\xc3\xa9");
    else if (rythme == 2)
        texte << " triolet";
    return texte;
}

juce::String texteDuree (double ms)
{
    if (! std::isfinite (ms))
        return juce::String::fromUTF8 (sansValeur) + " ms";
    if (ms >= 1000.0)
        return texteNombre (ms / 1000.0, 2) + " s";
    return juce::String (entier (ms)) + " ms";
}

juce::String texteFrequence (double hz)
{
    if (! std::isfinite (hz))
        return juce::String::fromUTF8 (sansValeur) + " Hz";
    if (hz >= 1000.0)
        return texteNombre (hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz";
    return juce::String (entier (hz)) + " Hz";
}

juce::String texteSigne (double x)
{
    if (! std::isfinite (x))
        return juce::String::fromUTF8 (sansValeur);
    const double b = std::round (10.0 * x) / 10.0;
    juce::String signe;
    if (b > 0.0)
        signe = "+";
    else if (b < 0.0)
        signe = juce::String::fromUTF8 (moins);
    return signe + texteNombre (std::abs (b), 1);
}

juce::String texteTempo (double bpm)
{
    if (! std::isfinite (bpm))
        return juce::String::fromUTF8 (sansValeur);
    return std::abs (bpm - std::round (bpm)) > 0.005 ? texteNombre (bpm, 2) : juce::String (entier (bpm));
}

juce::String valeurNote (double v, int rythme) { return texteNote (entier (v), rythme); }

juce::String valeurPourcent (double v) { return juce::String (entier (v)) + " %"; }

juce::String valeurCoupeHaut (double v)
{
    return v >= 19999.5 ? juce::String ("OFF") : texteFrequence (v);
}

juce::String valeurSortie (double v) { return texteSigne (v) + " dB"; }

juce::String ligneNote (const Reglages& r, double tempoHote, bool tempoConnu)
{
    // The tempo the time was computed with, which is the snapshot's.
    juce::ignoreUnused (tempoHote);
    auto texte = texteDuree (1000.0 * r.tempsRetard()) + juce::String::fromUTF8 (" \xc3\xa0 ")
               + texteTempo (tempoUtilise (r.tempo)) + " BPM";
    if (! tempoConnu)
        texte << juce::String::fromUTF8 (" (par d\xc3\xa9" "faut)");
    return texte;
}

juce::String ligneTemps (const Reglages& r, double tempoHote)
{
    int note = 3, rythme = 0;
    noteLaPlusProche (1000.0 * r.tempsRetard(), tempoHote, note, rythme);
    return juce::String::fromUTF8 ("\xe2\x89\x88 ") + texteNote (note, rythme) + juce::String::fromUTF8 (" \xc3\xa0 ")
         + texteTempo (tempoUtilise (tempoHote)) + " BPM";
}

juce::String ligneFeedback (float feedback)
{
    if (feedback >= 100.0f)
        return juce::String::fromUTF8 ("au-del\xc3\xa0 de 100 % : les \xc3\xa9" "chos tiennent");
    // NaN lands here too: no logarithm of nothing.
    if (! (feedback >= 0.5f))
        return juce::String::fromUTF8 ("un seul \xc3\xa9" "cho");
    return juce::String::fromUTF8 ("chaque \xc3\xa9" "cho ") + texteSigne (20.0 * std::log10 (feedback / 100.0)) + " dB";
}

namespace aide
{
const char* const note = u8"Time : le temps entre deux échos, en note, calé sur le tempo du morceau (1/32 à 1/1). Avec Dotted (pointé, × 1,5) ou Triplet (triolet, × 2/3) à côté. Sur une voix rap : 1/8 pointé ou 1/4. Change-le en jouant : il passe en fondu, sans claquement.";
const char* const temps = u8"Time : le temps entre deux échos, en millisecondes (Sync éteint). Sous 100 ms : un doublement, un « slapback ».";
const char* const feedback = u8"Feedback : combien de répétitions. À 35 %, chaque écho est 9 dB plus bas que le précédent ; à 100 %, ils ne s'éteignent plus ; au-delà, ils montent jusqu'à ce que la saturation les retienne (sans jamais dépasser 0 dB) : l'effet « dub » qui s'emballe.";
const char* const coupeBas = u8"Low Cut : retire le grave des échos, un peu plus à chaque répétition (ils deviennent plus fins). Sur une voix : 200 à 300 Hz, pour qu'ils ne brouillent pas le bas.";
const char* const coupeHaut = u8"High Cut : retire l'aigu des échos, un peu plus à chaque répétition (ils deviennent plus sombres, plus loin derrière la voix). Tout à droite : OFF, les échos gardent tout leur aigu.";
const char* const drive = u8"Drive : sature les répétitions, comme une bande poussée (plus de grain et de chaleur sur les échos forts ; le son d'origine n'est jamais touché).";
const char* const modulation = u8"Modulation : un léger wow & flutter de bande — la hauteur des échos ondule un peu, comme sur une vraie machine à bande. 10 à 20 % : vivant ; 100 % : très vintage.";
const char* const ducking = u8"Ducking : les échos se baissent pendant que la voix chante et remontent dans les silences (jusqu'à −24 dB à 100 %). Indispensable sur une voix rap : le texte reste clair, les échos sortent entre les phrases.";
const char* const largeur = u8"Width : la largeur des échos. 0 = au centre (mono), 100 % = toute la largeur (en ping-pong : tout à gauche puis tout à droite).";
const char* const mix = u8"Mix : jusqu'à 50 %, le son d'origine reste entier et les échos montent ; au-delà, le son d'origine baisse (100 % = rien que les échos, pour une piste d'effet).";
const char* const sortie = u8"Output : le volume de sortie.";
const char* const sync = u8"Sync : allumé, Time se règle en notes sur le tempo du morceau ; éteint, en millisecondes.";
const char* const rythme = u8"Rhythm : la note telle quelle (Straight), pointée (Dotted : une fois et demie plus longue, le classique 1/8 pointé) ou en triolet (Triplet : deux tiers).";
const char* const mode = u8"Mode : MONO, les échos au centre ; STEREO, chaque côté garde ses échos ; PING-PONG, les échos rebondissent de gauche à droite.";
const char* const ecran = u8"À gauche, les répétitions : le son (en gris) puis ses échos, l'un après l'autre. Chaque écho est plus bas (Feedback) et plus sombre (High Cut) que le précédent ; en ping-pong, ils alternent en haut (gauche) et en bas (droite). En fantôme : ce que le Ducking leur retire en ce moment. À droite, les 3 dernières secondes : la voix (gris), ses échos (corail) et le Ducking qui les baisse pendant qu'elle joue.";
const char* const autoReglage = u8"Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les boutons d'après le son. Clique encore pour revenir aux réglages d'avant. Il cale Time sur le tempo du morceau et choisit la note, le Feedback, les filtres, le Ducking et le Mix selon l'instrument.";
} // namespace aide
} // namespace korvane::textes
