#pragma once

#include <juce_dsp/juce_dsp.h>

/**
    The engine of the Compressor effect.

    STAND-IN: this class has the engine's interface but passes the audio
    through unchanged and ignores every setting, so that the processor's
    chains, update pass and tests can be built before the real engine lands.
    The engine's own change replaces this file whole.

    Audio thread only (prepare from prepareToPlay); nothing here allocates
    or locks.
*/
class DSP_Compressor
{
public:
    DSP_Compressor() = default;

    /** Prepares for a sample rate (Hz). May allocate: not on the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize);
    /** Clears the running state without re-preparing. */
    void reset() {}
    /** Processes the first numSamples of the block in place. */
    void process (const juce::dsp::AudioBlock<float>& block, int numSamples);
    /** The latency the engine adds, in samples. */
    int getLatencyInSamples() const noexcept { return 0; }
    /** Gain reduction of the last block in dB (0 or negative). */
    float getGainReduction() const noexcept { return 0.0f; }

    //==============================================================================
    /** Threshold in dB. */
    void setThreshold (float thresholdDb) { juce::ignoreUnused (thresholdDb); }
    /** Ratio; 999 or more is an infinite ratio. */
    void setRatio (float ratio) { juce::ignoreUnused (ratio); }
    /** Attack time in seconds. */
    void setAttack (float seconds) { juce::ignoreUnused (seconds); }
    /** Release time in seconds. */
    void setRelease (float seconds) { juce::ignoreUnused (seconds); }
    /** Wet proportion, clamped to 0..1. */
    void setMix (float proportion) { juce::ignoreUnused (proportion); }
    /** Manual make-up gain in dB. */
    void setMakeup (float makeupDb) { juce::ignoreUnused (makeupDb); }
    /** Adds the automatic make-up gain. */
    void setAutoMakeup (bool on) { juce::ignoreUnused (on); }
    /** 0 peak, 1 RMS. */
    void setDetectorMode (int mode) { juce::ignoreUnused (mode); }
    /** Automatic make-up of the whole static reduction instead of half. */
    void setFullAutoMakeup (bool on) { juce::ignoreUnused (on); }
    /** Look-ahead path on. */
    void setLookahead (bool on) { juce::ignoreUnused (on); }
    /** One gain for both channels. */
    void setLinked (bool on) { juce::ignoreUnused (on); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Compressor)
};
