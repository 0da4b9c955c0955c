#pragma once

#include "velk/dsp/LFO.h"
#include "velk/dsp/LinearRamp.h"

#include <array>
#include <atomic>

/**
    The Phaser effect: per channel a cascade of NOTCHES - 1 all-pass stages (one
    to eleven) whose cutoffs a two-voice LFO sweeps inside logarithmically
    spaced bands between 20 Hz and 20 kHz (stage i between 20 k^i and
    20 k^(i+1) Hz, k = 10^(3 / (NOTCHES - 1))), with feedback from the cascade's
    output to its input, a dry/wet blend and an output gain.

    Each stage is a second-order zero-delay-feedback state-variable all-pass
    (Q 0.7071, weights 1, -1/Q, 1 on low, band and high), the response type 7
    of juce::velk::MultiModeFilter, run inline. The LFO advances on every
    sample; the stage coefficients are computed exactly at the last sample of
    each sub-block of coefficientBlockSize samples (and of each process() call)
    and move there from the previous ones in equal steps, which at the fastest
    sweep stays within a fraction of a hertz of the per-sample values. A fresh
    prepare() or a change of the notch count sets them at once. g = tan (pi
    cutoff / fs) comes from a [7/6] Pade approximant of tan on [0, pi/4]
    (relative error below 1e-12), mirrored as 1 / tan (pi/2 - w) above pi/4, so
    it matches the library tan to single precision. As in a freshly prepared MultiModeFilter set to all-pass, the
    stages' band and high weights glide from the low-pass's 0, 0 to -1/Q, 1 over
    50 ms after the first prepare(); later prepare() calls start at rest.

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

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course (the stages' weights included); the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    /** The current cutoff of a stage in Hz (channel 0 left, 1 right), so tests can
        probe the response where the sweep stands; 0 for a stage out of range. */
    float getStageCutoff (int channel, int stage) const noexcept;

    static constexpr int maximumNotches = 12;
    /** Samples between exact computations of the stage coefficients. */
    static constexpr int coefficientBlockSize = 8;
    static constexpr float maximumFeedback = 0.95f;

private:
    void updateBands() noexcept;
    void setStageCutoffs (float sweepLeft, float sweepRight, int numStages) noexcept;
    void processStages (float& xLeft, float& xRight, int numStages) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedback, outputGain, mix;
    juce::velk::LFO lfo;
    std::array<float, maximumNotches> bandLow {}, bandHigh {};

    // Per channel (0 left, 1 right) and stage: cutoff in Hz at the last sample
    // processed, the filter's coefficients g and h = 1 / (1 + g k + g^2) (in use,
    // at the sub-block's end, and the step between), its two integrator states,
    // and the gliding band and high weights.
    using StageValues = std::array<std::array<float, maximumNotches>, 2>;
    StageValues cutoffs {}, g {}, h {}, targetG {}, targetH {}, gStep {}, hStep {}, state1 {}, state2 {};
    std::array<std::array<juce::velk::LinearRamp, maximumNotches>, 2> bandWeights, highWeights;
    bool weightsGliding = false, stagesCreated = false, snapCoefficients = true;
    int stagesInUse = -1;

    std::array<float, 2> feedbackState {};
    std::atomic<int> notches { 0 };
    float highestCutoff = 20000.0f;
    double sampleRate = 44100.0;
    bool prepared = false;
};
