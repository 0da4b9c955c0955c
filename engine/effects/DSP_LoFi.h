#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The Lo-Fi effect: bit-depth reduction (2 to 24 bits) and sample-rate
    reduction by sample and hold (every RATE-th sample is kept), blended with
    the dry signal and scaled by an output gain.

    The bit depth and hold length glide as integers: a change smaller than the
    ramp length in samples moves nothing until the last step of the ramp, so a
    new setting takes effect in one step 50 ms after it was made.

    All members run on the audio thread; nothing allocates.
*/
class DSP_LoFi
{
public:
    DSP_LoFi() = default;

    /** Clears the held samples and gives every ramp the 50 ms length, jumping it
        to its target. Audio or preparing thread; does not allocate. */
    void prepare (double sampleRate);

    /** Bit depth, 2 .. 24 (clamped). Smoothed. */
    void setBits (int newBits);
    /** Hold length in samples, 1 .. 50 (clamped); 1 keeps every sample. Smoothed. */
    void setRate (int newRate);
    /** Wet proportion 0 .. 1 (clamped). Smoothed over 50 ms. */
    void setMix (float newMix);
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
    static constexpr int minBits = 2, maxBits = 24, minRate = 1, maxRate = 50;

    float heldLeft = 0.0f, heldRight = 0.0f;
    int holdCounter = 0;

    juce::SmoothedValue<int, juce::ValueSmoothingTypes::Linear> bits { 0 }, rate { 0 };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain, mix;
};
