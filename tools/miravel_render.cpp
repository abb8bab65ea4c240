// Offline renderer: runs an audio file (or a generated test signal) through the
// Miravel VST3 or LV2 bundle, loaded as a DAW loads it, and writes the result
// with every echo of its tail.
#include "autoreglage/Auto.h"
#include "dsp/Reglages.h"
#include "dsp/TableParametres.h"
#include "dsp/Texte.h"
#include "plugin/Preregles.h"
#include "tools/hote/HotePlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <optional>

namespace
{
const char* const aide =
    "Usage: miravel-render [options] [input.wav] output.wav\n"
    "       miravel-render --auto [--track NAME] [--tempo BPM] input.wav [output.wav]\n"
    "\n"
    "Renders a mono or stereo audio file through the Miravel VST3 or LV2 plug-in and\n"
    "writes a 24-bit WAV (32-bit float with --float) with as many channels. A 24-bit\n"
    "file cannot hold more than 0 dBFS: when the output peaks above, the peak is\n"
    "reported and --float keeps it whole.\n"
    "Without an input file, a short generated test signal is rendered.\n"
    "\n"
    "The echoes' tail follows the input until the output has stayed below -100 dBFS\n"
    "for one echo period plus one second, up to 10 minutes. With feedback above 100 %\n"
    "the echoes hold and never die away: the tail then stops at --tail-max.\n"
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
    "      --tail-max S     longest tail in seconds, 0 to 600 (default: 10 minutes; with\n"
    "                       feedback above 100 %, the tail the plug-in reports)\n"
    "      --float          write a 32-bit floating-point WAV (nothing clips)\n"
    "      --seconds N      length of the generated test signal (default 4)\n"
    "      --rate HZ        sample rate of the generated test signal (default 48000)\n"
    "  -h, --help           show this help\n";

// The longest tail a render appends, in seconds.
constexpr double limiteQueue = 600.0;
// The level under which the output counts as silent, −100 dBFS.
constexpr float seuilSilence = 1.0e-5f;

// Returns the exit status 1, so a caller can report and leave in one statement.
int echec (const juce::String& message)
{
    std::cerr << "miravel-render: " << message << std::endl;
    return 1;
}

// A peak of zero is handled apart, since gainToDecibels would give its floor of -200 instead of
// minus infinity. A peak of 1.0 prints "0.0 dBFS" and 0.5 prints "-6.0 dBFS".
juce::String decibels (float crete)
{
    return crete > 0.0f ? juce::String (juce::Decibels::gainToDecibels (crete, -200.0f), 1) + " dBFS"
                        : juce::String ("-inf dBFS");
}

// Looks at the first longueur samples only, so that padding or an unwritten end of a block does
// not count. The length must not exceed the buffer's.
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

