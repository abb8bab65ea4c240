// The build step that mends the LV2 bundle's Turtle files (tools/corriger_ttl_lv2),
// run on a small bundle in the framework's shape (tests/lv2) and on the built one.
#include <juce_core/juce_core.h>

#include "Aide.h"

#include <gtest/gtest.h>

namespace
{
const char* const fichiers[] = { "dsp.ttl", "manifest.ttl", "ui.ttl" };

essai::Sortie corriger (const juce::File& bundle)
{
    return essai::lancer ({ MIRAVEL_CORRIGER_TTL, bundle.getFullPathName() }, 30000);
}

juce::StringArray contenus (const juce::File& bundle)
{
    juce::StringArray t;
    for (auto* nom : fichiers)
        t.add (bundle.getChildFile (nom).loadFileAsString());
    return t;
}

// A copy of `source` in a fresh temporary folder.
struct Copie
{
    explicit Copie (const juce::File& source)
    {
        dossier.deleteRecursively();
        EXPECT_TRUE (source.copyDirectoryTo (dossier));
    }
    ~Copie() { dossier.deleteRecursively(); }

    juce::File dossier = juce::File::createTempFile ("lv2");
};

// The statements of the subject whose line starts with `sujet`, up to its final " .".
juce::String blocDe (const juce::String& texte, const juce::String& sujet)
{
    const int debut = texte.indexOf ("\n" + sujet);
    if (debut < 0)
        return {};
    const int fin = texte.indexOf (debut, " .\n");
    return texte.substring (debut, fin < 0 ? texte.length() : fin + 2);
}

juce::StringArray valeursDesPoints (const juce::String& bloc)
{
    juce::StringArray v;
    for (auto ligne : juce::StringArray::fromLines (bloc))
        if (ligne.trim().startsWith ("rdf:value "))
            v.add (ligne.trim().fromFirstOccurrenceOf ("rdf:value ", false, false).upToFirstOccurrenceOf (" ", false, false));
    return v;
}
} // namespace

TEST (TtlLv2, CorrigeUneFoisPourToutes)
{
    Copie copie (juce::File (MIRAVEL_TTL_MODELE));
    const auto premier = corriger (copie.dossier);
    ASSERT_EQ (premier.code, 0) << premier.texte;
    const auto apres = contenus (copie.dossier);

    // Choices by index in their own range; the switch was already right (0 … 1).
    EXPECT_EQ (valeursDesPoints (blocDe (apres[0], "plug:note")).joinIntoString (" "), "0 1 2 3 4 5");
    EXPECT_EQ (valeursDesPoints (blocDe (apres[0], "plug:sync")).joinIntoString (" "), "0 1");
    EXPECT_FALSE (apres[0].contains ("foaf:mbox"));
    EXPECT_TRUE (apres[0].contains ("foaf:homepage <https://korvane.fr> ;"));

    const auto ui = blocDe (apres[1], "<https://korvane.fr/plugins/miravel:UI>");
    EXPECT_TRUE (ui.contains ("\tlv2:optionalFeature ui:noUserResize ;\n")) << apres[1];
    EXPECT_EQ (apres[1].indexOf ("noUserResize"), apres[1].lastIndexOf ("noUserResize"));
    EXPECT_FALSE (blocDe (apres[1], "<https://korvane.fr/plugins/miravel>").contains ("noUserResize"));

    // Again: nothing moves, scale points above all.
    const auto second = corriger (copie.dossier);
    ASSERT_EQ (second.code, 0) << second.texte;
    EXPECT_TRUE (second.texte.contains ("0 scale points put in plain units")) << second.texte;
    const auto encore = contenus (copie.dossier);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (encore[i], apres[i]) << fichiers[i];
}

TEST (TtlLv2, RefuseCeQuIlNeConnaitPas)
{
    const struct { const char* quoi; const char* fichier; const char* avant; const char* apres; const char* message; } cas[] = {
        { "points neither normalised nor plain", "dsp.ttl", "rdf:value 0.4 ;", "rdf:value 0.45 ;", "neither normalised" },
        { "points not one per step of the range", "dsp.ttl", "lv2:maximum 5\t ;", "lv2:maximum 7\t ;", "not one per step" },
        { "a value that is not a number", "dsp.ttl", "rdf:value 0.4 ;", "rdf:value x ;", "unexpected value" },
        { "a real address", "dsp.ttl", "foaf:mbox <> ;", "foaf:mbox \"nobody\" ;", "unexpected e-mail" },
        { "another description", "dsp.ttl", "@prefix lv2:", "@prefix lv3:", "not the plug-in description" },
        { "another editor type", "manifest.ttl", "a ui:X11UI ;", "a ui:GtkUI ;", "unexpected editor type" },
        { "another feature", "manifest.ttl", "a ui:X11UI ;", "a ui:X11UI ;\n\tlv2:optionalFeature ui:resize ;", "unexpected feature" },
        { "a resizable editor", "ui.ttl", "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options",
          "\t\tui:resize ,\n\t\topts:interface ,\n\t\topts:options", "resizable" },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.quoi);
        Copie copie (juce::File (MIRAVEL_TTL_MODELE));
        auto f = copie.dossier.getChildFile (c.fichier);
        const auto texte = f.loadFileAsString();
        ASSERT_TRUE (texte.contains (c.avant));
        ASSERT_TRUE (f.replaceWithText (texte.replace (c.avant, c.apres), false, false, "\n"));
        const auto avant = contenus (copie.dossier);

        const auto s = corriger (copie.dossier);
        EXPECT_NE (s.code, 0);
        EXPECT_TRUE (s.texte.contains (copie.dossier.getChildFile (c.fichier).getFullPathName() + ":")) << s.texte;
        EXPECT_TRUE (s.texte.contains (c.message)) << s.texte;
        EXPECT_EQ (contenus (copie.dossier), avant);   // nothing written, not even the other files
    }

    Copie copie (juce::File (MIRAVEL_TTL_MODELE));
    copie.dossier.getChildFile ("ui.ttl").deleteFile();
    const auto s = corriger (copie.dossier);
    EXPECT_NE (s.code, 0);
    EXPECT_TRUE (s.texte.contains ("cannot read")) << s.texte;
}

// What hosts read: the editor fixed in the manifest, no empty address, and the
// build's own step has nothing left to do.
TEST (TtlLv2, BundleConstruit)
{
    const juce::File bundle (MIRAVEL_LV2_CONSTRUIT);
    const auto t = contenus (bundle);
    const auto ui = blocDe (t[1], "<https://korvane.fr/plugins/miravel:UI>");
    EXPECT_TRUE (ui.contains ("a ui:X11UI ;")) << t[1];
    EXPECT_TRUE (ui.contains ("\tlv2:optionalFeature ui:noUserResize ;\n")) << t[1];
    EXPECT_FALSE (t[0].contains ("foaf:mbox"));
    EXPECT_EQ (valeursDesPoints (blocDe (t[0], "plug:note")).joinIntoString (" "), "0 1 2 3 4 5");

    Copie copie (bundle);
    const auto s = corriger (copie.dossier);
    ASSERT_EQ (s.code, 0) << s.texte;
    EXPECT_EQ (contenus (copie.dossier), t);
}
