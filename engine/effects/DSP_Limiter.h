#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Limiter effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_Limiter
{
public:
    DSP_Limiter() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);
    /** The latency the engine adds, in samples. */
    int getLatencyInSamples() const noexcept { return 0; }

    //==============================================================================
    /** Linear input gain. */
    void setInputGain (float gain) { juce::ignoreUnused (gain); }
    /** Ceiling in dB. */
    void setCeiling (float ceilingDb) { juce::ignoreUnused (ceilingDb); }
    /** Look-ahead of the second stage. */
    void setLookahead (bool on) { juce::ignoreUnused (on); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Limiter)
};
