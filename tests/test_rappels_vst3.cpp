// The built VST3 under a bare host of our own, written on the SDK's interfaces
// alone (no JUCE on this side): every call the plug-in makes back into the host
// is recorded with the host calls this thread is inside at that moment.
//
// Hosts may hold their own locks around what they call (Ardour 7.3 holds one
// around a preset's setState and setComponentState, and takes it again in
// restartComponent): a plug-in that calls back from inside such a call freezes
// the host for good. None may happen there; the host must still hear of the
// new values afterwards, from the plug-in's message loop.
// The interfaces' identifiers are defined here, once for this program.
#define INIT_CLASS_IID
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#undef INIT_CLASS_IID

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
// The host calls this thread is inside, outermost first.
thread_local std::vector<const char*> appelsEnCours;

struct AppelHote
{
    explicit AppelHote (const char* nom) { appelsEnCours.push_back (nom); }
    ~AppelHote() { appelsEnCours.pop_back(); }
    AppelHote (const AppelHote&) = delete;
    AppelHote& operator= (const AppelHote&) = delete;
};

struct Rappel
{
    std::string nom;        // "restartComponent", "performEdit", …
    int64 valeur = 0;       // the flags, or the parameter id
    std::vector<std::string> dans;   // the host calls on the stack then
};

// The component handler: records, answers as a plain host does.
class Gestionnaire final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid))
        {
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2::iid))
        {
            *obj = static_cast<Vst::IComponentHandler2*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { noter ("beginEdit", id); return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue) override { noter ("performEdit", id); return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { noter ("endEdit", id); return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override { noter ("restartComponent", flags); return kResultOk; }
    tresult PLUGIN_API setDirty (TBool) override { noter ("setDirty", 0); return kResultOk; }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { noter ("requestOpenEditor", 0); return kResultFalse; }
    tresult PLUGIN_API startGroupEdit() override { noter ("startGroupEdit", 0); return kResultOk; }
    tresult PLUGIN_API finishGroupEdit() override { noter ("finishGroupEdit", 0); return kResultOk; }

    std::vector<Rappel> releve()
    {
        const std::lock_guard<std::mutex> verrou (m);
        return rappels;
    }

    void vider()
    {
        const std::lock_guard<std::mutex> verrou (m);
        rappels.clear();
    }

private:
    void noter (const char* nom, int64 valeur)
    {
        Rappel r { nom, valeur, {} };
        for (const auto* a : appelsEnCours)
            r.dans.emplace_back (a);
        const std::lock_guard<std::mutex> verrou (m);
        rappels.push_back (std::move (r));
    }

    std::mutex m;
    std::vector<Rappel> rappels;
};

class Application final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getName (Vst::String128 nom) override
    {
        const char* texte = "Banc de rappels";
        for (int i = 0;; ++i)
        {
            nom[i] = (Vst::TChar) texte[i];
            if (texte[i] == 0)
                break;
        }
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

// A stream over bytes in memory, sized as most hosts' streams are.
class Flux final : public IBStream, public ISizeableStream
{
public:
    explicit Flux (std::vector<char> d) : donnees (std::move (d)) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IBStream::iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 n, int32* lus) override
    {
        const auto k = (int32) std::min<int64> (n, (int64) donnees.size() - position);
        if (k > 0)
            std::memcpy (buffer, donnees.data() + position, (size_t) k);
        position += std::max<int32> (k, 0);
        if (lus != nullptr)
            *lus = std::max<int32> (k, 0);
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 n, int32* ecrits) override
    {
        if ((size_t) (position + n) > donnees.size())
            donnees.resize ((size_t) (position + n));
        std::memcpy (donnees.data() + position, buffer, (size_t) n);
        position += n;
        if (ecrits != nullptr)
            *ecrits = n;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* resultat) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) donnees.size();
        if (base + pos < 0 || base + pos > (int64) donnees.size())
            return kResultFalse;
        position = base + pos;
        if (resultat != nullptr)
            *resultat = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }
    tresult PLUGIN_API getStreamSize (int64& taille) override
    {
        taille = (int64) donnees.size();
        return kResultOk;
    }
    tresult PLUGIN_API setStreamSize (int64 taille) override
    {
        donnees.resize ((size_t) taille);
        return kResultOk;
    }

    const std::vector<char>& contenu() const { return donnees; }

private:
    std::vector<char> donnees;
    int64 position = 0;
};

