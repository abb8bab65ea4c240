#include "tools/hote/HotePlugin.h"

#include "dsp/Texte.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace korvane::hote
{
namespace
{
// The plug-in URI an LV2 bundle declares in its manifest.
juce::String uriDuBundle (const juce::File& bundle)
{
    const auto manifeste = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    for (int debut = manifeste.indexOfChar ('<'); debut >= 0; debut = manifeste.indexOfChar (debut + 1, '<'))
    {
        const int fin = manifeste.indexOfChar (debut, '>');
        if (fin < 0)
            break;
        const auto suite = manifeste.substring (fin + 1).trimStart();
        if (suite.startsWith ("a lv2:Plugin"))
            return manifeste.substring (debut + 1, fin);
    }
    return {};
}

#if ! JUCE_WINDOWS
// Whether the user's own LV2 folder holds another bundle declaring this URI: the
// framework's LV2 host loads that folder first, and the bundle asked for, a
// duplicate, would be ignored in its favour (an installed copy instead of the
// one just built).
bool autreCopieInstallee (const juce::File& bundle, const juce::String& uri)
{
    const auto dossier = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");
    for (const auto& entree : juce::RangedDirectoryIterator (dossier, false, "*.lv2", juce::File::findDirectories))
    {
        const auto autre = entree.getFile();
        if (autre.getLinkedTarget() != bundle.getLinkedTarget() && uriDuBundle (autre) == uri)
            return true;
    }
    return false;
}
#endif

// The framework's LV2 host, blind to the user's folder while it is created when
// that folder holds another copy of the plug-in: it then finds only the bundle
// asked for. HOME is changed only then, before any instance of this load runs.
std::unique_ptr<juce::AudioPluginFormat> formatLv2 (const juce::File& bundle, const juce::String& uri)
{
   #if JUCE_WINDOWS
    // Windows' LV2 folders are not under HOME.
    juce::ignoreUnused (bundle, uri);
    return std::make_unique<juce::LV2PluginFormat>();
   #else
    if (! autreCopieInstallee (bundle, uri))
        return std::make_unique<juce::LV2PluginFormat>();

    const char* h = std::getenv ("HOME");
    const std::string ancien = h != nullptr ? h : "";
    const juce::TemporaryFile vide;
    vide.getFile().createDirectory();
    ::setenv ("HOME", vide.getFile().getFullPathName().toRawUTF8(), 1);
    auto format = std::make_unique<juce::LV2PluginFormat>();
    if (h != nullptr)
        ::setenv ("HOME", ancien.c_str(), 1);
    else
        ::unsetenv ("HOME");
    vide.getFile().deleteRecursively();
    return format;
   #endif
}

// The file the framework's VST3 host opens for a bundle: on Windows, the DLL
// inside it (it does not look into a bundle folder there).
juce::File fichierVst3 (const juce::File& bundle)
{
   #if JUCE_WINDOWS
    const auto dll = bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
    if (bundle.isDirectory() && dll.existsAsFile())
        return dll;
   #endif
    return bundle;
}
} // namespace

PluginHote charger (const juce::File& bundle, double frequence, int tailleBloc, juce::String& erreur)
{
    PluginHote resultat;

    if (! bundle.exists())
    {
        erreur = "no plug-in at " + bundle.getFullPathName();
        return resultat;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> format;

    if (bundle.hasFileExtension (".lv2"))
    {
        const auto uri = uriDuBundle (bundle);
        format = formatLv2 (bundle, uri);
        if (uri.isNotEmpty())
        {
            format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
            format->findAllTypesForFile (types, uri);
        }
    }
    else
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (types, fichierVst3 (bundle).getFullPathName());
    }

    if (types.isEmpty())
    {
        erreur = "not a loadable VST3 or LV2 bundle: " + bundle.getFullPathName();
        return resultat;
    }

    resultat.description = *types[0];
    resultat.instance = format->createInstanceFromDescription (resultat.description, frequence, tailleBloc, erreur);

    if (resultat.instance == nullptr && erreur.isEmpty())
        erreur = "the plug-in could not be instantiated";

    return resultat;
}

std::unique_ptr<juce::XmlElement> etatInterne (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock enveloppe;
    instance.getStateInformation (enveloppe);

    const auto hote = juce::AudioProcessor::getXmlFromBinary (enveloppe.getData(), (int) enveloppe.getSize());
    if (hote == nullptr)
        return nullptr;

    // The VST3 host keeps the component's own bytes, base64-encoded.
    const auto* composant = hote->getChildByName ("IComponent");
    if (composant == nullptr)
        return nullptr;

    juce::MemoryBlock brut;
    if (! brut.fromBase64Encoding (composant->getAllSubText().trim()))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (brut.getData(), (int) brut.getSize());
}

juce::StringArray identifiants (juce::AudioPluginInstance& instance)
{
    juce::StringArray ids;
    const auto parametres = instance.getParameters();

    if (instance.getPluginDescription().pluginFormatName == "VST3")
    {
        // VST3 parameters carry numbers; the saved state lists the identifiers in the same order.
        if (const auto etat = etatInterne (instance))
            for (const auto* enfant : etat->getChildIterator())
                ids.add (enfant->getStringAttribute ("id"));
    }
    else
    {
        // LV2 parameters are URIs ending with the identifier.
        for (auto* p : parametres)
        {
            const auto* hebergee = dynamic_cast<const juce::HostedAudioProcessorParameter*> (p);
            const auto uri = hebergee != nullptr ? hebergee->getParameterID() : juce::String();
            ids.add (p == instance.getBypassParameter() ? juce::String() : uri.fromLastOccurrenceOf (":", false, false));
        }
    }

    while (ids.size() < parametres.size())
        ids.add ({});
    return ids;
}

int indiceParametre (juce::AudioPluginInstance& instance, const juce::String& id)
{
    return id.isEmpty() ? -1 : identifiants (instance).indexOf (id);
}

void reglerValeur (juce::AudioProcessorParameter& parametre, double valeur)
{
    float normalise;

    if (parametre.isDiscrete() && parametre.getNumSteps() > 1)
    {
        const int dernier = parametre.getNumSteps() - 1;
        const int indice = juce::jlimit (0, dernier, (int) std::lround (valeur));
        normalise = (float) indice / (float) dernier;
    }
    else
    {
        // The plug-in converts plain text to its own normalised scale (and clamps it).
        normalise = parametre.getValueForText (juce::String (valeur, 6));
    }

    parametre.beginChangeGesture();
    parametre.setValueNotifyingHost (normalise);
    parametre.endChangeGesture();
}

juce::String texteValeur (const juce::AudioProcessorParameter& parametre)
{
    const auto texte = parametre.getText (parametre.getValue(), 64);
    const auto unite = parametre.getLabel();
    return unite.isEmpty() ? texte : texte + " " + unite;
}

std::optional<double> valeurPlaine (const juce::AudioProcessorParameter& parametre)
{
    const float position = parametre.getValue();
    if (parametre.isDiscrete() && parametre.getNumSteps() > 1)
        return std::round (position * (float) (parametre.getNumSteps() - 1));

    // The plug-in's own text of its value begins with the plain number.
    const auto texte = parametre.getText (position, 64).trimStart().toStdString();
    const auto lu = korvane::texte::lireNombre (texte.data(), texte.size(), korvane::texte::Forme::souple);
    if (lu.longueur == 0)
        return std::nullopt;
    return lu.valeur;
}

class TeteLecture final : public juce::AudioPlayHead
{
public:
    TeteLecture (double frequenceIn, double tempoIn) : frequence (frequenceIn), tempo (tempoIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / frequence);
        info.setPpqPosition ((double) position / frequence * tempo / 60.0);
        info.setIsPlaying (true);
        return info;
    }

    double frequence, tempo;
    juce::int64 position = 0;
};

