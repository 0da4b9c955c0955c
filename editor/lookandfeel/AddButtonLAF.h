#pragma once

#include "engine/EffectType.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The add-effect button under a chain list: a dark rounded bar in the chain
    half's tone with a plus sign, a touch lighter on hover and more when pressed;
    a disabled button is lighter still and its plus sign half transparent.

    Scales with the button's width (design width 185). The button's text, if
    any, is drawn by the standard look. Message thread; immutable after
    construction.
*/
class AddButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit AddButtonLAF (ChainHalf half);
    ~AddButtonLAF() override = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    ChainHalf getHalf() const noexcept { return half; }

private:
    const ChainHalf half;
    const juce::Colour backgroundColour;

    JUCE_DECLARE_NON_COPYABLE (AddButtonLAF)
};
