#pragma once

#include "engine/EffectType.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A two-position waveform switch: a smooth wave on the left (off) and a
    triangle wave on the right (on); the selected side sits on a lit thumb with a
    soft glow in the chain half's colours, the other icon stays grey. The button's
    text is not drawn.

    Scales with the button's width (design width 84). Any size paints and
    returns. Message thread; immutable after construction.
*/
class WaveformButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit WaveformButtonLAF (ChainHalf half);
    ~WaveformButtonLAF() override = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    ChainHalf getHalf() const noexcept { return half; }

private:
    const ChainHalf half;
    const juce::Colour thumbColour;
    const juce::Colour accentColour;
    const juce::Colour glowColour;
    const juce::Colour idleIconColour { 0xffb6b6b9 };
    const juce::Colour frameColour { 0xff3d3d3f };

    JUCE_DECLARE_NON_COPYABLE (WaveformButtonLAF)
};
