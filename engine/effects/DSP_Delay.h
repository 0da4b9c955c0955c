#pragma once

#include "velk/dsp/StateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

/**
    The Delay effect: a stereo delay of up to two seconds per channel with
    gliding times, a low cut (high-pass) and a high cut (low-pass) on the
    repeats, feedback, a ping-pong cross-feed, a balanced dry/wet blend and an
    output gain.

    A delay time of t ms delays the wet signal by fs x t / 1000 + 1 samples. New
    times glide through a 10 Hz two-pole low-pass (a state-variable filter with
    Butterworth damping). It runs in double precision: in single precision its
    states stop moving a few hundredths of a millisecond short of the target,
    which leaves a long delay several samples off. The delay in samples stays in
    double precision until it is split into whole samples and a fraction, so a
    time reads the same however long the instance has run (see RingTap). The
    glided time is held inside 0 .. maximumTimeMs, and the ring has room for the
    longest time plus the extra sample and the interpolation, so every read
    stays inside it. After every prepare() the times glide up from 0 ms.

    Audio thread only (the linked flag is stored atomically); prepare() may
    allocate, process() never does.
*/
class DSP_Delay
{
public:
    DSP_Delay();

    /** Sizes and clears the two-second ring, prepares the filters, the time
        smoother and the mixer. Blocks longer than maximumBlockSize are processed
        in pieces. May allocate. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Left and right delay times in ms, 0 .. maximumTimeMs (clamped); they glide
        through the 10 Hz time smoother. Non-finite times are ignored. */
    void setTimes (float leftMs, float rightMs);
    /** Ping-pong amount 0 .. 1 (clamped); takes effect at once. */
    void setPingPong (float amount);
    /** Wet proportion 0 .. 1 (clamped) of the balanced mixer; glides over 50 ms. */
    void setMix (float proportion);
    /** Linear output gain, 0 or more. Smoothed over 50 ms. */
    void setOutputGain (float gain);
    /** Feedback amount 0 .. 1 (clamped); takes effect at once. */
    void setFeedback (float amount);
    /** When on, the right channel follows the left time. Any thread. */
    void setLinked (bool on) noexcept { linked = on ? 1.0 : 0.0; }
    /** Low-cut (high-pass) frequency of the repeats in Hz; held below half the sample rate. */
    void setLowCut (double frequency);
    /** High-cut (low-pass) frequency of the repeats in Hz; held below half the sample rate. */
    void setHighCut (double frequency);

    /** Processes the first numSamples samples of a two-channel buffer in place.
        Does nothing before prepare() or with fewer than two channels. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course (the delay times included); the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    /** The longest delay time in ms. */
    static constexpr float maximumTimeMs = 2000.0f;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void updateFilters() noexcept;

    /** The 10 Hz low-pass that the delay times glide through, one state pair per
        channel: the same zero-delay-feedback state-variable low-pass as
        juce::velk::StateVariableFilter, with double-precision states. */
    struct TimeGlide
    {
        void prepare (double sampleRate) noexcept;
        double processSample (int channel, double target) noexcept;
        /** Puts a channel at rest at value: its output then stays there. */
        void settleAt (int channel, double value) noexcept;

        double g = 0.0, h = 1.0, r2PlusG = 0.0;
        double s1[2] {}, s2[2] {};
    };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain, pingPong, feedback, timeLeft, timeRight;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> lowCut { 10.0 }, highCut { 20000.0 };
    std::atomic<double> linked { 1.0 };

    juce::velk::StateVariableFilter lowCutFilter, highCutFilter;
    TimeGlide timeSmoother;
    std::array<std::vector<float>, 2> delayBuffer;
    int writeIndex = 0;
    juce::dsp::DryWetMixer<float> mixer;
    int maximumBlock = 0;
    float sampleRate = 44100.0f;
    bool prepared = false;
};
