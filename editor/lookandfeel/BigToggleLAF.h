#pragma once

#include "engine/EffectType.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The window's round solo buttons: a dark ring, with a lit centre and a faint
    glow in the chain half's colours when on and a dark gradient centre when off.
    The button's text is not drawn.

    Scales with the button's width (design width 33). Message thread; immutable
    after construction.
*/
class BigToggleLAF : public juce::LookAndFeel_V4
{
public:
    explicit BigToggleLAF (ChainHalf half);
    ~BigToggleLAF() override = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    ChainHalf getHalf() const noexcept { return half; }

private:
    const ChainHalf half;
    const juce::Colour centreColour;
    const juce::Colour edgeColour;
    const juce::Colour glowColour;

    JUCE_DECLARE_NON_COPYABLE (BigToggleLAF)
};
