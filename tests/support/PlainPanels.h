#pragma once

#include "engine/EffectType.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The 32 effect panels as plain components, for tests of the chain entries and
    lists, which need only something to show and hide. Entry 2t stands for the
    attack panel of effect t and entry 2t + 1 for its sustain panel. */
class PlainPanels : public juce::OwnedArray<juce::Component>
{
public:
    PlainPanels()
    {
        for (int i = 0; i < 2 * numEffectTypes; ++i)
            add (new juce::Component());
    }

    /** The panels as the editor hands them to the chain lists. */
    juce::Array<juce::Component*> list() const
    {
        juce::Array<juce::Component*> panels;
        for (auto* panel : *this)
            panels.add (panel);
        return panels;
    }
};
