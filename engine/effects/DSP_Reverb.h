#pragma once

#include "engine/effects/EarlyReflections.h"
#include "engine/effects/ModulatedDelay.h"
#include "engine/effects/ReverbAllPass.h"
#include "engine/effects/ReverbComb.h"
#include "velk/dsp/MultiModeFilter.h"
#include "velk/dsp/StateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

/**
    The Reverb effect: an algorithmic stereo reverb. The input is summed to mono,
    pre-delayed, high-passed (low cut) and darkened by a fixed high shelf; two
    eight-tap early-reflection units (one per side) and a late field of twelve
    parallel modulated combs followed by four diffusing stages per side make the
    wet signal. The right late field is polarity-inverted and its delays are
    1 ms longer. Early and late levels, width, a clarity high shelf on the wet
    signal, a balanced dry/wet blend and an output gain follow.

    Each comb's feedback is 10^(-3 x delay / decay time), so the late field falls
    by 60 dB over the decay time; it stays below 1 for every decay time up to the
    longest setting.

    The signal runs in sub-blocks of 32 samples, shorter than the shortest
    late-field delay, so each comb and diffuser reads its block's outputs before
    it stores the block's inputs; the result is the same as sample by sample.
    Every delay line holds what its longest delay and deepest modulation need at
    the prepared rate; the pre-delay holds one second.

    The settings are stored atomically; a change marks the late field, which the
    next process() recomputes. Everything else runs on the audio thread.
    prepare() allocates; process() never does.
*/
class DSP_Reverb
{
public:
    DSP_Reverb();

    /** Prepares every delay, filter and ramp and computes the late field. Blocks
        longer than maximumBlockSize are processed in pieces. May allocate. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Pre-delay in ms, 0 .. 999 (clamped). */
    void setPreDelay (float ms);
    /** Time for the late field to fall by 60 dB, in ms, 0 or more (0 gives no feedback). */
    void setDecayTime (float ms);
    /** High-frequency damping of the combs, 0 .. 1 (clamped). */
    void setDamping (float amount);
    /** Stereo width 0 .. 1 (clamped); 0 gives the mean of both sides on both. */
    void setWidth (float newWidth);
    /** Linear gain of the late field, 0 or more. Smoothed over 50 ms. */
    void setLateLevel (float gain);
    /** Linear gain of the early reflections, 0 or more. Smoothed over 50 ms. */
    void setEarlyLevel (float gain);
    /** Linear gain of the 6 kHz clarity shelf on the wet signal, above 0. */
    void setClarity (float gain);
    /** Wet proportion 0 .. 1 (clamped) of the balanced mixer; glides over 50 ms. */
    void setMix (float proportion);
    /** Linear output gain, 0 or more. Smoothed over 50 ms. */
    void setOutputGain (float gain);
    /** Low-cut frequency of the reverb input in Hz; held below half the sample rate. */
    void setLowCut (float frequency);
    /** Modulation of the late-field delays, 0 .. 1 (clamped): depth = amount x 100 samples. */
    void setModulation (float amount);

    /** Processes the first numSamples samples of a two-channel buffer in place.
        Does nothing before prepare() or with fewer than two channels. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course (the shelves' weights included); the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    /** Seeds the random LFO rates and phases that the next prepare() draws for
        the pre-delay and the late-field delays, so measurements are repeatable. */
    void setRandomSeed (juce::int64 seed);

    static constexpr int numCombs = 12, numAllPasses = 4;

private:
    void updateLateField() noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void processSubBlock (float* left, float* right, int numSamples, float width) noexcept;

    std::atomic<float> damping { 0.2f }, width { 1.0f }, modulation { 0.5f }, decayTime { 5000.0f },
        lowCutFrequency { 60.0f };
    bool prepared = false;
    std::atomic<bool> needsUpdate { true };

    EarlyReflections earlyLeft, earlyRight;
    std::array<std::unique_ptr<ReverbAllPass>, numAllPasses> allPassesLeft, allPassesRight;
    std::array<std::unique_ptr<ReverbComb>, numCombs> combsLeft, combsRight;
    ModulatedDelay predelay;
    juce::velk::StateVariableFilter lowCutFilter;
    juce::velk::MultiModeFilter inputShelf, clarityShelf;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain, earlyLevel, lateLevel;
    juce::dsp::DryWetMixer<float> mixer;
    int maximumBlock = 0;
    double sampleRate = 44100.0;
};
