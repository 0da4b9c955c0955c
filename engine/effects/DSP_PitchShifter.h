#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The engine of the Pitch Shifter effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_PitchShifter
{
public:
    DSP_PitchShifter() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize);
    /** Processes the first numSamples of a two-channel buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);
    /** The latency the engine adds, in samples. */
    float getLatencyInSamples() const noexcept { return 0.0f; }

    //==============================================================================
    /** Semitones of the shift, -12..12. */
    void setSemitones (int semitones) { juce::ignoreUnused (semitones); }
    /** Cents added to the shift, -100..100. */
    void setCents (int cents) { juce::ignoreUnused (cents); }
    /** Wet proportion, clamped to 0..1. */
    void setMix (float proportion) { juce::ignoreUnused (proportion); }
    /** Linear output gain. */
    void setOutputGain (float gain) { juce::ignoreUnused (gain); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_PitchShifter)
};
