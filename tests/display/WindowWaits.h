#pragma once

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

/*  Waits of the window tests. Each runs the message loop until the condition it
    names holds, never for a fixed time, with a time-out generous enough for a
    machine busy with other builds and tests: a fast machine passes as soon as
    the condition holds, a slow one is given the time it needs. */

/** How long a window test waits for anything at most. */
constexpr int windowTestTimeoutMs = 20000;

/** Runs the message loop until the condition holds; false when the time-out
    passed first. */
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = windowTestTimeoutMs)
{
    return runMessageLoopUntil (condition, timeoutMs);
}

/** Waits until a window put on the desktop is shown, mapped and has the
    keyboard focus from the window manager, so that this process is the active
    application. A pop-up menu opened before that closes itself at once: it
    sees no window of its application focused. */
inline bool waitForFocusedWindow (juce::Component& window)
{
    // A request to bring a window to front made before the window manager had
    // mapped it can go unanswered: it is asked again now and then, and the
    // focus taken once the window shows.
    auto lastRequest = juce::Time::getMillisecondCounter();

    return waitUntil (
        [&window, &lastRequest]
        {
            auto* peer = window.getPeer();

            if (window.isShowing() && peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess())
                return true;

            if (const auto now = juce::Time::getMillisecondCounter(); now - lastRequest > 250 && window.isOnDesktop())
            {
                lastRequest = now;
                window.toFront (true);

                if (peer != nullptr && window.isShowing())
                    peer->grabFocus();
            }

            return false;
        });
}

/** Runs the message loop until every message posted before this call has been
    delivered: what a button click or a closed box queued has then happened. */
inline bool flushMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return waitUntil ([delivered] { return *delivered; });
}
