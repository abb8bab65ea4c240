// Offline renderer: runs an audio file (or a generated test signal) through the
// Miravel VST3 bundle, loaded as a DAW loads it, and writes the result.
#include "autoreglage/Auto.h"
#include "dsp/TableParametres.h"
#include "dsp/Texte.h"
#include "plugin/Preregles.h"
#include "tools/hote/HotePlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>

namespace
{
const char* const aide =
    "Usage: miravel-render [options] [input.wav] output.wav\n"
    "       miravel-render --auto [--track NAME] [--tempo BPM] input.wav [output.wav]\n"
    "\n"
    "Renders an audio file through the Miravel VST3 plug-in and writes a 24-bit WAV\n"
    "(32-bit float with --float). A 24-bit file cannot hold more than 0 dBFS: when the\n"
    "output peaks above, the peak is reported and --float keeps it whole.\n"
    "Without an input file, a short generated test signal is rendered.\n"
    "\n"
    "Options:\n"
    "  -p, --plugin PATH    plug-in bundle to load, .vst3 or .lv2 (default: ~/.vst3/Miravel.vst3)\n"
    "  -s, --set ID=VALUE   set a parameter to a plain value in its own units; choices\n"
    "                       by index, switches 0 or 1 (repeatable), e.g. --set temps=250;\n"
    "                       a value outside the parameter's range is clamped, and said so\n"
    "      --preset NAME    start from a factory preset (its name or identifier, see\n"
    "                       --list-presets); --auto and --set values apply on top\n"
    "      --list-presets   print the factory presets, then exit\n"
    "  -t, --tempo BPM      host tempo reported to the plug-in (default 120)\n"
    "  -a, --auto           choose the settings as the Auto button does: listen to the first\n"
    "                       six seconds of sound of the input, recognise the source, print the\n"
    "                       summary and the values, then render with them (when an output is\n"
    "                       given). --set values apply on top\n"
    "      --track NAME     track name the Auto analysis takes into account (e.g. \"Lead Vox\")\n"
    "  -l, --list           print the plug-in's identity and parameters, then exit\n"
    "      --no-tail        do not append the echoes' tail after the input\n"
    "      --float          write a 32-bit floating-point WAV (nothing clips)\n"
    "      --seconds N      length of the generated test signal (default 4)\n"
    "      --rate HZ        sample rate of the generated test signal (default 48000)\n"
    "  -h, --help           show this help\n";

int echec (const juce::String& message)
{
    std::cerr << "miravel-render: " << message << std::endl;
    return 1;
}

juce::String decibels (float crete)
{
    return crete > 0.0f ? juce::String (juce::Decibels::gainToDecibels (crete, -200.0f), 1) + " dBFS"
                        : juce::String ("-inf dBFS");
}

float crete (const juce::AudioBuffer<float>& audio, int longueur)
{
    float maxi = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        maxi = juce::jmax (maxi, audio.getMagnitude (c, 0, longueur));
    return maxi;
}

// Short plucked notes on the beat, left and right in turn: echoes are easy to hear.
juce::AudioBuffer<float> signalEssai (double frequence, double secondes)
{
    juce::AudioBuffer<float> audio (2, (int) std::lround (frequence * secondes));
    audio.clear();
    const double notes[] = { 440.0, 554.37, 659.26, 880.0 };

    for (int i = 0; (double) i * 0.5 < secondes - 0.25; ++i)
    {
        const int debut = (int) std::lround ((double) i * 0.5 * frequence);
        const int duree = (int) std::lround (0.12 * frequence);
        const double f = notes[i % 4];

        for (int n = 0; n < duree && debut + n < audio.getNumSamples(); ++n)
        {
            const double t = n / frequence;
            const double attaque = std::min (1.0, t / 0.005);   // 5 ms: no click at the onset
            const auto v = (float) (0.5 * attaque * std::sin (juce::MathConstants<double>::twoPi * f * t) * std::exp (-t * 30.0));
            audio.addSample (i % 2, debut + n, v);
            audio.addSample (1 - i % 2, debut + n, 0.5f * v);
        }
    }

    return audio;
}

// What the Auto button would hear: the first six seconds of blocks with sound
// (peak at least −60 dBFS), as the plug-in captures them during playback.
juce::AudioBuffer<float> captureCommeLePlugin (const juce::AudioBuffer<float>& audio, double frequence)
{
    juce::AudioBuffer<float> capture (std::min (2, audio.getNumChannels()), (int) std::ceil (6.0 * frequence));
    int position = 0;
    for (int debut = 0; debut < audio.getNumSamples(); debut += 512)
        position += korvane::autoreglage::ajouterSiSonore (capture, position, audio, debut,
                                                           std::min (512, audio.getNumSamples() - debut));
    capture.setSize (capture.getNumChannels(), position, true);
    return capture;
}

struct Options
{
    juce::File plugin;
    juce::File entree, sortie;
    juce::StringPairArray reglages;
    juce::StringArray ordreReglages;
    double tempo = 120.0, secondes = 4.0, frequence = 48000.0;
    const korvane::preregles::Preregle* preregle = nullptr;
    bool listePreregles = false;
    bool liste = false, queue = true, aide = false, automatique = false, tempoDonne = false, flottant = false;
    juce::String piste;
};

// A whole finite decimal, read as saved states are ("1-2" or "e5" are not numbers).
bool lireNombre (const juce::String& texte, double& valeur)
{
    const auto t = texte.trim().toStdString();
    const auto v = korvane::texte::nombreExact (t.data(), t.size(), korvane::texte::Forme::souple);
    if (! v)
        return false;
    valeur = *v;
    return true;
}

bool lireOptions (const juce::StringArray& args, Options& o, juce::String& erreur)
{
    juce::StringArray fichiers;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const auto suivant = [&] (juce::String& v)
        {
            if (i + 1 >= args.size()) { erreur = a + " needs a value"; return false; }
            v = args[++i];
            return true;
        };
        const auto nombre = [&] (double& v, double mini, double maxi)
        {
            juce::String t;
            if (! suivant (t)) return false;
            if (! lireNombre (t, v) || v < mini || v > maxi)
            {
                erreur = a + ": expected a number from " + juce::String (mini) + " to " + juce::String (maxi) + ", got '" + t + "'";
                return false;
            }
            return true;
        };

        juce::String v;
        if (a == "-h" || a == "--help") o.aide = true;
        else if (a == "-l" || a == "--list") o.liste = true;
        else if (a == "--no-tail") o.queue = false;
        else if (a == "--list-presets") o.listePreregles = true;
        else if (a == "--preset")
        {
            if (! suivant (v)) return false;
            o.preregle = korvane::preregles::chercher (v);
            if (o.preregle == nullptr)
            {
                erreur = "unknown preset '" + v + "' (see --list-presets)";
                return false;
            }
        }
        else if (a == "--float") o.flottant = true;
        else if (a == "-p" || a == "--plugin") { if (! suivant (v)) return false; o.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (v); }
        else if (a == "-t" || a == "--tempo") { if (! nombre (o.tempo, 20.0, 999.0)) return false; o.tempoDonne = true; }
        else if (a == "-a" || a == "--auto") o.automatique = true;
        else if (a == "--track") { if (! suivant (o.piste)) return false; }
        else if (a == "--seconds") { if (! nombre (o.secondes, 0.1, 600.0)) return false; }
        else if (a == "--rate") { if (! nombre (o.frequence, 8000.0, 384000.0)) return false; }
        else if (a == "-s" || a == "--set")
        {
            if (! suivant (v)) return false;
            const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto valeur = v.fromFirstOccurrenceOf ("=", false, false).trim();
            double x;
            if (id.isEmpty() || ! v.contains ("=") || ! lireNombre (valeur, x))
            {
                erreur = "--set expects ID=NUMBER, got '" + v + "'";
                return false;
            }
            o.reglages.set (id, valeur);
            o.ordreReglages.addIfNotAlreadyThere (id);
        }
        else if (a.startsWith ("-") && a.length() > 1) { erreur = "unknown option " + a + " (see --help)"; return false; }
        else fichiers.add (a);
    }

