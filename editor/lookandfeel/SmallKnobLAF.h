#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The small rotary knob: a thin ring and a pointer dot, with two faint marks at
    the ends of the travel. It looks the same in both chain halves and whether or
    not the slider is enabled.

    Scales with the slider's width (design width 32). Painting removes the slider's
    text box for good. Message thread; immutable after construction.
*/
class SmallKnobLAF : public juce::LookAndFeel_V4
{
public:
    SmallKnobLAF() = default;
    ~SmallKnobLAF() override = default;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    const juce::Colour ringColour { 0x33ffffff };
    const juce::Colour pointerColour { 0xa6ffffff };

    JUCE_DECLARE_NON_COPYABLE (SmallKnobLAF)
};
