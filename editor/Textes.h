#pragma once

#include "dsp/Reglages.h"

#include <juce_graphics/juce_graphics.h>

// Fonts, number formats and every text of the editor. All French, decimal comma;
// any input, NaN and infinities included, gives a sane text.
namespace korvane::textes
{
// The framework's default sans-serif, its regular face for plain text.
juce::Font policeTexte (float hauteur, bool gras);
// The framework's default monospaced family, regular or bold.
juce::Font policeMono (float hauteur, bool gras);
// Bold capitals with 0.16 of the height added between characters.
juce::Font policeLibelle (float hauteur);

// Nearest integer, halves to even; NaN gives 0 and huge values saturate.
int entier (double x) noexcept;

juce::String texteNombre (double x, int decimales);
juce::String texteNote (int indice, int rythme);
juce::String texteDuree (double ms);
juce::String texteFrequence (double hz);
juce::String texteSigne (double x);
// A tempo in BPM, written the same way wherever it shows: the whole number when
// it is within 0.005 of one, otherwise two decimals.
juce::String texteTempo (double bpm);

// Knob value texts, of the slider's value in the parameter's units.
juce::String valeurNote (double v, int rythme);
juce::String valeurPourcent (double v);
juce::String valeurCoupeHaut (double v);
juce::String valeurSortie (double v);

// Secondary lines of the three large knobs.
juce::String ligneNote (const Reglages& r, double tempoHote, bool tempoConnu);
juce::String ligneTemps (const Reglages& r, double tempoHote);
juce::String ligneFeedback (float feedback);

// Help texts (tooltips), word for word.
namespace aide
{
extern const char* const note;
extern const char* const temps;
extern const char* const feedback;
extern const char* const coupeBas;
extern const char* const coupeHaut;
extern const char* const drive;
extern const char* const modulation;
extern const char* const ducking;
extern const char* const largeur;
extern const char* const mix;
extern const char* const sortie;
extern const char* const sync;
extern const char* const rythme;
extern const char* const mode;
extern const char* const ecran;
extern const char* const autoReglage;
} // namespace aide

inline juce::String utf8 (const char* texte) { return juce::String::fromUTF8 (texte); }
} // namespace korvane::textes