namespace
{
bool disposer (juce::AudioPluginInstance& instance, int canaux)
{
    const auto jeu = canaux == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout disposition;
    disposition.inputBuses.add (jeu);
    disposition.outputBuses.add (jeu);
    // The framework's LV2 host refuses a layout its ports do not have, and keeps the one it had.
    return instance.setBusesLayout (disposition)
        && instance.getTotalNumInputChannels() == canaux
        && instance.getTotalNumOutputChannels() == canaux;
}
} // namespace

Rendu::Rendu (juce::AudioPluginInstance& instanceIn, int canauxIn, double frequence, int tailleBlocIn, double tempo)
    : instance (instanceIn), canaux (canauxIn), tailleBloc (juce::jmax (1, tailleBlocIn))
{
    if (canaux < 1 || canaux > 2)
        raison = "only mono and stereo can be rendered (" + juce::String (canaux) + " channels)";
    else if (disposer (instance, canaux))
        canauxInstance = canaux;
    else if (canaux == 1 && disposer (instance, 2))
    {
        canauxInstance = 2;
        stereo.setSize (2, tailleBloc);
        remarque = "the " + instance.getPluginDescription().pluginFormatName
                 + " plug-in has stereo ports only: the mono input feeds both, and the output is their average";
    }
    else
        raison = "the plug-in takes neither " + juce::String (canaux == 1 ? "mono" : "stereo")
               + " nor stereo input and output";

    if (raison.isNotEmpty())
        return;

    tete = std::make_unique<TeteLecture> (frequence, tempo);
    instance.setPlayHead (tete.get());
    instance.setNonRealtime (true);
    instance.prepareToPlay (frequence, tailleBloc);
    prepare = true;
}

Rendu::~Rendu()
{
    if (! prepare)
        return;
    instance.releaseResources();
    instance.setPlayHead (nullptr);
}

void Rendu::traiter (juce::AudioBuffer<float>& audio, int debut, int n)
{
    if (! prepare || audio.getNumChannels() != canaux || debut < 0 || n <= 0 || debut + n > audio.getNumSamples())
        return;

    for (int fin = debut + n; debut < fin; debut += tailleBloc)
    {
        const int m = juce::jmin (tailleBloc, fin - debut);

        if (canauxInstance == canaux)
        {
            juce::AudioBuffer<float> bloc (audio.getArrayOfWritePointers(), canaux, debut, m);
            instance.processBlock (bloc, midi);
        }
        else
        {
            juce::AudioBuffer<float> bloc (stereo.getArrayOfWritePointers(), 2, 0, m);
            bloc.copyFrom (0, 0, audio, 0, debut, m);
            bloc.copyFrom (1, 0, audio, 0, debut, m);
            instance.processBlock (bloc, midi);
            audio.copyFrom (0, debut, bloc, 0, 0, m);
            audio.addFrom (0, debut, bloc, 1, 0, m);
            audio.applyGain (0, debut, m, 0.5f);
        }
        tete->position += m;
    }
}

bool rendre (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, double frequence,
             int tailleBloc, double tempo)
{
    Rendu rendu (instance, audio.getNumChannels(), frequence, tailleBloc, tempo);
    if (rendu.erreur().isNotEmpty())
        return false;
    rendu.traiter (audio, 0, audio.getNumSamples());
    return true;
}
} // namespace korvane::hote
