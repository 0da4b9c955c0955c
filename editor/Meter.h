#pragma once

#include "velk/visualisation/StereoMeterComponent.h"

/**
    The stereo output meter at the foot of the editor: two thin horizontal bars,
    left channel above right, each with a section up to full scale and a short
    over-range section, crossed by tick notches at about -28.8, -12.2, -6 and
    0 dBFS.

    Geometry is given in a 260 x 40 design frame scaled by the laid-out width.
    The processor owns the meter for its whole life and pushes every output block
    into it; editors only show it. Sample FIFOs, ballistics (attack 1000 ms,
    release 2000 ms), render timer and the reset on click are the base's.
*/
class Meter : public juce::velk::StereoMeterComponent
{
public:
    Meter();
    ~Meter() override;

    static constexpr juce::uint32 trackColour = 0xff202c28;
    static constexpr juce::uint32 barColour = 0xff9be9c4;
    static constexpr juce::uint32 overRangeTrackColour = 0xff311f25;
    static constexpr juce::uint32 overRangeBarColour = 0xffff5f67;
    static constexpr juce::uint32 tickColour = 0xff141212;

    static constexpr float designWidth = 260.0f;

    /** Where a linear level lies along the bar: 0 at its left end, 1 at full
        scale, 2 at the end of the over-range section (and beyond for higher levels). */
    static float barPosition (float level) noexcept;

protected:
    /** Draws tracks, bars and ticks from the displayed peak levels. Message thread,
        under the base's timer lock; reuses the member tick path. */
    void paintMeter (juce::Graphics& g) override;

private:
    juce::Path tickPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};
