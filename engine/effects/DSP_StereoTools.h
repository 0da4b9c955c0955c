#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/**
    The Stereo Tools effect: per-channel polarity inversion, mid and side gains,
    a balance-style pan (each side only attenuates the opposite channel) and an
    output gain.

    The inversion flags are atomic, so they may be set from any thread; every
    other member runs on the audio thread. Nothing allocates.
*/
class DSP_StereoTools
{
public:
    DSP_StereoTools() = default;

    /** Gives the five gain ramps the 50 ms length and jumps them to their targets. */
    void prepare (double sampleRate);

    /** Linear gains of the left and right outputs, 0 or more. Smoothed over 50 ms. */
    void setPan (float newLeftGain, float newRightGain);
    /** Linear gain of the mid signal (L + R) / 2, 0 or more. Smoothed over 50 ms. */
    void setMidGain (float newGain);
    /** Linear gain of the side signal (L - R) / 2, 0 or more. Smoothed over 50 ms. */
    void setSideGain (float newGain);
    /** Inverts the left input before the mid/side stage. Any thread; read once per block. */
    void setInvertLeft (bool shouldInvert) noexcept { invertLeft = shouldInvert; }
    /** Inverts the right input before the mid/side stage. Any thread; read once per block. */
    void setInvertRight (bool shouldInvert) noexcept { invertRight = shouldInvert; }
    /** Linear output gain, 0 or more. Smoothed over 50 ms. */
    void setOutputGain (float newGain);

    /** Processes the first numSamples samples of a two-channel buffer in place.
        Buffers with fewer than two channels are left untouched. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course; the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

private:
    static void setGainTarget (juce::SmoothedValue<float>& ramp, float newGain);

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain, leftGain, rightGain, midGain, sideGain;
    std::atomic<bool> invertLeft { false }, invertRight { false };
};
