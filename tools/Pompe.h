#pragma once

// Shared by the tools and the tests.

#include <juce_events/juce_events.h>

#include <functional>

// Runs the message loop until `condition` holds or `delaiMs` passes: timers,
// network callbacks and deferred calls happen here, without sleeps that flake.
inline bool pomperJusqua (const std::function<bool()>& condition, int delaiMs = 5000)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > fin)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
