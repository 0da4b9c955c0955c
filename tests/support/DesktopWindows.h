#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The first visible window on the desktop other than the given one: in a test
    whose own window is the only other one, the pop-up menu it opened. */
inline juce::Component* findOtherVisibleWindow (const juce::Component* ownWindow)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != ownWindow && c->isVisible())
            return c;
    return nullptr;
}
