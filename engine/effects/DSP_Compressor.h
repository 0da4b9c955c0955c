#pragma once

#include "velk/dsp/DelayLine.h"
#include "velk/dsp/EnvelopeFollower.h"
#include "velk/dsp/LevelFollower.h"
#include "velk/dsp/LinearRamp.h"
#include "velk/dsp/LookaheadGainSmoother.h"
#include "velk/dsp/SmoothedDryWetMixer.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

/**
    The Compressor effect's engine, also the two stages of the Limiter: a
    feed-forward, hard-knee compressor for one or two channels.

    The detector follows either the peak (absolute value) or the mean square of
    the input, then an attack/release envelope. Above the threshold the level is
    reduced by (1 - 1/ratio) of its excess in dB; the computed gain is smoothed by
    a one-pole low-pass (1000 Hz in peak mode, 100 Hz in RMS mode) and multiplied
    into the audio, followed by the make-up gain (2 ms glide) and a dry/wet blend
    (50 ms glides). Linked mode derives one gain for both channels from a combined
    detector: the mid signal in RMS mode, the larger peak in peak mode.

    With look-ahead the audio is delayed by round (rate x 0.005) samples and every
    gain reduction is preceded by a ramp in dB of that length, which ends on the
    sample that caused it. The dry signal of the blend is not delayed.

    Samples that are not finite count as silence in the detector, so they cannot
    leave the envelope stuck; ratios under 1 act as 1.

    Threads: everything runs on the audio thread; prepare() runs on the thread
    that prepares the processor and is the only call that allocates.
*/
class DSP_Compressor
{
public:
    DSP_Compressor();

    //==============================================================================
    /** Sizes every buffer for up to two channels and maximumBlockSize samples,
        clears all state and snaps the make-up gain. Allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the running state (followers, smoothers, delay, mixer) without
        resizing anything. Never allocates. */
    void reset();

    /** Compresses the first numSamples of the block in place. The block may hold
        one or two channels (further ones are left alone); blocks longer than the
        prepared size are taken in pieces. Does nothing before prepare().
        Lock- and allocation-free. */
    void process (const juce::dsp::AudioBlock<float>& block, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course; the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    //==============================================================================
    /** Threshold in dB (the effect's range is -80 .. 6); re-evaluates the gain computer. */
    void setThreshold (float thresholdDb) noexcept;
    /** Ratio (1 or more); 999 or more means infinite. The gain law uses it from
        the next sample, the automatic make-up from its next evaluation. */
    void setRatio (float ratio) noexcept;
    /** Attack in seconds; the envelope uses at least 0.001 ms and at most 10 s. */
    void setAttack (float seconds) noexcept;
    /** Release in seconds; the envelope uses at least 10 ms and at most 500 s. */
    void setRelease (float seconds) noexcept;
    /** Wet proportion 0 .. 1 (clamped); the dry and wet volumes glide over 50 ms. */
    void setMix (float wetProportion) noexcept;
    /** Manual make-up in dB; re-evaluates the gain computer. */
    void setMakeup (float makeupDb) noexcept;
    /** Adds the automatic make-up; re-evaluates the gain computer. */
    void setAutoMakeup (bool shouldAutoMakeup) noexcept;
    /** 0 peak detection, any other value RMS; re-evaluates the gain computer. */
    void setDetectorMode (int mode) noexcept;
    /** False: the automatic make-up restores half of the static reduction at 0 dB
        input; true: all of it. Re-evaluates the gain computer. */
    void setFullAutoMakeup (bool full) noexcept;
    /** Switches the look-ahead path; switching it on starts from a silent delay. */
    void setLookahead (bool shouldLookahead) noexcept;
    /** One gain for all channels from a combined detector, or one per channel. */
    void setLinked (bool shouldLink) noexcept;

    //==============================================================================
    /** round (rate x 0.005) samples with look-ahead, else 0. */
    int getLatencyInSamples() const noexcept;

    /** The look-ahead in samples at a sample rate: what getLatencyInSamples gives
        with look-ahead on, known without an engine. */
    static int lookaheadSamplesFor (double sampleRate) noexcept;

    /** The lowest meter-smoothed gain of the last block in dB: 0 or negative, at
        least -100. */
    float getGainReduction() const noexcept { return gainReduction; }

private:
    //==============================================================================
    using ThiranDelay = juce::velk::DelayLine<float, juce::velk::DelayLineInterpolationTypes::Thiran>;

    /** Compresses at most one prepared block; returns the lowest meter gain. */
    float processChunk (const juce::dsp::AudioBlock<float>& audio) noexcept;
    void updateGainComputer() noexcept;
    void clearRunningState() noexcept;
    void applyLookahead (int numDetectorChannels, int numSamples) noexcept;
    void clearLookahead() noexcept;

    //==============================================================================
    float threshold = 0.0f;       // dB
    float makeupDb = 0.0f;        // dB
    bool autoMakeup = false;
    bool linked = true;
    bool lookahead = false;
    int detectorMode = 0;         // 0 peak, otherwise RMS
    int fullAutoMakeup = 0;
    double sampleRate = 0.0;
    bool prepared = false;

    juce::velk::LinearRamp makeupGain;
    float thresholdLinear = 1.0f;  // in the detector's domain (a mean square in RMS mode)
    float inverseThreshold = 1.0f;
    float inverseRatio = 1.0f;     // 0 means an infinite ratio

    juce::AudioBuffer<float> sidechain; // detector values, then gains
    juce::velk::EnvelopeFollower envelopeFollower;
    juce::velk::LevelFollower meanSquareFollower;
    juce::dsp::FirstOrderTPTFilter<float> gainSmoother;
    juce::dsp::FirstOrderTPTFilter<float> meterSmoother;
    juce::velk::SmoothedDryWetMixer mixer;

    // Look-ahead. The audio is delayed by lookaheadLength samples and so are the
    // gains: each block's gains in dB are appended to the raw gains of the last
    // lookaheadLength samples, which have not been applied yet, and the look-ahead
    // ramps are drawn over that whole span. So a dip early in a block still
    // pulls down the gains at the end of the block before, and every ramp ends
    // on the (delayed) sample that caused it.
    std::unique_ptr<ThiranDelay> lookaheadDelay;
    int lookaheadCapacity = 0;
    int lookaheadLength = 0;
    std::array<juce::velk::LookaheadGainSmoother, 2> lookaheadSmoothers;
    juce::AudioBuffer<float> rawGainHistory; // 2 x (lookaheadLength + maximum block), dB
    juce::AudioBuffer<float> lookaheadSpan;  // 1 x (lookaheadLength + maximum block), dB

    float gainReduction = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Compressor)
};
