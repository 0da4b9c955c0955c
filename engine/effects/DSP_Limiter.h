#pragma once

#include "DSP_Compressor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/**
    The Limiter effect's engine: input gain, two compressor stages in series, a
    hard clip at the ceiling and an output gain.

    The first stage (ratio 4, attack 100 ms) rounds off the overall level, the
    second (ratio 100, attack 0.01 ms) catches the peaks; both sit 1 dB under the
    ceiling, release over 50 ms and detect linked peaks. The clip guarantees that
    no sample leaves above the ceiling times the output gain, and samples that
    are not numbers leave as silence. With look-ahead, the second stage delays
    the audio by round (rate x 0.005) samples so that its gain is already down
    when a peak arrives; getLatencyInSamples() reports that delay.

    Input gain and ceiling act on the next sample; the output gain glides over
    50 ms and starts at 0, so the first update after prepare() fades in.

    Threads: audio thread only; prepare() allocates, nothing else does.
*/
class DSP_Limiter
{
public:
    DSP_Limiter();

    //==============================================================================
    /** Prepares both stages for stereo blocks of at most maximumBlockSize samples
        and snaps the output gain to its target. Allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Limits the first numSamples of a stereo buffer in place; does nothing
        before prepare(). Lock- and allocation-free. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course (both stages' included); the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    //==============================================================================
    /** Linear input gain (0 or more); acts on the next sample. */
    void setInputGain (float gain) noexcept;
    /** Linear output gain (0 or more); glides over 50 ms. */
    void setOutputGain (float gain) noexcept;
    /** Ceiling in dB (the effect's range is -3 .. 0); at -100 dB or below the
        clip level is 0. Both stages move their threshold to 1 dB under it. */
    void setCeiling (float ceilingDb) noexcept;
    /** Look-ahead of the second stage; the first stage never looks ahead. */
    void setLookahead (bool shouldLookahead) noexcept;

    /** round (rate x 0.005) samples with look-ahead, else 0. */
    int getLatencyInSamples() const noexcept;

private:
    //==============================================================================
    bool prepared = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ceiling { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };
    std::unique_ptr<DSP_Compressor> firstStage;
    std::unique_ptr<DSP_Compressor> secondStage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Limiter)
};
