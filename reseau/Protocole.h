#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <utility>

// What travels between the leader of the instance network and its members:
// frames of an 8-byte header (magic, payload length) and one JSON object in UTF-8.
namespace korvane::reseau
{
inline constexpr juce::uint32 magieTrame = 0x4B4F5256;
inline constexpr int taillePorts = 6;
inline constexpr int portParDefaut = 47860;

// Largest payload accepted. A real message is a few kilobytes; anything larger
// closes the link instead of being allocated.
inline constexpr int tailleMaxMessage = 1 << 20;

// The base port P, read once per process from KORVANE_PORT_ESSAI (atoi
// semantics; used when above 1024), else 47860.
int portDeBase();

// atoi reading of a port setting: the port, or 47860 when absent, not a number or ≤ 1024.
int portDepuisTexte (const char* texte);

// A JSON object whose keys keep the given order.
juce::var objetJson (std::initializer_list<std::pair<const char*, juce::var>> paires);

// One-line UTF-8 JSON text of a message, without terminator.
juce::MemoryBlock versBloc (const juce::var& message);

// The message in a payload, or void when it does not parse or exceeds the
// bounds of the JSON reader (nesting, text and number sizes).
juce::var depuisBloc (const juce::MemoryBlock& bloc);

// One payload from a peer, on the message thread: read, handed to `traiter`,
// let go. Keys outside the protocol's own set are dropped unless
// `garderAutresCles`; those kept leave the framework's string pool once the
// message is gone (what `traiter` keeps of it keeps them), so that no stream of
// new keys piles up there.
void traiterBloc (const juce::MemoryBlock& bloc, bool garderAutresCles,
                  const std::function<void (const juce::var&)>& traiter);

// What an 8-byte frame header asks of the reader: the payload length (1 …
// tailleMaxMessage), 0 for an empty frame that delivers nothing, -1 when the
// link must close (another magic number, or a length no real message has).
int longueurCharge (const void* entete);

// Header and payload, as written on the socket in one piece.
juce::MemoryBlock trame (const juce::MemoryBlock& charge);
} // namespace korvane::reseau
