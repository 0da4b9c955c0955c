#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Lo-Fi effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_LoFi
{
public:
    DSP_LoFi() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    //==============================================================================
    /** Bit depth, 2..24. */
    void setBits (int bits) { juce::ignoreUnused (bits); }
    /** Hold length in samples, 1..50. */
    void setRate (int holdLength) { juce::ignoreUnused (holdLength); }
    /** Wet proportion, 0..1. */
    void setMix (float proportion) { juce::ignoreUnused (proportion); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_LoFi)
};
