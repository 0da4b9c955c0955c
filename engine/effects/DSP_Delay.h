#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Delay effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_Delay
{
public:
    DSP_Delay() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    //==============================================================================
    /** Delay times in ms, up to 2000. */
    void setTimes (float leftMs, float rightMs) { juce::ignoreUnused (leftMs, rightMs); }
    /** Ping-pong cross-feed, 0..1. */
    void setPingPong (float amount) { juce::ignoreUnused (amount); }
    /** Wet proportion, clamped to 0..1. */
    void setMix (float proportion) { juce::ignoreUnused (proportion); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }
    /** Feedback, 0..1. */
    void setFeedback (float amount) { juce::ignoreUnused (amount); }
    /** The right channel follows the left time. */
    void setLinked (bool shouldLink) { juce::ignoreUnused (shouldLink); }
    /** Low-cut frequency of the repeats in Hz. */
    void setLowCut (double frequencyHz) { juce::ignoreUnused (frequencyHz); }
    /** High-cut frequency of the repeats in Hz. */
    void setHighCut (double frequencyHz) { juce::ignoreUnused (frequencyHz); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Delay)
};
