#include "plugin/DelaiProcessor.h"

#include "plugin/Etat.h"
#include "plugin/PontReseau.h"
#include "plugin/TraductionsCadre.h"

#include <cmath>

DelaiProcessor::DelaiProcessor (int portReseau)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true)),
      parametres (*this, nullptr, "MIRAVEL", createParameterLayout()),
      membre ("Miravel", "plugin", "1.0.0", portReseau)
{
    // The standalone application builds its window after its processor: the
    // framework's texts there must find their French already.
    if (wrapperType == wrapperType_Standalone)
        korvane::traductions::installer();

    for (size_t i = 0; i < valeursBrutes.size(); ++i)
    {
        valeursBrutes[i] = parametres.getRawParameterValue (korvane::idsParametres[i]);
        jassert (valeursBrutes[i] != nullptr);
    }

    filMesures = std::make_unique<FilMesures> (*this);
    filMesures->startThread (juce::Thread::Priority::low);

    membre.logiciel = juce::PluginHostType().getHostDescription();
    korvane::pont::relier (membre, *this, parametres);
    membre.startThread (juce::Thread::Priority::low);

    // The analysis runs on the Auto worker with the host tempo (0 when none came)
    // and the track name the network member keeps.
    autoReglage.fonctionAnalyse = [this] (const juce::AudioBuffer<float>& capture, double frequence)
    {
        const double tempo = tempoHoteConnu.load() ? tempoHote.load() : 0.0;
        return korvane::autoreglage::regler (capture, frequence, membre.pisteActuelle(), tempo);
    };

    queueAnnoncee = getTailLengthSeconds();
    veilleQueue.startTimer (250);
}

DelaiProcessor::~DelaiProcessor()
{
    // Both threads call into this processor (the report thread reads the feed and
    // sends through the member; the member reads and sets parameters): they stop,
    // and the member's link closes, before any member goes.
    filMesures->signalThreadShouldExit();
    filMesures->notify();
    filMesures->stopThread (2000);
    membre.arreter();
    // The members then go in reverse order: the Auto controller (joining a running
    // analysis), the report thread, then the network member, the engine and the parameters.
}

void DelaiProcessor::updateTrackProperties (const TrackProperties& proprietes)
{
    // Hosts call this on their message thread: the member only keeps the name and
    // its own thread announces it, so a leader that stops reading never freezes the host.
    if (proprietes.name.isNotEmpty())
        membre.changerPiste (proprietes.name);
}

void DelaiProcessor::prepareToPlay (double sampleRate, int)
{
    moteur.preparer (sampleRate);
    frequencePreparee.store (sampleRate);

    // The dry path has no latency; the oversampler's delay is compensated inside the feedback loop.
    if (getLatencySamples() != 0)
        setLatencySamples (0);

    flux.preparer (sampleRate);

    autoReglage.preparerCapture (sampleRate, getMainBusNumInputChannels());
}

int DelaiProcessor::canauxPrincipaux() const noexcept
{
    return juce::jlimit (1, 2, getMainBusNumInputChannels());
}

void DelaiProcessor::effacerSortiesSansEntree (juce::AudioBuffer<float>& buffer, int canaux) const noexcept
{
    if (buffer.hasBeenCleared())
        return;
    for (int c = canaux; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}

void DelaiProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;
    const int canaux = canauxPrincipaux();
    effacerSortiesSansEntree (buffer, canaux);

    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < canaux)
        return;

    autoReglage.capturer (buffer);   // the dry input, as the host delivered it


    if (auto* tete = getPlayHead())
        if (const auto position = tete->getPosition())
            if (const auto bpm = position->getBpm())
                if (*bpm > 1.0 && std::isfinite (*bpm))
                {
                    tempoHote.store (*bpm, std::memory_order_relaxed);
                    tempoHoteConnu.store (true, std::memory_order_relaxed);
                }

    traiterParTranches (buffer, canaux, lireReglages());
    flux.mesurerEntree ([] { return juce::Time::getMillisecondCounterHiRes(); });
}

void DelaiProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;
    const int canaux = canauxPrincipaux();
    effacerSortiesSansEntree (buffer, canaux);

    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() < canaux)
        return;

    autoReglage.capturer (buffer);

    // The lines keep running with the echoes muted, so un-bypassing is seamless.
    Reglages reglages = lireReglages();
    reglages.mix = 0.0f;
    reglages.sortie = 0.0f;
    traiterParTranches (buffer, canaux, reglages);
}

void DelaiProcessor::traiterParTranches (juce::AudioBuffer<float>& buffer, int canaux, const Reglages& reglages) noexcept
{
    const int n = buffer.getNumSamples();
    float* gauche = buffer.getWritePointer (0);  // also marks the buffer as not clear
    float* droite = canaux == 2 ? buffer.getWritePointer (1) : nullptr;

    for (int debut = 0; debut < n; debut += korvane::FluxNiveaux::tailleTranche)
    {
        const int m = std::min (korvane::FluxNiveaux::tailleTranche, n - debut);
        float* const tranche[2] = { gauche + debut, droite != nullptr ? droite + debut : nullptr };
        auto sorties = flux.debutTranche (tranche[0], tranche[1], m);
        moteur.traiter (tranche, canaux, m, reglages, &sorties);
        flux.finTranche (m);
    }
    flux.finBloc (n);
}

