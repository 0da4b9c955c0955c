#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the five-band EQ effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_EQ
{
public:
    DSP_EQ() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    //==============================================================================
    /** Switches band 0..4 on or off. */
    void setBandOn (int band, bool on) { juce::ignoreUnused (band, on); }
    /** Q of band 0..4. */
    void setBandQ (int band, float q) { juce::ignoreUnused (band, q); }
    /** Linear gain of band 0..4. */
    void setBandGain (int band, float gain) { juce::ignoreUnused (band, gain); }
    /** Frequency of band 0..4 in Hz. */
    void setBandFrequency (int band, float frequencyHz) { juce::ignoreUnused (band, frequencyHz); }
    /** Filter mode of band 0..4 (0 low-pass .. 6 notch). */
    void setBandType (int band, int filterMode) { juce::ignoreUnused (band, filterMode); }
    /** Wet proportion, 0..1. */
    void setMix (float proportion) { juce::ignoreUnused (proportion); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_EQ)
};
