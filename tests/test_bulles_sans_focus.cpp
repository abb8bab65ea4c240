// The editor's tips on a real X display (Xvfb), in a window that never has the
// keyboard focus, as when a host embeds the editor in a window of its own: the
// pointer resting half a second over a control is enough.
#include "AideEditeur.h"
#include "editor/Bouton.h"
#include "editor/DelaiEditor.h"
#include "editor/Textes.h"
#include "tools/Pompe.h"

#include <gtest/gtest.h>

// Nobody has the keyboard focus: no window of ours receives FocusIn. Without a
// window manager some window-type atoms do not exist, and the framework's
// requests about them fail harmlessly: those errors are ignored. At the end of
// the file, where X11's macros (None, True…) meet nothing else.
static void personneNAFocus();
// Moves the pointer as a user's hand does (XTest): the server sends the motion
// to the window under it.
static void pointerSur (juce::Point<int> ecran);

TEST (BullesSansFocus, LAideParaitAuSurvolSansLeFocus)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no display";
    personneNAFocus();

    DelaiProcessor processeur;
    std::unique_ptr<DelaiEditor> editeur (static_cast<DelaiEditor*> (processeur.createEditor()));
    editeur->setTopLeftPosition (100, 100);
    // A window that does not ask for the focus, as an embedded editor's.
    editeur->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editeur->setVisible (true);
    ASSERT_TRUE (pomperJusqua ([&] { return editeur->isShowing(); }, 3000));

    struct Cas
    {
        juce::Component* controle;
        const char* aide;
    };
    const Cas cas[] = {
        { editeur->boutonMix.get(), korvane::textes::aide::mix },
        { editeur->boutonFeedback.get(), korvane::textes::aide::feedback },
    };
    for (const auto& [controle, aide] : cas)
    {
        SCOPED_TRACE (aide);
        // The dial's centre.
        auto point = controle->getScreenBounds().getCentre();
        point.y = controle->getScreenY() + (int) DelaiEditor::Bouton::geometrie (controle->getHeight() > 200).cy;
        pointerSur (point);
        pomperJusqua ([&] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr; }, 2000);

        EXPECT_TRUE (pomperJusqua ([&] { return editeur->bulles.isVisible(); }, 3000)) << "no tip after the pointer rested";
        EXPECT_FALSE (juce::Process::isForegroundProcess()) << "the window took the focus: the test proves nothing";
        if (editeur->bulles.isVisible())
        {
            // The tip shows what the control under the pointer says of itself.
            auto* client = dynamic_cast<juce::TooltipClient*> (
                juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
            ASSERT_NE (client, nullptr);
            EXPECT_EQ (client->getTooltip(), essai::u (aide));
        }

        // Away from every control: the tip goes.
        pointerSur (editeur->getScreenPosition() + juce::Point<int> (1150, 670));
        pomperJusqua ([&] { return ! editeur->bulles.isVisible(); }, 3000);
        pointerSur ({ 5, 5 });
        pomperJusqua ([&] { return ! editeur->bulles.isVisible(); }, 3000);
    }

    editeur->removeFromDesktop();
}

#include <X11/Xlib.h>

static void personneNAFocus()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    if (auto* affichage = XOpenDisplay (nullptr))
    {
        XSetInputFocus (affichage, None, RevertToNone, CurrentTime);
        XSync (affichage, False);
        XCloseDisplay (affichage);
    }
}

#include <X11/extensions/XTest.h>

static void pointerSur (juce::Point<int> ecran)
{
    if (auto* affichage = XOpenDisplay (nullptr))
    {
        XTestFakeMotionEvent (affichage, -1, ecran.x, ecran.y, CurrentTime);
        XSync (affichage, False);
        XCloseDisplay (affichage);
    }
}
