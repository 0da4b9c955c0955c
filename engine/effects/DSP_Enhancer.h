#pragma once

#include "velk/dsp/MultiModeFilter.h"
#include "velk/dsp/StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/**
    The Enhancer effect's engine: harmonics generated from the boost of a low
    and a high shelf.

    Each shelf's boost (its output minus its input) is driven into a slightly
    biased tanh, which gives even as well as odd harmonics; with de-emphasis the
    linear part of the boost is taken away again, leaving mostly the harmonics.
    The sum is DC-blocked at 5 Hz and blended with the dry signal: mix 0 is dry
    only, 1 dry plus the full enhancement, 2 the enhancement alone. With both
    shelf gains at 1 the enhancement is (almost) silent.

    Shelf frequencies and gains are taken over every 8 samples, counted from the
    start of each block, so a change made between blocks acts from the block's
    first sample; gain changes then glide through the shelves' own 50 ms
    weights. Drive, mix and output gain glide over 50 ms from 0 after prepare(),
    so the first update fades the effect in.

    Threads: audio thread only; prepare() allocates, nothing else does.
*/
class DSP_Enhancer
{
public:
    DSP_Enhancer();

    //==============================================================================
    /** Prepares the shelves and the DC blocker for stereo at the rate, puts the
        shelf corners back to 200 Hz and 2000 Hz and snaps drive, mix and output
        gain to their targets. Allocates. */
    void prepare (double sampleRate);

    /** Enhances the first numSamples of a stereo buffer in place; does nothing
        before prepare(). Lock- and allocation-free. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course (the shelves' weights included); the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    //==============================================================================
    /** Drive into the curve in dB (-12 .. 12 in the effect). */
    void setDrive (float driveDb) noexcept;
    /** 0 dry only, 1 dry plus enhancement, 2 enhancement only. */
    void setMix (float amount) noexcept;
    /** Linear output gain. */
    void setOutputGain (float gain) noexcept;
    /** Linear gain of the low shelf (greater than 0; 1 .. 4 in the effect). */
    void setLowGain (float gain) noexcept;
    /** Linear gain of the high shelf (greater than 0; 1 .. 4 in the effect). */
    void setHighGain (float gain) noexcept;
    /** Low shelf corner in Hz. */
    void setLowFrequency (float frequency) noexcept;
    /** High shelf corner in Hz. */
    void setHighFrequency (float frequency) noexcept;
    /** Takes the linear part of the boost away from the enhancement. */
    void setDeEmphasis (bool shouldDeEmphasise) noexcept;

private:
    //==============================================================================
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void applyShelfSettings() noexcept;

    Smoothed drive { 0.0f };
    float lowGain = 1.0f;
    float highGain = 1.0f;
    Smoothed mix { 0.0f };
    Smoothed outputGain { 0.0f };
    float lowFrequency = 200.0f;
    float highFrequency = 2000.0f;
    std::array<juce::velk::MultiModeFilter, 2> shelves; // low, high
    juce::velk::StateVariableFilter dcBlocker;
    bool prepared = false;
    std::atomic<bool> deEmphasis { false };

    // Set by the shelf setters, cleared when the shelves have taken the values over.
    bool shelfSettingsChanged = true;
    float appliedDrive = 0.0f, driveGain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Enhancer)
};