    // A note starts only when more than a quarter of a second is left after its onset. Four
    // seconds give eight notes, at 0 to 3.5 s; a signal of 0.25 s or less stays silent.
    for (int i = 0; (double) i * 0.5 < secondes - 0.25; ++i)
    {
        const int debut = (int) std::lround ((double) i * 0.5 * frequence);
        // 0.12 s is 5760 samples at 48 kHz. By then the exponential has brought the note down to
        // about 3 % of its level, so stopping there is barely audible.
        const int duree = (int) std::lround (0.12 * frequence);
        const double f = notes[i % 4];

        for (int n = 0; n < duree && debut + n < audio.getNumSamples(); ++n)
        {
            const double t = n / frequence;
            const double attaque = std::min (1.0, t / 0.005);   // 5 ms: no click at the onset
            const auto v = (float) (0.5 * attaque * std::sin (juce::MathConstants<double>::twoPi * f * t) * std::exp (-t * 30.0));
            // The note's main side gets the full level and the other side half of it, about 6 dB
            // less. The sides swap with each note.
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
    // Both the write position and the length captured so far: it advances by what ajouterSiSonore
    // returns for each block of up to 512 samples.
    int position = 0;
    for (int debut = 0; debut < audio.getNumSamples(); debut += 512)
        position += korvane::autoreglage::ajouterSiSonore (capture, position, audio, debut,
                                                           std::min (512, audio.getNumSamples() - debut));
    // Shrinks the buffer to the part that was filled, keeping its content. Input without sound
    // leaves 0 samples, which executer turns away with its two-second minimum.
    capture.setSize (capture.getNumChannels(), position, true);
    return capture;
}

// What lireOptions gathers and executer acts on. An empty entree means the generated signal, and
// an empty sortie, possible with --auto only, means analysis without a render.
struct Options
{
    juce::File plugin;
    juce::File entree, sortie;
    juce::StringPairArray reglages;
    // The identifiers in the order first given, each once, while reglages holds the values. With
    // temps=250 and later temps=300, temps is applied once, with 300.
    juce::StringArray ordreReglages;
    double tempo = 120.0, secondes = 4.0, frequence = 48000.0;
    // Empty when --tail-max was not given, which differs from 0: an explicit 0 asks for no tail,
    // an empty one lets executer choose the limit.
    std::optional<double> queueMax;
    // Null without --preset. It points to an entry of the preset table and is not owned here.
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
    // On failure valeur is left untouched.
    if (! v)
        return false;
    valeur = *v;
    return true;
}

// Stops at the first error, returning false with erreur filled in. Only the form of the arguments
// is judged here; whether files exist and parameters are known is found out later, in executer.
bool lireOptions (const juce::StringArray& args, Options& o, juce::String& erreur)
{
    juce::StringArray fichiers;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // again as an option or a file. A value may start with a dash, as a negative number does.
        const auto suivant = [&] (juce::String& v)
        {
            if (i + 1 >= args.size()) { erreur = a + " needs a value"; return false; }
            v = args[++i];
            return true;
        };
        // Both bounds are included. It reports two kinds of error, a missing value through suivant
        // and a bad or out-of-range number by itself, so callers just return false.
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
        else if (a == "--tail-max") { double s; if (! nombre (s, 0.0, limiteQueue)) return false; o.queueMax = s; }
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
            // Splits at the first "=": "temps = 250" gives "temps" and "250" once trimmed. The
            // identifier is not checked yet, as the plug-in that knows the list is not loaded.
            const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto valeur = v.fromFirstOccurrenceOf ("=", false, false).trim();
            double x;
            if (id.isEmpty() || ! v.contains ("=") || ! lireNombre (valeur, x))
            {
                erreur = "--set expects ID=NUMBER, got '" + v + "'";
                return false;
            }
            // The text is stored rather than x, so that the clamping note can quote the value as
            // it was typed.
            o.reglages.set (id, valeur);
            o.ordreReglages.addIfNotAlreadyThere (id);
        }
        else if (a.startsWith ("-") && a.length() > 1) { erreur = "unknown option " + a + " (see --help)"; return false; }
        else fichiers.add (a);
    }

    // These modes need no files, so they leave before the file arguments are counted.
    if (o.aide || o.liste || o.listePreregles)
        return true;

    // getChildFile resolves a relative path against the working directory and takes an absolute
    // one as it is.
    const auto ici = juce::File::getCurrentWorkingDirectory();
    // A single file means the input here, but the output without --auto. That is why the two cases
    // are sorted out separately.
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
    // The bundle path set at build time is used only when nothing is installed in the home
    // directory. Without that macro, the installed path is returned even if it does not exist.
    if (! installe.exists())
        return juce::File (MIRAVEL_BUNDLE_CONSTRUIT);
   #endif
    return installe;
}

