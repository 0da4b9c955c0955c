#pragma once

#include "velk/dsp/LFO.h"
#include "velk/dsp/MultiModeFilter.h"

#include <array>
#include <atomic>
#include <memory>

/**
    The phaser as it was before its all-pass cascade ran inline: every stage of
    both channels recomputes its coefficients on every sample through
    MultiModeFilter::setCutoff (a double-precision tan and the weight targets)
    and filters through an out-of-line call. Kept for the benchmark only, as the
    yardstick the current DSP_Phaser is measured against (cost and output).
*/
class ReferencePhaser
{
public:
    ReferencePhaser();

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
