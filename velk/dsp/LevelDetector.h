#pragma once

#include "EnvelopeFollower.h"
#include "LevelFollower.h"
#include "LinearRamp.h"

#include <cstdint>

namespace juce::velk
{
/**
    Turns a one-channel sample stream into a control value between 0 and 1.

    Per sample: input gain; a first stage (the positive half through a fast peak
    follower, or a mean-square / RMS follower); the main envelope follower; a
    mapping of the envelope onto 0..1, either over a dB range (minDb..maxDb) or a
    linear one (minLevel..maxLevel); a one-pole smoother or a slew limiter; output
    gain; a clamp to 0..1 and an optional inversion.

    The owner configures it by writing the public members directly (times, modes,
    ranges, the smoother's cutoff and type, the slew rates, the gain targets) and
    calls setTimes() after changing attackTime or releaseTime; new slew rates take
    effect at the next prepare(). Audio thread only; prepare() may allocate,
    nothing else does.
*/
class LevelDetector
{
public:
    /** Rate limiter used instead of the smoother when useSmoother is 0. Each
        channel's first value after a reset passes unlimited. */
    struct SlewLimiter
    {
        double sampleRate = 44100.0;
        float riseRate = 10000.0f;             ///< largest rise per second
        float fallRate = 10000.0f;             ///< largest fall per second
        float riseStep = 10000.0f / 44100.0f;  ///< riseRate / sampleRate
        float fallStep = 10000.0f / 44100.0f;  ///< fallRate / sampleRate
        std::vector<float> held = std::vector<float> (2, 0.0f); ///< last value per channel
        std::uint32_t seed = 3;                ///< one bit per channel: next value passes unlimited
    };

    LevelDetector();

    //==============================================================================
    /** Prepares every stage for the rate (two channels each), recomputes the slew
        steps, applies the times and resets to 0. Allocates only on the first call. */
    void prepare (double newSampleRate);

    /** Applies attackTime (clamped to 0.001 .. 10000 ms) and releaseTime (clamped
        to 10 .. 500000 ms) to the main follower. Never allocates. */
    void setTimes() noexcept;

    /** Snaps both gain ramps to their targets (50 ms ramps) and sets every
        follower, limiter and smoother state to value; the next slew-limited value
        passes unlimited. */
    void reset (float value) noexcept;

    /** Processes one sample and returns the control value in [0, 1]. A non-finite
        input counts as silence. Lock- and allocation-free. */
    float processSample (float x) noexcept;

    //==============================================================================
    double sampleRate = 44100.0;
    float attackTime = 1.0f;   ///< ms, main follower
    float releaseTime = 50.0f; ///< ms, main follower
    EnvelopeFollower preFollower;     ///< peak smoothing before the main follower
    EnvelopeFollower follower;        ///< main envelope
    LevelFollower meanSquareFollower; ///< alternative first stage
    LinearRamp inputGain;             ///< multiplies the input
    LinearRamp outputGain;            ///< multiplies the mapped value
    SlewLimiter slewLimiter;
    dsp::FirstOrderTPTFilter<float> smoother; ///< smoothing of the mapped value
    float minLevel = 0.00001f; ///< linear range bottom
    float maxLevel = 1.0f;     ///< linear range top
    float minDb = -100.0f;     ///< dB range bottom
    float maxDb = 0.0f;        ///< dB range top
    bool invert = false;       ///< return 1 - value
    int levelMode = 0;         ///< 0: peak path; other: mean-square path
    int scaleMode = 1;         ///< 1: dB mapping; other: linear mapping
    int useSmoother = 1;       ///< non-zero: smoother; 0: slew limiter
};
} // namespace juce::velk
