#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Vibrato effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_Vibrato
{
public:
    DSP_Vibrato() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    //==============================================================================
    /** Modulation depth, 0..1. */
    void setDepth (float depth) { juce::ignoreUnused (depth); }
    /** LFO rate in Hz, before the x10 switch. */
    void setSpeed (float rateHz) { juce::ignoreUnused (rateHz); }
    /** Right channel's LFO phase offset in degrees, 0..360. */
    void setPhase (float offsetDegrees) { juce::ignoreUnused (offsetDegrees); }
    /** Triangle LFO when true, negated cosine when false. */
    void setWaveform (bool triangle) { juce::ignoreUnused (triangle); }
    /** Multiplies the LFO rate by ten. */
    void setX10 (bool on) { juce::ignoreUnused (on); }
    /** Wet proportion, 0..1. */
    void setMix (float proportion) { juce::ignoreUnused (proportion); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Vibrato)
};
