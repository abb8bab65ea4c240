// Build step: writes the factory presets in the formats hosts read.
//   generer_preregles vst3 DOSSIER        one .vstpreset per preset (stale ones removed)
//   generer_preregles lv2 BUNDLE URI      presets.ttl in the LV2 bundle, declared in its manifest
#include "plugin/Preregles.h"

#include <iostream>

namespace
{
using korvane::preregles::Preregle;

// The processor's class id as the VST3 wrapper builds it from the two four-character
// codes ('Korv', 'Mrvl'), in the 32 hexadecimal digits preset files carry.
juce::String classeComposant()
{
    const juce::uint32 mots[] = { 0xABCDEF01u, 0x9182FAEBu, 0x4B6F7276u /* Korv */, 0x4D72766Cu /* Mrvl */ };
    juce::String texte;
    for (auto m : mots)
        texte << juce::String::toHexString ((juce::int64) m).paddedLeft ('0', 8).toUpperCase();
    return texte;
}

// Header ('VST3', version 1, class id, offset of the chunk list), the component
// state as the one data chunk ('Comp'), then the chunk list. Little-endian.
juce::MemoryBlock fichierVst3 (const Preregle& p)
{
    const auto etat = korvane::preregles::etat (p);
    juce::MemoryOutputStream flux;
    const auto classe = classeComposant();
    constexpr juce::int64 tailleEntete = 4 + 4 + 32 + 8;

    flux.write ("VST3", 4);
    flux.writeInt (1);
    flux.write (classe.toRawUTF8(), 32);
    flux.writeInt64 (tailleEntete + (juce::int64) etat.getSize());
    flux.write (etat.getData(), etat.getSize());
    flux.write ("List", 4);
    flux.writeInt (1);
    flux.write ("Comp", 4);
    flux.writeInt64 (tailleEntete);
    flux.writeInt64 ((juce::int64) etat.getSize());
    return flux.getMemoryBlock();
}

bool ecrire (const juce::File& fichier, const void* donnees, size_t taille)
{
    if (fichier.replaceWithData (donnees, taille))
        return true;
    std::cerr << "generer_preregles: cannot write " << fichier.getFullPathName() << "\n";
    return false;
}

int vst3 (const juce::File& dossier)
{
    if (! dossier.createDirectory())
    {
        std::cerr << "generer_preregles: cannot create " << dossier.getFullPathName() << "\n";
        return 1;
    }
    // A preset renamed or removed from the table leaves no file behind.
    for (const auto& ancien : dossier.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        ancien.deleteFile();

    for (const auto& p : korvane::preregles::tous())
    {
        const auto octets = fichierVst3 (p);
        if (! ecrire (dossier.getChildFile (p.nom + ".vstpreset"), octets.getData(), octets.getSize()))
            return 1;
    }
    std::cout << "generer_preregles: " << korvane::preregles::tous().size() << " VST3 presets in "
              << dossier.getFullPathName() << "\n";
    return 0;
}

juce::String litteral (const juce::String& texte)
{
    return "\"" + texte.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String uriPreregle (const juce::String& uriPlugin, const Preregle& p)
{
    return uriPlugin + "/preregles/" + p.identifiant;
}

const char* const prefixes =
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

const char* const marque = "# Miravel's factory presets (generer_preregles)";

int lv2 (const juce::File& bundle, const juce::String& uriPlugin)
{
    const auto manifeste = bundle.getChildFile ("manifest.ttl");
    if (! manifeste.existsAsFile())
    {
        std::cerr << "generer_preregles: no manifest in " << bundle.getFullPathName() << "\n";
        return 1;
    }

    // The state as the LV2 wrapper stores it: the plug-in's saved state under its
    // "StateString" property, in the framework's base64 text.
    juce::String ttl;
    ttl << prefixes << "\n";
    for (const auto& p : korvane::preregles::tous())
        ttl << "<" << uriPreregle (uriPlugin, p) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << uriPlugin << "> ;\n"
            << "\trdfs:label " << litteral (p.nom) << " ;\n"
            << "\trdfs:comment " << litteral (p.usage) << " ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << uriPlugin << ":StateString> " << litteral (korvane::preregles::etat (p).toBase64Encoding()) << "\n"
            << "\t] .\n\n";
    if (! ecrire (bundle.getChildFile ("presets.ttl"), ttl.toRawUTF8(), ttl.getNumBytesAsUTF8()))
        return 1;

    // The manifest: the framework declares its single program as a preset with an
    // empty name (choosing it does nothing); hosts would list it beside ours.
    // Declarations from an earlier run are replaced.
    juce::StringArray lignes;
    lignes.addLines (manifeste.loadFileAsString());
    juce::StringArray gardees;
    const auto debutProgramme = "<" + uriPlugin + ":preset";
    for (int i = 0; i < lignes.size(); ++i)
    {
        if (lignes[i] == marque)
            break;
        if (lignes[i].startsWith (debutProgramme))
        {
            while (i < lignes.size() && ! lignes[i].trimEnd().endsWith (" ."))
                ++i;
            while (i + 1 < lignes.size() && lignes[i + 1].trim().isEmpty())
                ++i;
            continue;
        }
        gardees.add (lignes[i]);
    }
    while (gardees.size() > 0 && gardees[gardees.size() - 1].trim().isEmpty())
        gardees.remove (gardees.size() - 1);

    juce::String texte = gardees.joinIntoString ("\n");
    texte << "\n\n" << marque << "\n" << prefixes << "\n";
    for (const auto& p : korvane::preregles::tous())
        texte << "<" << uriPreregle (uriPlugin, p) << ">\n"
              << "\ta pset:Preset ;\n"
              << "\tlv2:appliesTo <" << uriPlugin << "> ;\n"
              << "\trdfs:label " << litteral (p.nom) << " ;\n"
              << "\trdfs:seeAlso <presets.ttl> .\n\n";
    if (! ecrire (manifeste, texte.toRawUTF8(), texte.getNumBytesAsUTF8()))
        return 1;

    std::cout << "generer_preregles: " << korvane::preregles::tous().size() << " LV2 presets in "
              << bundle.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (mode == "vst3" && argc == 3)
        return vst3 (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    if (mode == "lv2" && argc == 4)
        return lv2 (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])),
                    juce::String::fromUTF8 (argv[3]));
    std::cerr << "usage: generer_preregles vst3 FOLDER | generer_preregles lv2 BUNDLE PLUGIN_URI\n";
    return 2;
}
