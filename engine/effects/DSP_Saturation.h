#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Saturation effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_Saturation
{
public:
    DSP_Saturation() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    //==============================================================================
    /** Drive in dB. */
    void setDrive (float driveDb) { juce::ignoreUnused (driveDb); }
    /** High-cut frequency in Hz. */
    void setHighCut (float frequencyHz) { juce::ignoreUnused (frequencyHz); }
    /** Tilt amount, 0..1. */
    void setCharacter (float amount) { juce::ignoreUnused (amount); }
    /** Feedback amount, 0..1. */
    void setDynamic (float amount) { juce::ignoreUnused (amount); }
    /** Curve index: 0 symmetric .. 4 half rectify. */
    void setCurve (int curve) { juce::ignoreUnused (curve); }
    /** Wet proportion, 0..1. */
    void setMix (float proportion) { juce::ignoreUnused (proportion); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Saturation)
};
