#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop of the test process for a while, so that asynchronous
    updates, change messages and timers are delivered. */
inline void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds or the time is up; returns
    the condition's last answer. */
inline bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        runMessageLoop (5);
    }

    return true;
}
