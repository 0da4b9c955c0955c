#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The static scale of the gain-reduction dial: an arc with five tick marks
    numbered "20", "15", "10", "5" and "0" (dB of reduction), drawn about a pivot
    below the visible area (see DialGeometry).

    It repaints only when it is resized or its range changes. Message thread.
*/
class MeterBackground : public juce::Component
{
public:
    MeterBackground();
    ~MeterBackground() override;

    /** Colour of the arc and the tick marks. */
    static constexpr juce::uint32 scaleColour = 0xff1a1a1d;
    /** Colour of the numbers. */
    static constexpr juce::uint32 labelColour = 0x99ffffff;
    /** dB between two tick marks. */
    static constexpr int step = 5;
    /** Number of tick marks. */
    static constexpr int numTicks = 5;

    /** Start (at the lowest value) and end (at the highest) of the arc, radians. */
    void setAngles (float startAngle, float endAngle);
    /** The scale's range: the lowest value is the dial's lowest reading and the
        highest is 0 dB. Repaints. */
    void setDefaultRange();

    int getLowestValue() const noexcept { return lowestValue; }
    int getHighestValue() const noexcept { return highestValue; }

    /** The angle at which the scale prints a value. */
    float angleFor (float value) const noexcept;
    /** The value of tick i (0 .. numTicks - 1): -20, -15, -10, -5, 0. */
    int tickValue (int tickIndex) const noexcept { return lowestValue + step * tickIndex; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Draws the scale about a pivot with a radius in pixels; nothing for a
        radius of 0 or less. */
    void drawScale (juce::Graphics& g, float pivotX, float pivotY, float radius);

private:
    juce::Rectangle<int> innerArea;
    int lowestValue = -20, highestValue = 0;
    float startAngle = 0.0f, endAngle = 0.0f;
    juce::Font labelFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBackground)
};
