// The standalone application: the framework's window and its audio, with a
// window of the editor's fixed size, the factory presets in the options menu
// and a loaded file that is not a state refused aloud.
#if defined(__linux__) || defined(__FreeBSD__)
 // The window's size hints are written through the framework's own X11 connection.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

// What the framework's own standalone application includes before its window.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/Autonome.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <utility>

namespace
{
using namespace juce;
namespace autonome = korvane::autonome;

class FenetreMiravel final : public StandaloneFilterWindow
{
public:
    explicit FenetreMiravel (PropertySet* reglages)
        : StandaloneFilterWindow (CharPointer_UTF8 (JucePlugin_Name),
                                  LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
                                  reglages, false)
    {
        // As in a plug-in host, the window is the editor's size and nobody resizes it.
        setResizable (false, false);
        epinglerEditeur();
    }

    void resized() override
    {
        // Before the framework passes the new size on to the editor (a new one after a reset).
        epinglerEditeur();
        StandaloneFilterWindow::resized();
        // A window manager that ignores the hints: back to the editor's size, once
        // its own resize has gone through. One that insists (a tiling one) has the
        // last word after three tries, rather than the two resizing each other forever.
        const auto voulue = tailleVoulue();
        if (voulue.isEmpty() || voulue == getLocalBounds())
            retoursDeSuite = 0;
        else if (! isMinimised() && retoursDeSuite++ < 3)
            MessageManager::callAsync ([fenetre = SafePointer<FenetreMiravel> (this)]
            {
                if (fenetre != nullptr)
                    if (const auto taille = fenetre->tailleVoulue(); ! taille.isEmpty())
                        fenetre->setSize (taille.getWidth(), taille.getHeight());
            });
        fixerIndicationsTaille();
    }

    void moved() override
    {
        StandaloneFilterWindow::moved();
        // The framework rewrites the hints at each move, without the size limits.
        fixerIndicationsTaille();
    }

    void paintOverChildren (Graphics& g) override
    {
        StandaloneFilterWindow::paintOverChildren (g);
        // ... and again, without telling the window, when it paints for the first
        // time or after 3 s without painting (it has let its image go and makes a new one).
        const auto maintenant = juce::Time::getApproximateMillisecondCounter();
        if (std::exchange (premierePeinture, false) || maintenant - dernierePeinture >= 2500)
            fixerIndicationsTaille();
        dernierePeinture = maintenant;
    }

private:
    std::unique_ptr<FileChooser> selecteur;
    bool premierePeinture = true;
    int retoursDeSuite = 0;
    uint32 dernierePeinture = 0;

    // The editor keeps its own size whatever size its window is given (by
    // default the framework stretches it, leaving an empty band under its layout).
    void epinglerEditeur()
    {
        auto* processeur = getAudioProcessor();
        auto* editeur = processeur != nullptr ? processeur->getActiveEditor() : nullptr;
        if (editeur == nullptr || editeur->isResizable() || editeur->getWidth() <= 0 || editeur->getHeight() <= 0)
            return;
        if (auto* limites = editeur->getConstrainer();
            limites != nullptr && limites->getMinimumWidth() == limites->getMaximumWidth()
            && limites->getMinimumHeight() == limites->getMaximumHeight())
            return;
        editeur->setResizeLimits (editeur->getWidth(), editeur->getHeight(), editeur->getWidth(), editeur->getHeight());
    }

    // The editor (under the input notice, when shown) and the window's frame.
    Rectangle<int> tailleVoulue()
    {
        auto* contenu = getContentComponent();
        auto* processeur = getAudioProcessor();
        auto* editeur = processeur != nullptr ? processeur->getActiveEditor() : nullptr;
        if (contenu == nullptr || editeur == nullptr || editeur->getParentComponent() != contenu)
            return {};
        return getContentComponentBorder().addedTo (Rectangle<int> (editeur->getRight(), editeur->getBottom()));
    }

    // Minimum = maximum = the window's size, in the window manager's hints.
    void fixerIndicationsTaille()
    {
       #if JUCE_LINUX || JUCE_BSD
        auto* pair = getPeer();
        auto* systeme = XWindowSystem::getInstanceWithoutCreating();
        if (pair == nullptr || systeme == nullptr || pair->getNativeHandle() == nullptr)
            return;
        const auto fenetreX = (::Window) (pointer_sized_uint) pair->getNativeHandle();
        const double echelle = pair->getPlatformScaleFactor();
        XSizeHints indications {};
        indications.flags = USPosition | USSize | PMinSize | PMaxSize;
        indications.x = roundToInt (getScreenX() * echelle);
        indications.y = roundToInt (getScreenY() * echelle);
        indications.width = indications.min_width = indications.max_width = roundToInt (getWidth() * echelle);
        indications.height = indications.min_height = indications.max_height = roundToInt (getHeight() * echelle);
        XWindowSystemUtilities::ScopedXLock verrou;
        X11Symbols::getInstance()->xSetWMNormalHints (systeme->getDisplay(), fenetreX, &indications);
        X11Symbols::getInstance()->xFlush (systeme->getDisplay());
       #endif
    }

