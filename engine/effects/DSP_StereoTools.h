#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Stereo Tools effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_StereoTools
{
public:
    DSP_StereoTools() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    //==============================================================================
    /** Linear gains of the two channels, 0..1. */
    void setPan (float leftGain, float rightGain) { juce::ignoreUnused (leftGain, rightGain); }
    /** Linear gain of the mid signal. */
    void setMidGain (float gain) { juce::ignoreUnused (gain); }
    /** Linear gain of the side signal. */
    void setSideGain (float gain) { juce::ignoreUnused (gain); }
    /** Inverts the left input. */
    void setInvertLeft (bool shouldInvert) { juce::ignoreUnused (shouldInvert); }
    /** Inverts the right input. */
    void setInvertRight (bool shouldInvert) { juce::ignoreUnused (shouldInvert); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_StereoTools)
};
