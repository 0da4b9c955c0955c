#pragma once

#include "MeterBackground.h"
#include "MeterNeedle.h"

/**
    The compressor panel's analogue-style gain-reduction dial: a scale arc with
    ticks from "20" to "0" dB (MeterBackground) under a glowing needle
    (MeterNeedle), two children of the dial's full size, the needle on top.

    The scale and the needle share one range, lowestReading .. highestReading,
    so the needle points at the printed number of the reduction it shows; a
    reduction beyond the range rests at the "20" end.

    The panel's poll hands the reduction in with setGainReduction; the needle
    repaints itself on its own timer. The dial is buffered to an image. Message
    thread.
*/
class CompMeter : public juce::Component
{
public:
    /** true for the attack chain's panel, false for the sustain chain's. */
    explicit CompMeter (bool isAttack);
    ~CompMeter() override;

    /** The range of the scale and the needle in dB of gain reduction. */
    static constexpr int lowestReading = -20;
    static constexpr int highestReading = 0;

    /** Arc start (at the lowest reading, 36 degrees right of straight up) and
        end (at 0 dB, 36 degrees left of it), in radians. */
    static constexpr float startAngle = 6.9115f;
    static constexpr float endAngle = 5.6549f;

    /** Needle and glow colours of each half. */
    static constexpr juce::uint32 attackNeedleColour = 0xffffcdc3;
    static constexpr juce::uint32 attackGlowColour = 0xffff4a11;
    static constexpr juce::uint32 sustainNeedleColour = 0xffc7e0ff;
    static constexpr juce::uint32 sustainGlowColour = 0xff76a3ff;

    /** Hands the needle a gain reduction in dB (negative while reducing); it is
        stored when it differs from the shown one and drawn at the needle's next
        timer tick. */
    void setGainReduction (float decibels) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

    MeterBackground& getBackground() noexcept { return background; }
    MeterNeedle& getNeedle() noexcept { return needle; }

private:
    MeterBackground background;
    MeterNeedle needle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompMeter)
};
