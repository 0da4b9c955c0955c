#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Convolution effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_Convolution
{
public:
    DSP_Convolution() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);
    /** Asks for an impulse file to be loaded in the background; returns at once. */
    void loadImpulse (const juce::String& path) { juce::ignoreUnused (path); }

    //==============================================================================
    /** Pre-delay of the wet signal in ms, 0..250. */
    void setPreDelay (float milliseconds) { juce::ignoreUnused (milliseconds); }
    /** High-cut frequency of the wet signal in Hz. */
    void setHighCut (float frequencyHz) { juce::ignoreUnused (frequencyHz); }
    /** Low-cut frequency of the wet signal in Hz. */
    void setLowCut (float frequencyHz) { juce::ignoreUnused (frequencyHz); }
    /** 0 dry only, 1 both at full level, 2 wet only. */
    void setMix (float amount) { juce::ignoreUnused (amount); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Convolution)
};
