#pragma once

#include "engine/EffectType.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The window's two chain-volume knobs: a heavy ring with a knurled rim and bevel
    shading, a pointer dot, end marks and, while the slider is enabled, a glow and
    a ring highlight that follow the pointer in the chain half's colours.

    Scales with the slider's width alone (design width 155) and stays centred in
    its bounds. Painting removes the slider's text box for good. Any size paints
    and returns. Message thread; immutable after construction.
*/
class BigKnobLAF : public juce::LookAndFeel_V4
{
public:
    explicit BigKnobLAF (ChainHalf half);
    ~BigKnobLAF() override = default;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    ChainHalf getHalf() const noexcept { return half; }

private:
    const ChainHalf half;
    const juce::Colour ringColour { 0xff979797 };
    const juce::Colour highlightColour;
    const juce::Colour highlightFadeColour;
    const juce::Colour highlightMidColour;
    const juce::Colour glowColour;
    const juce::Colour haloColour;

    JUCE_DECLARE_NON_COPYABLE (BigKnobLAF)
};