template <typename T>
T* interfaceDe (FUnknown* objet)
{
    void* p = nullptr;
    if (objet == nullptr || objet->queryInterface (T::iid, &p) != kResultOk)
        return nullptr;
    return static_cast<T*> (p);
}

// One plug-in instance, its component and controller connected directly, as a
// host that keeps both in one process does.
struct Instance
{
    Application application;
    Gestionnaire gestionnaire;
    IPluginFactory* fabrique = nullptr;
    Vst::IComponent* composant = nullptr;
    Vst::IAudioProcessor* processeur = nullptr;
    Vst::IEditController* controleur = nullptr;
    std::string erreur;

    bool charger (const std::filesystem::path& bundle)
    {
        const auto binaire = bundle / "Contents" / "x86_64-linux" / bundle.stem().concat (".so");
        // The module stays loaded for the whole process, as hosts keep it.
        void* module = dlopen (binaire.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return echec (std::string ("dlopen: ") + dlerror());

        using Entree = bool (*) (void*);
        using Fabrique = IPluginFactory* (*)();
        auto entree = reinterpret_cast<Entree> (dlsym (module, "ModuleEntry"));
        auto obtenir = reinterpret_cast<Fabrique> (dlsym (module, "GetPluginFactory"));
        if (entree == nullptr || obtenir == nullptr || ! entree (module))
            return echec ("no VST3 entry points");
        fabrique = obtenir();
        if (fabrique == nullptr)
            return echec ("no factory");

        for (int32 i = 0; i < fabrique->countClasses(); ++i)
        {
            PClassInfo info {};
            fabrique->getClassInfo (i, &info);
            if (std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;
            void* p = nullptr;
            if (fabrique->createInstance (info.cid, Vst::IComponent::iid, &p) != kResultOk || p == nullptr)
                return echec ("the component cannot be created");
            composant = static_cast<Vst::IComponent*> (p);
        }
        if (composant == nullptr)
            return echec ("no audio component");
        if (composant->initialize (&application) != kResultOk)
            return echec ("the component does not initialise");
        processeur = interfaceDe<Vst::IAudioProcessor> (composant);

        TUID cidControleur {};
        if (composant->getControllerClassId (cidControleur) != kResultOk)
            return echec ("no controller class");
        void* p = nullptr;
        if (fabrique->createInstance (cidControleur, Vst::IEditController::iid, &p) != kResultOk || p == nullptr)
            return echec ("the controller cannot be created");
        controleur = static_cast<Vst::IEditController*> (p);
        if (controleur->initialize (&application) != kResultOk)
            return echec ("the controller does not initialise");

        auto* pointComposant = interfaceDe<Vst::IConnectionPoint> (composant);
        auto* pointControleur = interfaceDe<Vst::IConnectionPoint> (controleur);
        if (pointComposant == nullptr || pointControleur == nullptr)
            return echec ("no connection points");
        pointComposant->connect (pointControleur);
        pointControleur->connect (pointComposant);
        pointComposant->release();
        pointControleur->release();

        controleur->setComponentHandler (&gestionnaire);
        return true;
    }

    ~Instance()
    {
        if (controleur != nullptr)
        {
            controleur->setComponentHandler (nullptr);
            controleur->terminate();
            controleur->release();
        }
        if (processeur != nullptr)
            processeur->release();
        if (composant != nullptr)
        {
            composant->terminate();
            composant->release();
        }
    }

    // The host's side of loading a state, as Ardour's preset menu does it.
    void chargerEtat (const std::vector<char>& etat)
    {
        Flux flux (etat);
        {
            AppelHote appel ("IComponent::setState");
            composant->setState (&flux);
        }
        flux.seek (0, IBStream::kIBSeekSet, nullptr);
        {
            AppelHote appel ("IEditController::setComponentState");
            controleur->setComponentState (&flux);
        }
    }

    bool echec (std::string message)
    {
        erreur = std::move (message);
        return false;
    }
};

// The component state inside a .vstpreset file: the header's chunk list leads to 'Comp'.
std::vector<char> etatDuPreregle (const std::filesystem::path& fichier)
{
    std::ifstream f (fichier, std::ios::binary);
    const std::vector<char> octets ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    const auto entier = [&] (size_t a, size_t n) {
        int64 v = 0;
        std::memcpy (&v, octets.data() + a, n);
        return v;
    };
    if (octets.size() < 48 || std::memcmp (octets.data(), "VST3", 4) != 0)
        return {};
    const auto liste = (size_t) entier (40, 8);
    if (liste + 8 > octets.size() || std::memcmp (octets.data() + liste, "List", 4) != 0)
        return {};
    const auto n = entier (liste + 4, 4);
    for (int64 i = 0; i < n; ++i)
    {
        const size_t e = liste + 8 + (size_t) i * 20;
        if (e + 20 > octets.size())
            break;
        if (std::memcmp (octets.data() + e, "Comp", 4) == 0)
        {
            const auto debut = (size_t) entier (e + 4, 8), taille = (size_t) entier (e + 12, 8);
            if (debut + taille <= octets.size())
                return { octets.begin() + (std::ptrdiff_t) debut, octets.begin() + (std::ptrdiff_t) (debut + taille) };
        }
    }
    return {};
}

// The plain values a state holds, in its order: value="…" of each PARAM.
std::vector<double> valeursDeLEtat (const std::vector<char>& etat)
{
    const std::string texte (etat.begin(), etat.end());
    std::vector<double> valeurs;
    for (auto p = texte.find ("<PARAM "); p != std::string::npos; p = texte.find ("<PARAM ", p + 1))
    {
        const auto v = texte.find ("value=\"", p);
        if (v == std::string::npos)
            break;
        valeurs.push_back (std::stod (texte.substr (v + 7)));
    }
    return valeurs;
}

// What a host reads for a plain value: the position on the parameter's range.
// Time and the two cuts put their geometric (Time: 150 ms) centre half-way.
double normaliser (int indice, double plain)
{
    struct Plage
    {
        double debut, fin, centre;
    };
    static const Plage plages[14] = {
        { 0, 1, 0.5 },       { 0, 5, 2.5 },         { 0, 2, 1 },         { 3, 2000, 150 },
        { 0, 110, 55 },      { 0, 2, 1 },           { 1000, 20000, std::sqrt (1000.0 * 20000.0) },
        { 20, 2000, std::sqrt (20.0 * 2000.0) },    { 0, 100, 50 },      { 0, 100, 50 },
        { 0, 100, 50 },      { 0, 100, 50 },        { 0, 100, 50 },      { -12, 12, 0 },
    };
    const auto& p = plages[indice];
    const double x = (plain - p.debut) / (p.fin - p.debut);
    const double pente = std::log (0.5) / std::log ((p.centre - p.debut) / (p.fin - p.debut));
    return std::pow (x, pente);
}

// Callbacks made while the host was inside one of `interdits`.
std::vector<std::string> rappelsPendant (const std::vector<Rappel>& rappels, std::initializer_list<const char*> interdits)
{
    std::vector<std::string> fautes;
    for (const auto& r : rappels)
        for (const auto& a : r.dans)
            for (const auto* i : interdits)
                if (a == i)
                    fautes.push_back (r.nom + " (" + std::to_string (r.valeur) + ") inside " + a);
    return fautes;
}

// Waits for the plug-in's message loop to tell the host of new values, outside any host call.
bool attendreRedemarrage (Gestionnaire& g, int32 drapeau)
{
    for (int i = 0; i < 400; ++i)
    {
        for (const auto& r : g.releve())
            if (r.nom == "restartComponent" && (r.valeur & drapeau) != 0 && r.dans.empty())
                return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

// Built with JUCE's wrappers unmended (MIRAVEL_ACCEPTER_JUCE_NON_CORRIGE): they call back.
#define SAUF_SI_NON_CORRIGE()                                        \
    if (! MIRAVEL_JUCE_CORRIGE)                                      \
        GTEST_SKIP() << "JUCE's VST3 wrapper is built unmended"

const std::filesystem::path bundle = MIRAVEL_BUNDLE_CONSTRUIT;
const std::filesystem::path preregles = MIRAVEL_PREREGLES_VST3;
} // namespace

// Three presets one after the other, as a user picks them from a host's menu:
// no call back into the host while it restores them, the restart afterwards,
// and the controller (what hosts show) holds each preset's values.
TEST (RappelsVst3, UnPreregleNeRappellePasLHotePendantQuIlLeCharge)
{
    SAUF_SI_NON_CORRIGE();
    Instance instance;
    ASSERT_TRUE (instance.charger (bundle)) << instance.erreur;
    const int32 nombre = instance.controleur->getParameterCount();
    ASSERT_GE (nombre, 14);

    for (const char* nom : { "Écho claqué.vstpreset", "Spirale dub.vstpreset", "Voix.vstpreset" })
    {
        SCOPED_TRACE (nom);
        const auto etat = etatDuPreregle (preregles / nom);
        const auto valeurs = valeursDeLEtat (etat);
        ASSERT_EQ (valeurs.size(), 14u);

        instance.gestionnaire.vider();
        instance.chargerEtat (etat);
        for (const auto& faute : rappelsPendant (instance.gestionnaire.releve(),
                                                 { "IComponent::setState", "IEditController::setComponentState" }))
            ADD_FAILURE() << faute;

        EXPECT_TRUE (attendreRedemarrage (instance.gestionnaire, Vst::kParamValuesChanged))
            << "the host never hears that the values changed";

        // The fourteen come first, in the state's order; the host's bypass after them.
        for (int32 i = 0; i < 14; ++i)
        {
            Vst::ParameterInfo info {};
            instance.controleur->getParameterInfo (i, info);
            EXPECT_NEAR (instance.controleur->getParamNormalized (info.id), normaliser (i, valeurs[(size_t) i]), 1e-5)
                << "parameter " << i;
        }
    }
}

// The other calls a host makes while it may hold a lock: setting every
// parameter from the host, activation, processing set-up and start and stop.
TEST (RappelsVst3, LesAppelsDeLHoteNeSontPasInterrompus)
{
    SAUF_SI_NON_CORRIGE();
    Instance instance;
    ASSERT_TRUE (instance.charger (bundle)) << instance.erreur;
    ASSERT_NE (instance.processeur, nullptr);

    Vst::ProcessSetup reglage { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
    for (int tour = 0; tour < 2; ++tour)
    {
        {
            AppelHote appel ("IAudioProcessor::setupProcessing");
            instance.processeur->setupProcessing (reglage);
        }
        {
            AppelHote appel ("IComponent::setActive");
            instance.composant->setActive (true);
        }
        {
            AppelHote appel ("IAudioProcessor::setProcessing");
            instance.processeur->setProcessing (true);
        }
        for (int32 i = 0; i < instance.controleur->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            instance.controleur->getParameterInfo (i, info);
            if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                continue;
            AppelHote appel ("IEditController::setParamNormalized");
            instance.controleur->setParamNormalized (info.id, tour == 0 ? 0.9 : 0.1);
        }
        {
            AppelHote appel ("IAudioProcessor::setProcessing");
            instance.processeur->setProcessing (false);
        }
        {
            AppelHote appel ("IComponent::setActive");
            instance.composant->setActive (false);
        }
        reglage.sampleRate = 96000.0;
    }
    // Whatever the plug-in has to say reaches the message loop meanwhile.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    for (const auto& faute : rappelsPendant (instance.gestionnaire.releve(),
                                             { "IAudioProcessor::setupProcessing", "IComponent::setActive",
                                               "IAudioProcessor::setProcessing", "IEditController::setParamNormalized" }))
        ADD_FAILURE() << faute;
}

// A state saved by the plug-in comes back whole through the same two calls.
TEST (RappelsVst3, UnEtatSauveRevientSansRappel)
{
    SAUF_SI_NON_CORRIGE();
    Instance source, cible;
    ASSERT_TRUE (source.charger (bundle)) << source.erreur;
    ASSERT_TRUE (cible.charger (bundle)) << cible.erreur;

    Vst::ParameterInfo info {};
    source.controleur->getParameterInfo (4, info);   // Feedback
    source.controleur->setParamNormalized (info.id, 0.5);
    Flux sauve ({});
    ASSERT_EQ (source.composant->getState (&sauve), kResultOk);

    cible.chargerEtat (sauve.contenu());
    for (const auto& faute : rappelsPendant (cible.gestionnaire.releve(),
                                             { "IComponent::setState", "IEditController::setComponentState" }))
        ADD_FAILURE() << faute;
    EXPECT_NEAR (cible.controleur->getParamNormalized (info.id), 0.5, 1e-6);
}
