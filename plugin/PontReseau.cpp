#include "plugin/PontReseau.h"

#include "plugin/DelaiProcessor.h"

#include <cmath>

namespace korvane::pont
{
juce::var listeParametres (const juce::AudioProcessor& processeur)
{
    juce::Array<juce::var> liste;

    for (auto* p : processeur.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (r == nullptr)
            continue;

        const float valeur = r->getValue();
        const auto& plage = r->getNormalisableRange();
        const float brut = plage.snapToLegalValue (plage.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, valeur)));
        auto texte = r->getCurrentValueAsText();
        const auto unite = r->getLabel();
        if (unite.isNotEmpty() && ! texte.endsWith (unite))
            texte << " " << unite;

        liste.add (reseau::objetJson ({ { "id", r->getParameterID() },
                                        { "nom", r->getName (40) },
                                        { "valeur", valeur },
                                        { "brut", brut },
                                        { "texte", texte },
                                        { "pas", r->getNumSteps() } }));
    }

    return liste;
}

void regler (juce::AudioProcessorValueTreeState& parametres, const juce::String& id, double valeur, bool brut)
{
    auto* p = parametres.getParameter (id);
    // A value that is no number (the peer is not trusted) changes nothing.
    if (p == nullptr || ! std::isfinite (valeur))
        return;

    // Clamped in double precision: a huge value must not overflow a float.
    float normalise;
    if (brut)
    {
        const auto& plage = p->getNormalisableRange();
        const auto v = (float) juce::jlimit ((double) plage.start, (double) plage.end, valeur);
        normalise = p->convertTo0to1 (plage.snapToLegalValue (v));
    }
    else
        normalise = (float) juce::jlimit (0.0, 1.0, valeur);

    p->beginChangeGesture();
    p->setValueNotifyingHost (normalise);
    p->endChangeGesture();
}

void relier (reseau::Membre& membre, juce::AudioProcessor& processeur, juce::AudioProcessorValueTreeState& parametres)
{
    membre.lireParametres = [&processeur] { return listeParametres (processeur); };
    membre.reglerValeur = [&parametres] (const juce::String& id, double v) { regler (parametres, id, v, false); };
    membre.reglerBrut = [&parametres] (const juce::String& id, double v) { regler (parametres, id, v, true); };
}

juce::var rapportMesures (const FluxNiveaux::Releve& releve, bool relie, double msDepuisSon, double tempsMs,
                          double tempo)
{
    if (! relie || msDepuisSon >= 1000.0 || releve.compte <= 0)
        return {};

    const auto decibels = [] (float crete)
    { return crete > 0.0f ? std::max (20.0f * std::log10 (crete), -150.0f) : -150.0f; };

    return reseau::objetJson ({ { "type", "mesures" },
                                { "entree", (double) decibels (releve.creteEntree) },
                                { "echos", (double) decibels (releve.creteEchos) },
                                { "ducking", releve.sommeDucking / (double) releve.compte },
                                { "temps", tempsMs },
                                { "tempo", tempo } });
}
} // namespace korvane::pont

// The report thread: every 300 ms it empties the accumulators and, while
// linked and hearing sound, sends a report to the leader.
void DelaiProcessor::FilMesures::run()
{
    while (! threadShouldExit())
    {
        wait (300);
        if (threadShouldExit())
            break;
        const auto rapport = passe (juce::Time::getMillisecondCounterHiRes());
        if (! rapport.isVoid())
            processeur.membre.envoyer (rapport);
    }
}

juce::var DelaiProcessor::FilMesures::passe (double maintenant)
{
    auto& p = processeur;
    // Taken on every pass, so each report covers only the time since the last one.
    const auto releve = p.flux.prelever();
    return korvane::pont::rapportMesures (releve, p.membre.estRelie(), maintenant - p.flux.dernierSon.load(),
                                          p.moteur.retardCibleMs(), p.tempoHote.load());
}
