#pragma once

#include "engine/EffectType.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The effect panels' main knob: a ring, a faint fixed track, a pointer dot and,
    while the slider is enabled, a value arc in the chain half's light tone over a
    soft glow in its strong tone. A bipolar knob's arc runs out from 12 o'clock;
    a plain knob's from the start of the travel. A short tick marks where the arc
    starts, so a knob at its resting value still shows its colour.

    Scales with the slider's width alone (design width 80) and stays centred in
    its bounds. Painting removes the slider's text box for good. Any size paints
    and returns, down to a few pixels. Message thread; immutable after
    construction.
*/
class MediumKnobLAF : public juce::LookAndFeel_V4
{
public:
    MediumKnobLAF (ChainHalf half, bool bipolar);
    ~MediumKnobLAF() override = default;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    ChainHalf getHalf() const noexcept { return half; }
    bool isBipolar() const noexcept { return bipolar; }

private:
    const ChainHalf half;
    const juce::Colour ringColour { 0x33ffffff };
    const juce::Colour trackColour { 0x26ffffff };
    const juce::Colour pointerColour { 0xa6ffffff };
    const juce::Colour arcColour;
    const juce::Colour glowColour;
    const bool bipolar;

    JUCE_DECLARE_NON_COPYABLE (MediumKnobLAF)
};
