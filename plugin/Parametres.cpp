#include "plugin/Parametres.h"

#include "dsp/Texte.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace korvane
{
double skewPourCentre (double debut, double fin, double centre)
{
    return std::log (0.5) / std::log ((centre - debut) / (fin - debut));
}

namespace
{
// Hosts may ask for the text of any value, NaN and infinities included.
juce::String entier (double v)
{
    return juce::String ((juce::int64) texte::entier (v, 1000000000000000));
}

juce::String uneDecimale (double v)
{
    char texte[48];
    std::snprintf (texte, sizeof (texte), "%.1f", v);
    // A value a hair below zero must not print as "-0.0".
    if (std::strcmp (texte, "-0.0") == 0)
        return "0.0";
    return texte;
}
} // namespace

juce::String texteEntierArrondi (float valeur) { return entier (valeur); }

float nombreEnTete (const juce::String& t)
{
    const auto s = t.trimStart().toStdString();
    const auto lu = texte::lireNombre (s.data(), s.size(), texte::Forme::souple);
    if (lu.longueur == 0)
        return 0.0f;
    // Beyond a float (infinite once beyond a double): the largest, with its sign.
    constexpr auto plusGrand = (double) std::numeric_limits<float>::max();
    return (float) std::clamp (lu.valeur, -plusGrand, plusGrand);
}

juce::String texteTemps (float valeur)
{
    return valeur < 100.0f ? uneDecimale (valeur) : entier (valeur);
}

juce::String texteCoupeHaut (float valeur)
{
    return valeur >= 19999.5f ? juce::String ("Off") : entier (valeur);
}

juce::String texteSortie (float valeur)
{
    return valeur > 0.04f ? "+" + uneDecimale (valeur) : uneDecimale (valeur);
}
} // namespace korvane

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace korvane;
    using Flottant = juce::AudioParameterFloat;
    using Attributs = juce::AudioParameterFloatAttributes;

    const auto id = [] (Parametre p) { return juce::ParameterID { idDe (p), 1 }; };
    const auto nom = [] (Parametre p) { return juce::String (description (p).nom); };
    const auto plage = [] (Parametre p, double skew = 1.0)
    {
        const auto& d = description (p);
        return juce::NormalisableRange<float> (d.debut, d.fin, d.pas, (float) skew);
    };
    const auto defaut = [] (Parametre p) { return description (p).defaut; };
    const auto attributs = [] (const char* unite, juce::String (*texte) (float))
    {
        return Attributs().withLabel (unite)
                          .withStringFromValueFunction ([texte] (float v, int) { return texte (v); })
                          .withValueFromStringFunction ([] (const juce::String& t) { return nombreEnTete (t); });
    };
    const auto choix = [&] (Parametre p, juce::StringArray textes)
    { return std::make_unique<juce::AudioParameterChoice> (id (p), nom (p), textes, (int) defaut (p)); };
    const auto flottant = [&] (Parametre p, double skew, const char* unite, juce::String (*texte) (float))
    { return std::make_unique<Flottant> (id (p), nom (p), plage (p, skew), defaut (p), attributs (unite, texte)); };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The framework's own matching of "on", "yes", "true" and their opposites, with
    // numbers read safely.
    const auto interrupteur = [] (const juce::String& t)
    {
        const auto minuscules = t.toLowerCase();
        for (const char* oui : { "on", "yes", "true" })
            if (minuscules == oui)
                return true;
        for (const char* non : { "off", "no", "false" })
            if (minuscules == non)
                return false;
        return nombreEnTete (t) != 0.0f;
    };

    using P = Parametre;
    layout.add (std::make_unique<juce::AudioParameterBool> (id (P::sync), nom (P::sync), defaut (P::sync) > 0.5f,
        juce::AudioParameterBoolAttributes().withValueFromStringFunction (interrupteur)));
    layout.add (choix (P::note, { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" }));
    layout.add (choix (P::rythme, { "Straight", "Dotted", "Triplet" }));
    layout.add (flottant (P::temps, skewPourCentre (3.0, 2000.0, 150.0), "ms", texteTemps));
    layout.add (flottant (P::feedback, 1.0, "%", texteEntierArrondi));
    layout.add (choix (P::mode, { "Mono", "Stereo", "Ping-Pong" }));
    // The two cut-offs put their geometric mean at the middle of the knob.
    layout.add (flottant (P::coupeHaut, skewPourCentre (1000.0, 20000.0, std::sqrt (1000.0 * 20000.0)), "Hz", texteCoupeHaut));
    layout.add (flottant (P::coupeBas, skewPourCentre (20.0, 2000.0, std::sqrt (20.0 * 2000.0)), "Hz", texteEntierArrondi));
    for (auto p : { P::modulation, P::drive, P::ducking, P::largeur, P::mix })
        layout.add (flottant (p, 1.0, "%", texteEntierArrondi));
    layout.add (flottant (P::sortie, 1.0, "dB", texteSortie));

    return layout;
}
