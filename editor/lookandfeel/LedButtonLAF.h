#pragma once

#include "engine/EffectType.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A small square LED for on/off toggles: lit in the chain half's light tone
    with a faint halo when on, dark when off. Hover and press do not change it;
    the button's text is not drawn.

    Scales with the button's width (design width 31). Message thread; immutable
    after construction.
*/
class LedButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit LedButtonLAF (ChainHalf half);
    ~LedButtonLAF() override = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    ChainHalf getHalf() const noexcept { return half; }

private:
    const ChainHalf half;
    const juce::Colour ledColour;
    const juce::Colour ledRimColour;
    const juce::Colour ledGlowColour;
    const juce::Colour offColour { 0xff212124 };

    JUCE_DECLARE_NON_COPYABLE (LedButtonLAF)
};