    if (o.aide || o.liste || o.listePreregles)
        return true;

    const auto ici = juce::File::getCurrentWorkingDirectory();
    if (o.automatique)
    {
        if (fichiers.isEmpty() || fichiers.size() > 2)
        {
            erreur = "--auto needs an input file, and at most an output file (see --help)";
            return false;
        }
        o.entree = ici.getChildFile (fichiers[0]);
        if (fichiers.size() == 2)
            o.sortie = ici.getChildFile (fichiers[1]);
        return true;
    }
    if (fichiers.size() == 1) o.sortie = ici.getChildFile (fichiers[0]);
    else if (fichiers.size() == 2) { o.entree = ici.getChildFile (fichiers[0]); o.sortie = ici.getChildFile (fichiers[1]); }
    else { erreur = fichiers.isEmpty() ? "no output file given (see --help)" : "too many file arguments (see --help)"; return false; }
    return true;
}

juce::File pluginParDefaut()
{
    const auto installe = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Miravel.vst3");
   #ifdef MIRAVEL_BUNDLE_CONSTRUIT
    if (! installe.exists())
        return juce::File (MIRAVEL_BUNDLE_CONSTRUIT);
   #endif
    return installe;
}

int executer (const juce::StringArray& args)
{
    Options o;
    juce::String erreur;

    if (! lireOptions (args, o, erreur))
        return echec (erreur);

    if (o.aide)
    {
        std::cout << aide;
        return 0;
    }

    if (o.listePreregles)
    {
        for (const auto& p : korvane::preregles::tous())
        {
            std::cout << p.nom << "  (" << p.identifiant << "): " << p.usage << "\n       ";
            const auto v = korvane::preregles::valeurs (p.reglages);
            for (size_t i = 0; i < v.size(); ++i)
                std::cout << " " << korvane::idsParametres[i] << "=" << v[i];
            std::cout << "\n";
        }
        return 0;
    }

    if (o.plugin == juce::File())
        o.plugin = pluginParDefaut();

    // Read the input first: a bad file is reported before any plug-in work.
    juce::AudioBuffer<float> audio;
    double frequence = o.frequence;
    juce::String origine = "generated test signal";

    if (! o.liste && o.entree != juce::File())
    {
        if (! o.entree.existsAsFile())
            return echec ("input file not found: " + o.entree.getFullPathName());

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> lecteur (formats.createReaderFor (o.entree));

        if (lecteur == nullptr)
            return echec ("cannot read audio from " + o.entree.getFullPathName());
        if (lecteur->numChannels < 1 || lecteur->numChannels > 2)
            return echec ("only mono and stereo files are supported (" + juce::String (lecteur->numChannels) + " channels)");
        if (lecteur->lengthInSamples <= 0 || lecteur->lengthInSamples > (juce::int64) 1 << 30)
            return echec ("the input file is empty or too long");

        frequence = lecteur->sampleRate;
        audio.setSize ((int) lecteur->numChannels, (int) lecteur->lengthInSamples);
        lecteur->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        origine = o.entree.getFullPathName();
    }
    else if (! o.liste)
    {
        audio = signalEssai (frequence, o.secondes);
    }

    std::vector<std::pair<juce::String, float>> valeursAuto;
    if (o.automatique)
    {
        const auto capture = captureCommeLePlugin (audio, frequence);
        if (capture.getNumSamples() < (int) (2.0 * frequence))
            return echec (juce::String::fromUTF8 ("Auto : je n'ai rien entendu : the input has less than two seconds of sound."));
        const auto resultat = korvane::autoreglage::regler (capture, frequence, o.piste, o.tempoDonne ? o.tempo : 0.0);
        if (resultat.erreur.isNotEmpty())
            return echec ("Auto : " + resultat.erreur + ".");
        std::cout << "Auto: " << resultat.resume << "\n       ";
        for (const auto& [id, v] : resultat.reglages)
            std::cout << " " << id << "=" << v;
        std::cout << "\n";
        valeursAuto = resultat.reglages;
        if (o.sortie == juce::File())
            return 0;
    }

    constexpr int tailleBloc = 512;
    auto plugin = korvane::hote::charger (o.plugin, frequence, tailleBloc, erreur);
    if (plugin.instance == nullptr)
        return echec (erreur);

    auto& instance = *plugin.instance;
    const auto& d = plugin.description;
    std::cout << d.name << (d.version.isNotEmpty() ? " " + d.version : juce::String()) << " by " << d.manufacturerName
              << " (" << d.pluginFormatName << (d.pluginFormatName == "VST3" ? ", " + d.category : juce::String())
              << ") from " << o.plugin.getFullPathName() << "\n";

    const auto ids = korvane::hote::identifiants (instance);
    const auto parametres = instance.getParameters();

    // The preset first, then the Auto's choice, then the values given one by one.
    if (o.preregle != nullptr)
    {
        const auto v = korvane::preregles::valeurs (o.preregle->reglages);
        for (size_t k = 0; k < v.size(); ++k)
        {
            const int i = ids.indexOf (korvane::idsParametres[k]);
            if (i < 0 || i >= parametres.size())
                return echec (juce::String ("the plug-in has no parameter '") + korvane::idsParametres[k] + "'");
            korvane::hote::reglerValeur (*parametres[i], v[k]);
        }
        std::cout << "Preset:   " << o.preregle->nom << "\n";
    }

    for (const auto& [id, v] : valeursAuto)
    {
        const int i = ids.indexOf (id);
        if (i >= 0 && i < parametres.size())
            korvane::hote::reglerValeur (*parametres[i], v);
    }

    for (const auto& id : o.ordreReglages)
    {
        const int i = ids.indexOf (id);
        if (i < 0 || i >= parametres.size())
        {
            auto connus = ids;
            connus.removeEmptyStrings();
            return echec ("unknown parameter '" + id + "'; known: " + connus.joinIntoString (", "));
        }
        double valeur = o.reglages[id].getDoubleValue();
        // The plug-in clamps what it is given; the user hears about it.
        if (const auto* plage = korvane::chercherParametre (id.toRawUTF8()))
            if (valeur < plage->debut || valeur > plage->fin)
            {
                const double borne = valeur < plage->debut ? plage->debut : plage->fin;
                std::cout << "Note:     " << id << "=" << o.reglages[id] << " is outside " << plage->debut << " ... " << plage->fin
                          << ": clamped to " << borne << "\n";
                valeur = borne;
            }
        korvane::hote::reglerValeur (*parametres[i], valeur);
    }

    if (o.liste)
    {
        std::cout << "Parameters:\n";
        for (int i = 0; i < parametres.size(); ++i)
        {
            auto* p = parametres[i];
            const auto id = ids[i].isNotEmpty() ? ids[i] : juce::String ("(host)");
            std::printf ("  %-11s %-11s %s\n", id.toRawUTF8(), p->getName (64).toRawUTF8(),
                         korvane::hote::texteValeur (*p).toRawUTF8());
        }
        return 0;
    }

    const int longueurEntree = audio.getNumSamples();
    if (o.queue)
    {
        // The plug-in hears the host tempo with its first block, and its tail
        // follows the tempo: one silent block at the tempo before asking. Rendering
        // prepares the plug-in again, which clears what that block left.
        juce::AudioBuffer<float> amorce (audio.getNumChannels(), tailleBloc);
        amorce.clear();
        korvane::hote::rendre (instance, amorce, frequence, tailleBloc, o.tempo);
    }
    const double queue = o.queue ? juce::jlimit (0.0, 20.0, instance.getTailLengthSeconds()) : 0.0;
    const float creteEntree = crete (audio, longueurEntree);
    audio.setSize (audio.getNumChannels(), longueurEntree + (int) std::lround (queue * frequence), true, true);

    korvane::hote::rendre (instance, audio, frequence, tailleBloc, o.tempo);

    std::cout << "Input:    " << origine << ", " << frequence << " Hz, " << audio.getNumChannels() << " channel(s), "
              << juce::String ((double) longueurEntree / frequence, 2) << " s, peak " << decibels (creteEntree) << "\n";
    std::cout << "Settings: tempo " << o.tempo << " BPM";
    for (int i = 0; i < parametres.size(); ++i)
        if (ids[i].isNotEmpty())
            std::cout << ", " << parametres[i]->getName (64) << " " << korvane::hote::texteValeur (*parametres[i]);
    std::cout << "\n";

    o.sortie.deleteFile();
    auto flux = o.sortie.createOutputStream();
    if (flux == nullptr)
        return echec ("cannot write " + o.sortie.getFullPathName());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> ecrivain (
        wav.createWriterFor (flux.get(), frequence, (unsigned int) audio.getNumChannels(), o.flottant ? 32 : 24, {}, 0));
    if (ecrivain == nullptr)
        return echec ("cannot write a WAV file at " + juce::String (frequence) + " Hz");
    flux.release();

    if (! ecrivain->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return echec ("writing " + o.sortie.getFullPathName() + " failed");
    ecrivain.reset();

    const float creteSortie = crete (audio, audio.getNumSamples());
    std::cout << "Output:   " << o.sortie.getFullPathName() << ", " << (o.flottant ? "32-bit float" : "24-bit") << ", "
              << juce::String (audio.getNumSamples() / frequence, 2) << " s (tail " << juce::String (queue, 2)
              << " s), peak " << decibels (creteSortie) << "\n";
    if (! o.flottant && creteSortie > 1.0f)
        std::cout << "Warning:  the output peaks at +" << juce::String (juce::Decibels::gainToDecibels (creteSortie), 1)
                  << " dBFS and is clipped in a 24-bit file; --float keeps it whole\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return executer (args);
}
