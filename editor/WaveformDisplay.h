#pragma once

#include "velk/visualisation/WaveformDisplayComponent.h"

/**
    The scrolling picture of the transient split: the attack and the sustain
    signal as two curves over the last few beats, with a thin vertical marker
    wherever an onset was detected.

    Display channels as the processor fills them: 0 onset markers (1 at an
    onset, else 0), 1 unused, 2 the attack signal's peak, 3 the sustain signal's
    level. Only the per-point maxima are drawn: 0 on the baseline, 1 at the top
    edge, the newest point at the right edge.

    The processor owns it for its whole life and feeds it every block; editors
    only show it. It adds no lock of its own.
*/
class WaveformDisplay : public juce::velk::WaveformDisplayComponent
{
public:
    WaveformDisplay();
    ~WaveformDisplay() override;

    static constexpr juce::uint32 onsetColour = 0xff363638;
    static constexpr juce::uint32 attackColour = 0xe6ffb6ad;
    static constexpr juce::uint32 sustainColour = 0xe6aed1fe;

    /** The width of the design frame the geometry is given in. */
    static constexpr float designWidth = 384.0f;

protected:
    /** Draws the markers, then the attack curve and the sustain curve over it.
        Nothing is drawn for a frame of fewer than two points. Message thread. */
    void paintFrame (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
