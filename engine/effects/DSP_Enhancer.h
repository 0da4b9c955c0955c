#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Enhancer effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_Enhancer
{
public:
    DSP_Enhancer() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    //==============================================================================
    /** Drive into the harmonic curve in dB. */
    void setDrive (float driveDb) { juce::ignoreUnused (driveDb); }
    /** Linear gain of the low shelf, at least 1. */
    void setLowGain (float gain) { juce::ignoreUnused (gain); }
    /** Corner of the low shelf in Hz. */
    void setLowFrequency (float frequencyHz) { juce::ignoreUnused (frequencyHz); }
    /** Linear gain of the high shelf, at least 1. */
    void setHighGain (float gain) { juce::ignoreUnused (gain); }
    /** Corner of the high shelf in Hz. */
    void setHighFrequency (float frequencyHz) { juce::ignoreUnused (frequencyHz); }
    /** Takes the linear part of the boost away again. */
    void setDeEmphasis (bool on) { juce::ignoreUnused (on); }
    /** 0 dry only, 1 dry and enhancement, 2 enhancement only. */
    void setMix (float amount) { juce::ignoreUnused (amount); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Enhancer)
};
