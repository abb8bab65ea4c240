#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// French for the framework's own texts around the editor when it runs as a
// standalone application: the window's banner and menu, the audio settings
// dialog, the file chooser. The framework translates most of them through its
// localised-strings mapping; a few it writes as plain literals, and those are
// replaced on the components themselves.
namespace korvane::traductions
{
// The mapping, in the framework's file format ("english" = "français" per line).
juce::String texteTraductions();

// Installs the mapping as the process's current one, unless another is already set.
void installer();

// Replaces, under `racine`, every label, button and list-item text that the
// mapping knows by its French text, leaving out the subtree of `sauf` (the
// editor, French already). Returns how many texts it changed.
int traduire (juce::Component& racine, const juce::Component* sauf = nullptr);
} // namespace korvane::traductions
