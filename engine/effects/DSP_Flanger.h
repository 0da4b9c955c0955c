#pragma once

#include "velk/dsp/LFO.h"

#include <array>
#include <vector>

/**
    The Flanger effect: a stereo delay whose read position a two-voice LFO
    sweeps between one sample and depth x 10 ms plus one sample (voice 0 left,
    voice 1 right, with an adjustable phase offset), with negative feedback, a
    dry/wet blend and an output gain.

    The feedback amount is capped at 0.95: at depth 0 the loop is a one-sample
    delay, and a loop gain of 1 would let a signal at half the sample rate grow
    without bound. With the cap the delay line holds at most 20 times the input's
    peak.

    Audio thread only; prepare() allocates the one-second delay ring when the
    rounded sample rate changes, nothing else allocates.
*/
class DSP_Flanger
{
public:
    DSP_Flanger();

    /** Prepares the LFO (two voices, phases 0), gives every ramp its 50 ms length
        and clears a one-second delay ring per channel. */
    void prepare (double sampleRate);

    /** Sweep depth 0 .. 1 (clamped); 1 sweeps the delay up to 10 ms. Smoothed over 50 ms. */
    void setDepth (float newDepth);
    /** LFO rate in Hz, 0 .. 20 (clamped). */
    void setSpeed (float rateInHz);
    /** Right channel's LFO phase = left phase + offset (degrees), wrapped once by
        a full cycle and clamped to one cycle. */
    void setPhase (float offsetInDegrees);
    /** True selects the triangle LFO, false the negated cosine. */
    void setWaveform (bool triangle);
    /** Feedback amount 0 .. 1, applied at most as maximumFeedback. Smoothed over 50 ms. */
    void setFeedback (float amount);
    /** Wet proportion 0 .. 1 (clamped). Smoothed over 50 ms. */
    void setMix (float proportion);
    /** Linear output gain, 0 or more. Smoothed over 50 ms. */
    void setOutputGain (float gain);

    /** Processes the first numSamples samples of a two-channel buffer in place.
        Does nothing before prepare() or with fewer than two channels. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course; the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    /** The largest feedback the loop applies, keeping its gain below 1. */
    static constexpr float maximumFeedback = 0.95f;

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedback, outputGain, depth, mix;
    juce::velk::LFO lfo;

    std::array<std::vector<float>, 2> delayBuffer;
    int writeIndex = 0;
    float sampleRate = 44100.0f;
    bool prepared = false;
};
