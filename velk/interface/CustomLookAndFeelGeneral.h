#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::velk
{
class SwitchNComponent;

/**
    The drawing interface of the module's own components.

    A look-and-feel that also derives from this class can draw them; a component
    such as SwitchNComponent casts its current look-and-feel to this interface and
    draws nothing when the cast fails.
*/
class CustomLookAndFeelGeneral
{
public:
    virtual ~CustomLookAndFeelGeneral() = default;

    /** Draws a whole N-way switch into its own bounds. Message thread. */
    virtual void drawSwitchNComponent (Graphics& g, SwitchNComponent& component) = 0;
};
} // namespace juce::velk