Reglages DelaiProcessor::lireReglages() const
{
    using P = korvane::Parametre;
    const auto brut = [this] (P p) { return valeursBrutes[(size_t) p]->load (std::memory_order_relaxed); };
    // Choice indices: nearest integer, halves to even.
    const auto indice = [] (float v, int maxi) { return juce::jlimit (0, maxi, (int) std::nearbyint (v)); };
    // Time and output snap to 0.1 in single precision; percentages and cut-offs to whole numbers.
    const auto dixieme = [] (float v) { return std::round (v / 0.1f) * 0.1f; };

    Reglages r;
    r.sync = brut (P::sync) > 0.5f;
    r.note = indice (brut (P::note), 5);
    r.rythme = indice (brut (P::rythme), 2);
    r.temps = dixieme (brut (P::temps));
    r.tempo = tempoHote.load (std::memory_order_relaxed);
    r.feedback = std::round (brut (P::feedback));
    r.mode = indice (brut (P::mode), 2);
    r.coupeHaut = std::round (brut (P::coupeHaut));
    r.coupeBas = std::round (brut (P::coupeBas));
    r.modulation = std::round (brut (P::modulation));
    r.drive = std::round (brut (P::drive));
    r.ducking = std::round (brut (P::ducking));
    r.largeur = std::round (brut (P::largeur));
    r.mix = std::round (brut (P::mix));
    r.sortie = dixieme (brut (P::sortie));
    return r;
}

double DelaiProcessor::getTailLengthSeconds() const
{
    const Reglages r = lireReglages();
    const double d = r.tempsRetard();
    const double g = r.feedback / 100.0;

    if (g >= 0.98)
        return 20.0;

    double repetitions = 1.0;

    if (g > 0.001)
    {
        const double niveau = std::max (20.0 * std::log10 (g), -100.0);
        repetitions = std::ceil (60.0 / -niveau) + 1.0;
    }

    return std::min (repetitions * d + 0.1, 20.0);
}

bool DelaiProcessor::annoncerQueueSiChangee()
{
    const double queue = getTailLengthSeconds();
    if (queue == queueAnnoncee)
        return false;
    queueAnnoncee = queue;
    // JUCE has no detail of its own for the tail: the latency flag is the one that
    // asks a host to read the processing delays again. JUCE 7.0.5's VST3 wrapper
    // only passes it on when the latency itself moved (it does not here, so no
    // host restarts the plug-in for a tempo change), and LV2 has no tail at all:
    // hosts read the tail when they ask for it, and get the current one.
    updateHostDisplay (ChangeDetails().withLatencyChanged (true));
    return true;
}

void DelaiProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Written from the parameters themselves, in layout order: what the engine
    // plays is what is saved, and every value is a number.
    juce::XmlElement racine (parametres.state.getType().toString());

    for (size_t i = 0; i < korvane::idsParametres.size(); ++i)
    {
        auto* element = racine.createNewChildElement ("PARAM");
        element->setAttribute ("id", korvane::idsParametres[i]);
        element->setAttribute ("value", juce::var ((double) valeursBrutes[i]->load()).toString());
    }

    copyXmlToBinary (racine, destData);
}

void DelaiProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The host's bytes never reach the framework's XML parser (which can hang or
    // read past its buffer on damaged text): the strict reader refuses anything
    // but the format above, and a refused state changes nothing.
    if (sizeInBytes <= 0)
        return;
    const auto lecture = korvane::etat::lire (data, (size_t) sizeInBytes, korvane::idsParametres.data(),
                                              korvane::idsParametres.size());
    if (! lecture)
        return;

    for (size_t i = 0; i < korvane::idsParametres.size(); ++i)
    {
        auto* p = parametres.getParameter (korvane::idsParametres[i]);
        const auto& plage = p->getNormalisableRange();
        // Absent (a state from a version without it, or an empty value): the default,
        // as a fresh instance has it. Out of range: clamped, as the parameter would.
        const double v = (*lecture)[i].value_or ((double) plage.convertFrom0to1 (p->getDefaultValue()));
        const auto brut = (float) juce::jlimit ((double) plage.start, (double) plage.end, v);
        // Unchanged parameters are left alone: hosts need not hear of them.
        const float normalise = p->convertTo0to1 (brut);
        if (p->getValue() != normalise)
            p->setValueNotifyingHost (normalise);
    }
}

bool DelaiProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto entree = layouts.getMainInputChannelSet();
    const auto sortie = layouts.getMainOutputChannelSet();

    return entree == sortie
        && (sortie == juce::AudioChannelSet::mono() || sortie == juce::AudioChannelSet::stereo());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DelaiProcessor();
}
