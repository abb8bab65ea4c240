#include "autoreglage/Auto.h"

#include <cmath>

namespace korvane::autoreglage
{
namespace
{
juce::String u8 (const char* t) { return juce::String::fromUTF8 (t); }
} // namespace

Auto::~Auto()
{
    stopTimer();
    // The processor's destruction waits for a running analysis.
    if (travailleur.joinable())
        travailleur.join();
}

void Auto::preparerCapture (double frequence, int canaux)
{
    std::lock_guard<std::mutex> l (verrou);
    const int c = std::clamp (canaux, 1, 2);
    const int longueur = (int) std::ceil (6.0 * frequence);

    if (std::abs (frequence - frequenceCapture) > 0.5 || c != captureAudio.getNumChannels()
        || longueur != captureAudio.getNumSamples())
    {
        capture.exchange (false);   // the audio thread stops writing before the buffer changes
        if (c != captureAudio.getNumChannels() || longueur != captureAudio.getNumSamples())
            captureAudio.setSize (c, std::max (0, longueur), false, true, false);
        longueurCapture.store (captureAudio.getNumSamples());
        frequenceCapture = frequence;
        positionEcriture.store (0);

        // A run that was listening starts again at the new rate: what it had heard
        // belongs to the old one, and a stalled run would fail 25 s later with a
        // message about silence that is not true.
        if (etat() == Etat::Ecoute && captureAudio.getNumSamples() > 0)
        {
            debutMs = juce::Time::getMillisecondCounterHiRes();
            capture.store (true, std::memory_order_release);
        }
    }
}

int ajouterSiSonore (juce::AudioBuffer<float>& capture, int position, const juce::AudioBuffer<float>& bloc,
                     int debut, int n) noexcept
{
    const int reste = capture.getNumSamples() - position;
    const int entrees = bloc.getNumChannels();
    if (n <= 0 || reste <= 0 || entrees <= 0)
        return 0;

    float crete = 0.0f;
    for (int c = 0; c < entrees; ++c)
        crete = std::max (crete, bloc.getMagnitude (c, debut, n));
    if (crete < 0.001f)
        return 0;   // silence never counts towards the six seconds

    const int k = std::min (reste, n);
    for (int i = 0; i < capture.getNumChannels(); ++i)
    {
        if (bloc.hasBeenCleared())
            capture.clear (i, position, k);
        else
            capture.copyFrom (i, position, bloc, std::min (i, entrees - 1), debut, k);
    }
    return k;
}

void Auto::capturer (const juce::AudioBuffer<float>& bloc) noexcept
{
    if (! capture.load (std::memory_order_acquire))
        return;

    const int position = positionEcriture.load (std::memory_order_relaxed);
    const int k = ajouterSiSonore (captureAudio, position, bloc, 0, bloc.getNumSamples());
    if (k == 0)
        return;

    // Release: whoever reads the position also sees the samples written before it.
    positionEcriture.store (position + k, std::memory_order_release);
    if (position + k >= captureAudio.getNumSamples())
        capture.exchange (false);
}

float Auto::progression() const noexcept
{
    const int longueur = longueurCapture.load();
    return longueur > 0 ? (float) positionEcriture.load (std::memory_order_relaxed) / (float) longueur : 0.0f;
}

juce::String Auto::texteEtat() const
{
    std::lock_guard<std::mutex> l (verrou);
    return texte;
}

void Auto::fixerTexte (const juce::String& t)
{
    std::lock_guard<std::mutex> l (verrou);
    texte = t;
}

void Auto::echouer (const juce::String& message)
{
    {
        // Under the lock: a prepareToPlay elsewhere that still sees Ecoute would arm the capture again.
        std::lock_guard<std::mutex> l (verrou);
        capture.exchange (false);
        texte = "Auto : " + message + ".";
        etatActuel.exchange ((int) Etat::Echec);
    }
    stopTimer();
}

void Auto::basculer (juce::AudioProcessorValueTreeState& a)
{
    arbre = &a;

    switch (etat())
    {
        case Etat::Inactif:
        case Etat::Echec:
        {
            fixerTexte ({});
            bool demarre = false;
            {
                // Under the lock: a prepareToPlay on another thread neither resizes the
                // capture in the middle nor misses that listening has started.
                std::lock_guard<std::mutex> l (verrou);
                if (captureAudio.getNumSamples() > 0 && fonctionAnalyse)
                {
                    positionEcriture.store (0);
                    debutMs = juce::Time::getMillisecondCounterHiRes();
                    etatActuel.exchange ((int) Etat::Ecoute);
                    // Last, with release: the audio thread never sees the flag with a stale position.
                    capture.store (true, std::memory_order_release);
                    demarre = true;
                }
            }
            if (demarre)
                startTimer (100);
            else
                echouer (u8 ("le plugin n'est pas encore pr\xc3\xaat : relance la lecture"));
            break;
        }

        case Etat::Ecoute:
        {
            {
                // As in echouer: no prepareToPlay in between arms the capture again.
                std::lock_guard<std::mutex> l (verrou);
                capture.exchange (false);
                etatActuel.exchange ((int) Etat::Inactif);
            }
            stopTimer();
            fixerTexte (u8 ("Auto arr\xc3\xaat\xc3\xa9."));
            break;
        }

        case Etat::Calcul:
            break;

        case Etat::Applique:
            appliquer (valeursSauvees);
            valeursSauvees.clear();
            etatActuel.exchange ((int) Etat::Inactif);
            fixerTexte (u8 ("R\xc3\xa9glages d'avant l'Auto remis."));
            break;
    }
}

void Auto::timerCallback()
{
    switch (etat())
    {
        case Etat::Ecoute:
        {
            // The capture's size, rate and start stay still while they are read and
            // copied, even if the host prepares on its audio thread meanwhile.
            std::unique_lock<std::mutex> l (verrou);
            if (positionEcriture.load (std::memory_order_acquire) < captureAudio.getNumSamples()
                && (juce::Time::getMillisecondCounterHiRes() - debutMs) / 1000.0 < 25.0)
                return;

            capture.exchange (false);
            const int captures = positionEcriture.load (std::memory_order_acquire);
            if (captures < (int) (2.0 * frequenceCapture))
            {
                l.unlock();
                echouer (u8 ("je n'ai rien entendu : lance la lecture d'un passage o\xc3\xb9 ta piste joue, puis clique sur Auto"));
                return;
            }

            etatActuel.exchange ((int) Etat::Calcul);
            // The worker reads the copy: it must be gone before the copy is rewritten.
            if (travailleur.joinable())
                travailleur.join();
            copieAnalyse.setSize (captureAudio.getNumChannels(), captures);
            for (int c = 0; c < captureAudio.getNumChannels(); ++c)
            {
                if (captureAudio.hasBeenCleared())
                    copieAnalyse.clear (c, 0, captures);
                else
                    copieAnalyse.copyFrom (c, 0, captureAudio, c, 0, captures);
            }

            travailleur = std::thread ([this, f = frequenceCapture] { calculer (f); });
            return;
        }

        case Etat::Calcul:
        {
            if (! resultatPret.load())
                return;
            travailleur.join();
            resultatPret.exchange (false);

            if (erreurResultat.isNotEmpty())
            {
                echouer (erreurResultat);
                return;
            }

            valeursSauvees.clear();
            if (arbre != nullptr)
                for (const auto& [id, valeur] : valeursResultat)
                    if (auto* p = arbre->getParameter (id))
                    {
                        const auto& plage = p->getNormalisableRange();
                        valeursSauvees.emplace_back (id, plage.snapToLegalValue (
                                                             plage.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue()))));
                    }

            appliquer (valeursResultat);
            fixerTexte (resumeResultat);
            etatActuel.exchange ((int) Etat::Applique);
            stopTimer();
            return;
        }

        case Etat::Inactif:
        case Etat::Applique:
        case Etat::Echec:
            stopTimer();
            return;
    }
}

void Auto::appliquer (const std::vector<std::pair<juce::String, float>>& valeurs)
{
    if (arbre == nullptr)
        return;

    for (const auto& [id, valeur] : valeurs)
    {
        auto* p = arbre->getParameter (id);
        if (p == nullptr)
            continue;
        const auto& plage = p->getNormalisableRange();
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (plage.snapToLegalValue (juce::jlimit (plage.start, plage.end, valeur))));
        p->endChangeGesture();
    }
}

void Auto::calculer (double frequence)
{
    Resultat r;
    try
    {
        r = fonctionAnalyse (copieAnalyse, frequence);
    }
    catch (...)
    {
        r = Resultat {};
        r.erreur = u8 ("le calcul a \xc3\xa9" "chou\xc3\xa9");
    }

    valeursResultat = std::move (r.reglages);
    resumeResultat = std::move (r.resume);
    erreurResultat = std::move (r.erreur);
    resultatPret.exchange (true);
}
} // namespace korvane::autoreglage
