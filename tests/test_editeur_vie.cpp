// Opening and closing the editor must leak nothing and leave nothing ticking:
// this executable is linked with LeakSanitizer, which fails the run on a leak.
#include "editor/DelaiEditor.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

TEST (EditeurVie, OuvertEtFermeCentFoisPuisProcesseurDetruit)
{
    auto processeur = std::make_unique<DelaiProcessor>();
    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editeur (processeur->createEditorIfNeeded());
        ASSERT_NE (editeur, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (i % 10 == 0 ? 40 : 1);  // let the timer tick
        processeur->editorBeingDeleted (editeur.get());
    }
    {
        std::unique_ptr<juce::AudioProcessorEditor> editeur (processeur->createEditorIfNeeded());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        processeur->editorBeingDeleted (editeur.get());
        editeur.reset();
        processeur.reset();  // right after its editor
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);  // nothing left to tick
    EXPECT_EQ (korvane::theme::paletteCourante().texte, korvane::theme::paletteClaire.texte);
}
