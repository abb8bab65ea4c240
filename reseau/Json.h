#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// JSON from a peer of the instance network, read without juce::JSON::parse:
// that parser recurses without limit, also takes single-quoted strings (which
// defeats any bracket-counting guard) and overflows on long numbers. This one
// reads strict JSON (RFC 8259) plus the "\a" escape juce::JSON writes, and
// refuses, before building anything, text beyond these bounds.
namespace korvane::reseau
{
struct LimitesJson
{
    int profondeur = 32;          // real messages nest three levels
    int clesParObjet = 256;       // keeps the object's linear key look-up cheap
    std::size_t octetsTexte = 65536;
    std::size_t chiffresNombre = 64;
    // Keys outside the protocol's own set, which a peer can invent by the
    // million: dropped when not kept; kept, at most `autresCles` different ones
    // per text (more refuses the text). Every key at most `octetsCle` bytes.
    bool garderAutresCles = true;
    int autresCles = 256;
    std::size_t octetsCle = 256;
};

// The object or array the text holds (as juce::JSON::parse would give it), or
// void when the text is not one JSON object or array within the limits. The
// protocol's keys are identifiers made once; each other key kept is a new one
// in the framework's string pool, counted in `autresCles` (refused text too).
juce::var lireJson (const char* texte, std::size_t taille, const LimitesJson& limites = {}, int* autresCles = nullptr);

// A number carried by a message value: a number, a boolean, or a text that is
// exactly a decimal number (as juce::var would read "40"). Nothing otherwise,
// and nothing for NaN or infinities.
std::optional<double> nombreDe (const juce::var& valeur);
} // namespace korvane::reseau
