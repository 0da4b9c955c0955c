#pragma once

#include "engine/EffectType.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The name button of a chain entry: no background at rest, a translucent fill
    in the chain half's dark tone while the pointer is over it or it is pressed,
    an opaque fill while the entry is selected (toggled on), and the effect's
    name left-aligned after the entry's LED.

    Scales with the button's width (design size 185 x 31); a very narrow button
    draws no name, and any width paints safely. The font is shared by every
    button using this object and its height follows the last one asked for.
    Message thread.
*/
class FXButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit FXButtonLAF (ChainHalf half);
    ~FXButtonLAF() override = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** The name font at buttonHeight / 31 * 14 pixels. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    ChainHalf getHalf() const noexcept { return half; }

private:
    const ChainHalf half;
    const juce::Colour backgroundColour;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE (FXButtonLAF)
};
