#pragma once

#include <array>
#include <cstddef>
#include <cstring>

// No dependency on the plug-in shell: the engine's consumers (Auto's rules, the
// network, the renderer, the tests) name parameters through this table too.
namespace korvane
{
// The fourteen parameters, written once, in layout order: the host's order, the
// order of the saved state and the order in which the settings snapshot reads
// raw values. Ranges and defaults are plain values in the parameter's own units
// (choices by index, the switch 0 or 1).
enum class Parametre
{
    sync, note, rythme, temps, feedback, mode, coupeHaut,
    coupeBas, modulation, drive, ducking, largeur, mix, sortie
};
inline constexpr int nombreParametres = 14;

struct DescriptionParametre
{
    const char* id;
    const char* nom;  // as hosts show it
    float debut, fin, pas, defaut;
};

inline constexpr std::array<DescriptionParametre, nombreParametres> tableParametres { {
    { "sync", "Sync", 0.0f, 1.0f, 1.0f, 1.0f },
    { "note", "Note", 0.0f, 5.0f, 1.0f, 3.0f },
    { "rythme", "Rhythm", 0.0f, 2.0f, 1.0f, 0.0f },
    { "temps", "Time", 3.0f, 2000.0f, 0.1f, 300.0f },
    { "feedback", "Feedback", 0.0f, 110.0f, 1.0f, 35.0f },
    { "mode", "Mode", 0.0f, 2.0f, 1.0f, 2.0f },
    { "coupeHaut", "High Cut", 1000.0f, 20000.0f, 1.0f, 8000.0f },
    { "coupeBas", "Low Cut", 20.0f, 2000.0f, 1.0f, 150.0f },
    { "modulation", "Modulation", 0.0f, 100.0f, 1.0f, 10.0f },
    { "drive", "Drive", 0.0f, 100.0f, 1.0f, 0.0f },
    { "ducking", "Ducking", 0.0f, 100.0f, 1.0f, 0.0f },
    { "largeur", "Width", 0.0f, 100.0f, 1.0f, 100.0f },
    { "mix", "Mix", 0.0f, 100.0f, 1.0f, 25.0f },
    { "sortie", "Output", -12.0f, 12.0f, 0.1f, 0.0f },
} };

constexpr const DescriptionParametre& description (Parametre p) { return tableParametres[(size_t) p]; }
constexpr const char* idDe (Parametre p) { return description (p).id; }

inline constexpr std::array<const char*, nombreParametres> idsParametres = []
{
    std::array<const char*, nombreParametres> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = tableParametres[i].id;
    return ids;
}();

// The description of the parameter with this identifier, or null.
inline const DescriptionParametre* chercherParametre (const char* id)
{
    for (const auto& d : tableParametres)
        if (id != nullptr && std::strcmp (id, d.id) == 0)
            return &d;
    return nullptr;
}
} // namespace korvane
