#include "editor/DelaiEditor.h"

juce::AudioProcessorEditor* DelaiProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
