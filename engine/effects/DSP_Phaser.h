#pragma once

#include "velk/dsp/LFO.h"
#include "velk/dsp/MultiModeFilter.h"

#include <array>
#include <atomic>
#include <memory>

/**
    The Phaser effect: per channel a cascade of NOTCHES - 1 all-pass stages (one
    to eleven) whose cutoffs a two-voice LFO sweeps inside logarithmically
    spaced bands between 20 Hz and 20 kHz (stage i between 20 k^i and
    20 k^(i+1) Hz, k = 10^(3 / (NOTCHES - 1))), with feedback from the cascade's
    output to its input, a dry/wet blend and an output gain.

    Stage cutoffs are held below half the sample rate. The feedback is applied
    at most as maximumFeedback. Audio thread only (the notch count is stored
    atomically); nothing allocates after prepare().
*/
class DSP_Phaser
{
public:
    DSP_Phaser();

    /** Prepares the LFO (two voices, phases 0), the ramps and every stage, clears
        the feedback and sets the stage cutoffs once. */
    void prepare (double sampleRate);

    /** LFO rate in Hz, 0 .. 20 (clamped). */
    void setSpeed (float rateInHz);
    /** Feedback amount 0 .. maximumFeedback (clamped). Smoothed over 50 ms. */
    void setFeedback (float amount);
    /** Right channel's LFO phase = left phase + offset (degrees), wrapped once by
        a full cycle and clamped to one cycle. */
    void setPhase (float offsetInDegrees);
    /** Number of notches 2 .. 12 (clamped); the cascade has one stage fewer. */
    void setNotches (int count);
    /** True selects the triangle LFO, false the negated cosine. */
    void setWaveform (bool triangle);
    /** Wet proportion 0 .. 1 (clamped). Smoothed over 50 ms. */
    void setMix (float proportion);
    /** Linear output gain, 0 or more. Smoothed over 50 ms. */
    void setOutputGain (float gain);

    /** Processes the first numSamples samples of a two-channel buffer in place.
        Does nothing before prepare() or with fewer than two channels. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** The current cutoff of a stage in Hz (channel 0 left, 1 right), so tests can
        probe the response where the sweep stands; 0 for a stage out of range. */
    float getStageCutoff (int channel, int stage) const noexcept;

    static constexpr int maximumNotches = 12;
    static constexpr float maximumFeedback = 0.95f;

private:
    void updateBands() noexcept;
    void setStageCutoffs (float sweepLeft, float sweepRight, int numStages) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedback, outputGain, mix;
    juce::velk::LFO lfo;
    std::array<std::unique_ptr<juce::velk::MultiModeFilter>, maximumNotches> leftStages, rightStages;
    std::array<float, maximumNotches> bandLow {}, bandHigh {};
    std::array<float, maximumNotches> cutoffsLeft {}, cutoffsRight {};
    std::array<float, 2> feedbackState {};
    std::atomic<int> notches { 0 };
    float highestCutoff = 20000.0f;
    bool prepared = false;
};