// Carries out the whole job and returns the exit status. The order matters: input and Auto
// analysis come before the plug-in is loaded, all settings before the tail length is worked out,
// and the output file is touched only once the renderer is ready.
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
            // The values come in the order of idsParametres, so one index serves both tables. The
            // same pairing applies the preset further down.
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

    // With --list no audio is read or generated, as only the plug-in's parameters are wanted.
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
            return echec ("only mono and stereo files are supported (" + o.entree.getFileName() + " has "
                          + juce::String (lecteur->numChannels) + " channels)");
        // No sound, no echoes: an empty file is most likely a failed export, not a wish for silence.
        if (lecteur->lengthInSamples <= 0)
            return echec ("the input file holds no audio (0 samples): " + o.entree.getFullPathName());
        // The cast binds before the shift, so the limit is 2^30 computed in 64 bits. Buffer
        // lengths are int, and a file at the limit still fits once padded to whole blocks.
        if (lecteur->lengthInSamples > (juce::int64) 1 << 30)
            return echec ("the input file is too long (more than 2^30 samples per channel)");

        // The file's own rate replaces --rate: the plug-in, the tail and the output all run at it,
        // and nothing is resampled.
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
        // Counts sound only, since quiet blocks were left out of the capture. At 48 kHz it takes
        // 96000 samples.
        if (capture.getNumSamples() < (int) (2.0 * frequence))
            return echec (juce::String::fromUTF8 ("Auto : je n'ai rien entendu : the input has less than two seconds of sound."));
        // Without --tempo the analysis receives 0, not the default of 120, so that it does not
        // take a default for a tempo the user stated. The render itself still runs at 120.
        const auto resultat = korvane::autoreglage::regler (capture, frequence, o.piste, o.tempoDonne ? o.tempo : 0.0);
        if (resultat.erreur.isNotEmpty())
            return echec ("Auto : " + resultat.erreur + ".");
        std::cout << "Auto: " << resultat.resume << "\n       ";
        for (const auto& [id, v] : resultat.reglages)
            std::cout << " " << id << "=" << v;
        std::cout << "\n";
        valeursAuto = resultat.reglages;
        // Without an output file the analysis was all that was asked, so the plug-in is never
        // loaded.
        if (o.sortie == juce::File())
            return 0;
    }

    // The one block size for preparing the plug-in, padding the input and rendering the tail. The
    // tail's bookkeeping counts on these being the same.
    constexpr int tailleBloc = 512;
    auto plugin = korvane::hote::charger (o.plugin, frequence, tailleBloc, erreur);
    if (plugin.instance == nullptr)
        return echec (erreur);

    // Refers into plugin, which owns the instance and must stay in scope until the render is over.
    auto& instance = *plugin.instance;
    const auto& d = plugin.description;
    std::cout << d.name << (d.version.isNotEmpty() ? " " + d.version : juce::String()) << " by " << d.manufacturerName
              << " (" << d.pluginFormatName << (d.pluginFormatName == "VST3" ? ", " + d.category : juce::String())
              << ") from " << o.plugin.getFullPathName() << "\n";

    // Index i names the same parameter in ids and in parametres. A parameter without an identifier
    // has an empty string in its place, so entries must not be removed from ids itself.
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

    // A value whose identifier the plug-in lacks is skipped here, whereas the preset and --set
    // stop with an error.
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
            // The empty entries are removed from a copy, because ids must stay aligned with
            // parametres.
            auto connus = ids;
            connus.removeEmptyStrings();
            return echec ("unknown parameter '" + id + "'; known: " + connus.joinIntoString (", "));
        }
        double valeur = o.reglages[id].getDoubleValue();
        // The plug-in clamps what it is given; the user hears about it.
        if (const auto* plage = korvane::chercherParametre (id.toRawUTF8()))
            if (valeur < plage->debut || valeur > plage->fin)
            {
                // The nearer end of the range: with a range of 0 to 120, 150 becomes 120 and -5
                // becomes 0. The note and the value sent then agree.
                const double borne = valeur < plage->debut ? plage->debut : plage->fin;
                std::cout << "Note:     " << id << "=" << o.reglages[id] << " is outside " << plage->debut << " ... " << plage->fin
                          << ": clamped to " << borne << "\n";
                valeur = borne;
            }
        korvane::hote::reglerValeur (*parametres[i], valeur);
    }

    // Placed after the settings are applied, so the list shows the values that --preset and --set
    // lead to.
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

    const int canaux = audio.getNumChannels();
    const int longueurEntree = audio.getNumSamples();
    const float creteEntree = crete (audio, longueurEntree);

    // The echo period and the feedback the render runs with, read back from the
    // plug-in: the tail's end follows them.
    const auto valeur = [&] (korvane::Parametre p)
    {
        // Falls back to the table's default when the plug-in has no such parameter or its plain
        // value cannot be read, so the tail can be worked out in any case.
        const auto& description = korvane::description (p);
        const int i = ids.indexOf (description.id);
        const auto v = i >= 0 && i < parametres.size() ? korvane::hote::valeurPlaine (*parametres[i]) : std::nullopt;
        return v.value_or ((double) description.defaut);
    };
    using P = korvane::Parametre;
    Reglages reglages;
    reglages.sync = valeur (P::sync) > 0.5;
    reglages.note = (int) std::lround (valeur (P::note));
    reglages.rythme = (int) std::lround (valeur (P::rythme));
    reglages.temps = (float) valeur (P::temps);
    reglages.tempo = o.tempo;
    // In seconds. It follows from the values just read and the host tempo, and sets both the
    // silence to wait for and the span over which a cut tail's level is measured.
    const double periode = reglages.tempsRetard();
    // Rounded to whole percent before the test: 100.4 counts as 100 and decays, 100.6 counts as
    // 101 and holds.
    const double feedback = std::round (valeur (P::feedback));
    const bool tenu = feedback > 100.0;   // the echoes hold: nothing decays to silence

    // Stays 0 with --no-tail. Otherwise --tail-max wins, then decaying echoes get the full 600 s
    // as a mere ceiling, and held echoes get the tail the plug-in reports, as silence would never
    // end them.
    double queueMax = 0.0;
    if (o.queue && o.queueMax)
        queueMax = *o.queueMax;
    else if (o.queue && ! tenu)
        queueMax = limiteQueue;
    else if (o.queue)
    {
        // The plug-in hears the host tempo with its first block, and its tail
        // follows the tempo: one silent block at the tempo before asking. Rendering
        // prepares the plug-in again, which clears what that block left.
        juce::AudioBuffer<float> amorce (canaux, tailleBloc);
        amorce.clear();
        korvane::hote::rendre (instance, amorce, frequence, tailleBloc, o.tempo);
        // A plug-in may report an infinite tail; the clamp brings that down to 600 s.
        queueMax = juce::jlimit (0.0, limiteQueue, instance.getTailLengthSeconds());
    }

    // One renderer serves the input and then every tail block, so the echoes in the delay line
    // carry over from one call to the next.
    korvane::hote::Rendu rendu (instance, canaux, frequence, tailleBloc, o.tempo);
    if (rendu.erreur().isNotEmpty())
        return echec (rendu.erreur());
    if (rendu.adaptation().isNotEmpty())
        std::cout << "Note:     " << rendu.adaptation() << "\n";

    std::cout << "Input:    " << origine << ", " << frequence << " Hz, " << canaux << " channel(s), "
              << juce::String ((double) longueurEntree / frequence, 2) << " s, peak " << decibels (creteEntree) << "\n";
    std::cout << "Settings: tempo " << o.tempo << " BPM";
    for (int i = 0; i < parametres.size(); ++i)
        if (ids[i].isNotEmpty())
            std::cout << ", " << parametres[i]->getName (64) << " " << korvane::hote::texteValeur (*parametres[i]);
    std::cout << "\n";

    // A JUCE output stream on an existing file appends to it, so the old file has to go first. The
    // input is already in memory, so input and output may even be the same path.
    o.sortie.deleteFile();
    auto flux = o.sortie.createOutputStream();
    if (flux == nullptr)
        return echec ("cannot write " + o.sortie.getFullPathName());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> ecrivain (
        wav.createWriterFor (flux.get(), frequence, (unsigned int) canaux, o.flottant ? 32 : 24, {}, 0));
    if (ecrivain == nullptr)
        return echec ("cannot write a WAV file at " + juce::String (frequence) + " Hz");
    // On success the writer owns the stream and will delete it, so flux must let go. When creation
    // fails the stream still belongs to flux, which is why this comes after the null check.
    flux.release();

    // The input, padded to whole blocks: the tail goes on block for block, as a
    // longer input would have (a file ending in silence renders the same echoes).
    const int grille = (longueurEntree + tailleBloc - 1) / tailleBloc * tailleBloc;
    // The old samples are kept and the added ones cleared, so the plug-in hears silence in the
    // padding. The next line then replaces the input by the output in the same buffer.
    audio.setSize (canaux, grille, true, true);
    rendu.traiter (audio, 0, grille);

    // The output ends once it has stayed below −100 dBFS for one echo period plus
    // a second (every echo still in the line has come out by then), or at the limit.
    const auto calme = (juce::int64) std::ceil ((periode + 1.0) * frequence);
    // Counted from the end of the real input, not of the padding, so a tail of 2 s is exactly that
    // whatever the input's length.
    const auto limite = (juce::int64) longueurEntree + (juce::int64) std::llround (queueMax * frequence);
    // Starting at -1 makes the quiet count from sample 0 when the output never sounds.
    juce::int64 dernierSon = -1;   // the last sample at or above −100 dBFS
    const auto noterSon = [&] (const juce::AudioBuffer<float>& b, int n, juce::int64 position)
    {
        for (int c = 0; c < canaux; ++c)
        {
            const float* x = b.getReadPointer (c);
            // Searches backwards and stops at the first loud sample, or once it reaches the last
            // one already known. The second channel thus only searches what could move the mark
            // further on.
            for (int k = n - 1; k >= 0 && position + k > dernierSon; --k)
                if (std::abs (x[k]) >= seuilSilence)
                {
                    dernierSon = position + k;
                    break;
                }
        }
    };
    // The end as known so far, never before the input's end nor past the limit. With 96000 input
    // samples, the last sound at 119999 and 60000 of quiet, it is 180000, if the limit allows.
    const auto finVoulue = [&]
    {
        return o.queue ? juce::jmax ((juce::int64) longueurEntree, juce::jmin (limite, dernierSon + 1 + calme))
                       : (juce::int64) longueurEntree;
    };

    // The whole padded buffer is searched: the output over the padding already belongs to the
    // tail.
    noterSon (audio, grille, 0);
    juce::int64 fin = finVoulue();
    float creteSortie = 0.0f;
    std::vector<float> cretesQueue;   // the peak of each tail block written, for the level where it stops
    const auto ecrire = [&] (const juce::AudioBuffer<float>& b, int n)
    {
        // The peak is taken before writing and from the written samples only, so it shows levels
        // that a 24-bit file cannot hold.
        creteSortie = juce::jmax (creteSortie, crete (b, n));
        return ecrivain->writeFromAudioSampleBuffer (b, 0, n);
    };

    // Stops inside the padding when the end falls there. With --no-tail, an input of 48100 samples
    // writes 48100, not 48128.
    auto ecrit = juce::jmin ((juce::int64) grille, fin);
    if (! ecrire (audio, (int) ecrit))
        return echec ("writing " + o.sortie.getFullPathName() + " failed");

    juce::AudioBuffer<float> bloc (canaux, tailleBloc);
    // rendus is the position of the block being rendered. The loop is entered only if the whole
    // padded buffer was written, so ecrit equals rendus at the start of each turn and only the
    // last block can be written in part.
    for (auto rendus = (juce::int64) grille; ecrit < fin; rendus += tailleBloc)
    {
        bloc.clear();
        rendu.traiter (bloc, 0, tailleBloc);
        noterSon (bloc, tailleBloc, rendus);
        // An echo found in this block pushes the end back. The mark only moves forward, so the end
        // never shrinks and n is at least 1.
        fin = finVoulue();
        const int n = (int) juce::jmin ((juce::int64) tailleBloc, fin - ecrit);
        if (! ecrire (bloc, n))
            return echec ("writing " + o.sortie.getFullPathName() + " failed");
        cretesQueue.push_back (crete (bloc, n));
        ecrit += n;
    }
    // Destroying the writer completes the WAV header with the final length and closes the file, so
    // it comes before the result is reported.
    ecrivain.reset();

    const double queue = (double) (ecrit - longueurEntree) / frequence;
    std::cout << "Output:   " << o.sortie.getFullPathName() << ", " << (o.flottant ? "32-bit float" : "24-bit") << ", "
              << juce::String ((double) ecrit / frequence, 2) << " s (tail " << juce::String (queue, 2)
              << " s), peak " << decibels (creteSortie) << "\n";

    // True when the quiet required would have ended past the limit, that is, when the limit and
    // not silence stopped the tail.
    if (o.queue && dernierSon + 1 + calme > limite)
    {
        // Cut with echoes still sounding: say where, and how loud they still were over the last period.
        float niveau = 0.0f;
        auto reste = (juce::int64) std::ceil (periode * frequence);
        // Goes back from the last block until a period is covered, counting whole blocks: 12000
        // samples take 24 of them.
        for (auto k = cretesQueue.rbegin(); k != cretesQueue.rend() && reste > 0; ++k, reste -= tailleBloc)
            niveau = juce::jmax (niveau, *k);
        if (reste > 0)
        {
            // When the tail blocks hold less than a period, the rest is looked up at the end of
            // the first part written, which audio still holds. With 48128 samples there and 5000
            // left to cover, the search starts at 43128; it never starts before 0.
            const auto debut = juce::jmax ((juce::int64) 0, juce::jmin ((juce::int64) grille, ecrit) - reste);
            for (int c = 0; c < canaux; ++c)
                niveau = juce::jmax (niveau, audio.getMagnitude (c, (int) debut, (int) (juce::jmin ((juce::int64) grille, ecrit) - debut)));
        }
        const auto ou = juce::String (queue, 1) + " s";
        // The note names what stopped the tail: held echoes first, whichever limit applied, then
        // the 10-minute ceiling, which --tail-max 600 also reaches, and last a shorter --tail-max.
        if (tenu)
            std::cout << "Note:     feedback " << feedback << " % holds the echoes, they never die away: the tail stops at "
                      << ou << (o.queueMax ? " (--tail-max)" : " (the tail the plug-in reports; --tail-max sets it)")
                      << ", where the echoes are at " << decibels (niveau) << "\n";
        else if (queueMax >= limiteQueue)
            std::cout << "Note:     the tail was cut at the 10-minute limit, where the echoes are still at "
                      << decibels (niveau) << "\n";
        else
            std::cout << "Note:     the tail was cut at " << ou << " (--tail-max), where the echoes are still at "
                      << decibels (niveau) << "\n";
    }

    // 1.0 is full scale, so a peak of exactly 0 dBFS brings no warning.
    if (! o.flottant && creteSortie > 1.0f)
        std::cout << "Warning:  the output peaks at +" << juce::String (juce::Decibels::gainToDecibels (creteSortie), 1)
                  << " dBFS and is clipped in a 24-bit file; --float keeps it whole\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Must exist before any plug-in is loaded and outlive it. The plug-in is a local of executer,
    // so it is gone before this is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    // Starts at 1 to skip the program's name. Reading the arguments as UTF-8 keeps accents in
    // paths and track names.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return executer (args);
}
