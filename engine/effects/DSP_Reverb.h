#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Reverb effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_Reverb
{
public:
    DSP_Reverb() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    //==============================================================================
    /** Pre-delay in ms, 0..300. */
    void setPreDelay (float milliseconds) { juce::ignoreUnused (milliseconds); }
    /** Decay time in ms. */
    void setDecayTime (float milliseconds) { juce::ignoreUnused (milliseconds); }
    /** Damping of the late field. */
    void setDamping (float amount) { juce::ignoreUnused (amount); }
    /** Stereo width, 0..1. */
    void setWidth (float width) { juce::ignoreUnused (width); }
    /** Linear level of the late field, 0..1. */
    void setLateLevel (float gain) { juce::ignoreUnused (gain); }
    /** Linear level of the early reflections, 0..1. */
    void setEarlyLevel (float gain) { juce::ignoreUnused (gain); }
    /** Linear gain of the clarity shelf. */
    void setClarity (float gain) { juce::ignoreUnused (gain); }
    /** Wet proportion, clamped to 0..1. */
    void setMix (float proportion) { juce::ignoreUnused (proportion); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }
    /** Low-cut frequency of the input in Hz. */
    void setLowCut (float frequencyHz) { juce::ignoreUnused (frequencyHz); }
    /** Modulation of the late field's delays. */
    void setModulation (float amount) { juce::ignoreUnused (amount); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Reverb)
};