    // The framework's menu, with the presets.
    void buttonClicked (Button* bouton) override
    {
        autonome::menuOptions().showMenuAsync (PopupMenu::Options().withTargetComponent (bouton),
                                               [fenetre = SafePointer<FenetreMiravel> (this)] (int resultat)
                                               {
                                                   if (fenetre != nullptr)
                                                       fenetre->choisir (resultat);
                                               });
    }

    void choisir (int resultat)
    {
        if (resultat == autonome::choix::chargerEtat)
        {
            chargerEtat();
            return;
        }
        if (resultat >= autonome::choix::premierPreregle)
        {
            if (auto* processeur = getAudioProcessor())
                autonome::appliquerPreregle (*processeur, resultat);
            return;
        }
        if (resultat != 0)
            handleMenuResult (resultat);
    }

    // As the framework loads a state, saying why a file is left out.
    void chargerEtat()
    {
        selecteur = std::make_unique<FileChooser> (TRANS ("Load a saved state"), pluginHolder->getLastFile(), String());
        selecteur->launchAsync (FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles,
                                [fenetre = SafePointer<FenetreMiravel> (this)] (const FileChooser& choisi)
                                {
                                    if (fenetre == nullptr || choisi.getResult() == File {})
                                        return;
                                    fenetre->pluginHolder->setLastFile (choisi);
                                    auto* processeur = fenetre->getAudioProcessor();
                                    if (processeur == nullptr)
                                        return;
                                    const auto raison = autonome::chargerFichier (*processeur, choisi.getResult());
                                    if (raison.isNotEmpty())
                                        AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon,
                                                                          TRANS ("Error whilst loading"), raison);
                                });
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FenetreMiravel)
};

#if JUCE_LINUX || JUCE_BSD
// The framework reads X events only when its connection's socket wakes the
// message loop, but its other X calls made between (the repaints waiting for
// their shared-memory copies, the round trips of a resize) also read the socket
// and leave what they find in Xlib's queue, where poll() does not see it: an
// event that came in then (a close from the window manager) waits for the next
// one, which may never come. What sits there is passed to the framework's own
// reader.
class ReleveEvenementsX final : private Timer
{
public:
    ReleveEvenementsX() { startTimer (50); }
    ~ReleveEvenementsX() override { stopTimer(); }

private:
    void timerCallback() override
    {
        auto* systeme = XWindowSystem::getInstanceWithoutCreating();
        auto* affichage = systeme != nullptr ? systeme->getDisplay() : nullptr;
        if (affichage == nullptr)
            return;
        int enAttente = 0, prise = -1;
        {
            XWindowSystemUtilities::ScopedXLock verrou;
            // Already in the queue only: no read, no round trip.
            enAttente = X11Symbols::getInstance()->xEventsQueued (affichage, QueuedAlready);
            prise = X11Symbols::getInstance()->xConnectionNumber (affichage);
        }
        // The reader takes the lock itself, and empties the queue.
        if (enAttente > 0 && prise >= 0)
            LinuxEventLoopInternal::invokeEventLoopCallbackForFd (prise);
    }
};
#endif

// The framework's application, with that window and the dialogs' French look.
class ApplicationMiravel final : public JUCEApplication
{
public:
    ApplicationMiravel()
    {
        // Where the framework's own application keeps its settings: they stay.
        PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        proprietes.setStorageParameters (options);
    }

    const String getApplicationName() override { return CharPointer_UTF8 (JucePlugin_Name); }
    const String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const String&) override {}

    void initialise (const String&) override
    {
        LookAndFeel::setDefaultLookAndFeel (&apparence);
        fenetre = std::make_unique<FenetreMiravel> (proprietes.getUserSettings());
        fenetre->setVisible (true);
       #if JUCE_LINUX || JUCE_BSD
        releve = std::make_unique<ReleveEvenementsX>();
       #endif
    }

    void shutdown() override
    {
       #if JUCE_LINUX || JUCE_BSD
        releve = nullptr;
       #endif
        fenetre = nullptr;
        proprietes.saveIfNeeded();
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void systemRequestedQuit() override
    {
        if (fenetre != nullptr)
            fenetre->pluginHolder->savePluginState();

        if (ModalComponentManager::getInstance()->cancelAllModalComponents())
            Timer::callAfterDelay (100, []
            {
                if (auto* application = JUCEApplicationBase::getInstance())
                    application->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    autonome::ApparenceDialogues apparence;
    ApplicationProperties proprietes;
    std::unique_ptr<FenetreMiravel> fenetre;
   #if JUCE_LINUX || JUCE_BSD
    std::unique_ptr<ReleveEvenementsX> releve;
   #endif
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ApplicationMiravel();
}
