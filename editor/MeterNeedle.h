#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The glowing needle of the gain-reduction dial. It swings over the scale of
    MeterBackground on the same pivot, radius and range, so it points at the
    printed number of the reduction it shows.

    Its value changes without a repaint; a 33 ms timer, running from
    construction to destruction, repaints it (through an asynchronous update)
    while it is visible. Message thread.
*/
class MeterNeedle : public juce::Component,
                    private juce::AsyncUpdater,
                    private juce::Timer
{
public:
    MeterNeedle();
    ~MeterNeedle() override;

    /** Repaint period in milliseconds. */
    static constexpr int repaintIntervalMs = 33;

    /** The gain reduction to show in dB, as the compressor reports it (0 while
        it does not reduce, negative while it does). Stored only when it differs
        from the value shown; no repaint. */
    void setValue (float newValue) noexcept;
    float getValue() const noexcept { return value; }

    /** Start (at the lowest value) and end (at the highest) of the arc, radians. */
    void setAngles (float startAngle, float endAngle);
    void setColours (juce::Colour needleColour, juce::Colour glowColour);
    /** The needle's range: the scale's, from the dial's lowest reading to 0 dB.
        Repaints. */
    void setDefaultRange();

    int getLowestValue() const noexcept { return lowestValue; }
    int getHighestValue() const noexcept { return highestValue; }
    juce::Colour getNeedleColour() const noexcept { return needleColour; }
    juce::Colour getGlowColour() const noexcept { return glowColour; }

    /** The angle the needle points at for a value: clamped into the range, then
        mapped onto the arc. */
    float angleFor (float value) const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Draws glow and needle about a pivot with a radius in pixels; nothing for a
        radius of 0 or less. */
    void drawNeedle (juce::Graphics& g, float pivotX, float pivotY, float radius);

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    juce::Rectangle<int> innerArea;
    juce::Colour glowColour, needleColour;
    float value = 0.0f;
    int lowestValue = -20, highestValue = 0;
    float startAngle = 0.0f, endAngle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterNeedle)
};
