// Opening and closing the editor must leak nothing and leave nothing ticking:
// this executable is linked with LeakSanitizer, which fails the run on a leak.
// Each editor is the processor's active one exactly while it lives, and is bound
// to the parameters both ways while open; once closed, nothing of it is left on
// the desktop or in the processor. (The Debug build adds JUCE's own checks of
// dangling look-and-feels, listeners and leaked objects: a failed one fails this test.)
#include "editor/Bouton.h"
#include "editor/DelaiEditor.h"

#include <gtest/gtest.h>

namespace
{
void pomper (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace

TEST (EditeurVie, OuvertEtFermeCentFoisPuisProcesseurDetruit)
{
    auto processeur = std::make_unique<DelaiProcessor>();
    auto* mix = processeur->parametres.getParameter ("mix");
    ASSERT_NE (mix, nullptr);
    const int composantsAvant = juce::Desktop::getInstance().getNumComponents();

    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editeur (processeur->createEditorIfNeeded());
        ASSERT_NE (editeur, nullptr);
        EXPECT_EQ (processeur->getActiveEditor(), editeur.get()) << i;
        auto* delai = dynamic_cast<DelaiEditor*> (editeur.get());
        ASSERT_NE (delai, nullptr);

        // Host → knob, then knob → host: mix 10 %, 20 %, … 90 %, then 5 % from the knob.
        const float hote = (float) (i % 9 + 1) * 10.0f;
        mix->setValueNotifyingHost (mix->convertTo0to1 (hote));
        pomper (i % 10 == 0 ? 40 : 1);  // let the timer tick
        EXPECT_DOUBLE_EQ (delai->boutonMix->curseur.getValue(), hote) << i;
        delai->boutonMix->curseur.setValue (5.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (mix->convertFrom0to1 (mix->getValue()), 5.0f) << i;

        processeur->editorBeingDeleted (editeur.get());
        editeur.reset();
        EXPECT_EQ (processeur->getActiveEditor(), nullptr) << i;
        // A closed editor's binding would write its value back here.
        mix->setValueNotifyingHost (mix->convertTo0to1 (50.0f));
        pomper (1);
        EXPECT_FLOAT_EQ (mix->convertFrom0to1 (mix->getValue()), 50.0f) << i;
    }
    {
        std::unique_ptr<juce::AudioProcessorEditor> editeur (processeur->createEditorIfNeeded());
        pomper (40);
        processeur->editorBeingDeleted (editeur.get());
        editeur.reset();
        processeur.reset();  // right after its editor
    }
    pomper (50);  // nothing left to tick
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), composantsAvant);
}
