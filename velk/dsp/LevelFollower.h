#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce::velk
{
/**
    A mean-square follower for up to two channels with separate attack and release
    times, optionally returning the square root (RMS).

    Each sample squared moves the channel's mean square m towards it:
    m = (m - x^2) K + x^2, with the attack coefficient while x^2 is above m and the
    release coefficient otherwise (coefficients as EnvelopeFollower::timeToCoefficient).
    A steady sine of amplitude a settles at a^2 / 2 (a / sqrt 2 in RMS mode).

    Owners may read every member and may write rms and the meanSquare states
    directly. Audio thread only; prepare() allocates once, nothing else does.
*/
class LevelFollower
{
public:
    LevelFollower();

    //==============================================================================
    /** Stores the rate (a non-positive or non-finite rate keeps the previous one),
        sizes the two channel states, recomputes both coefficients and clears the states. */
    void prepare (double newSampleRate);

    /** Attack time in ms, not clamped (a negative time acts as 0, NaN is ignored);
        both coefficients recomputed. Never allocates. */
    void setAttackTime (float milliseconds) noexcept;

    /** Release time in ms, clamped to [10, 50000] (NaN is ignored); both
        coefficients recomputed. Never allocates. */
    void setReleaseTime (float milliseconds) noexcept;

    /** Replaces every sample of the first two channels of the block by the mean
        square (or its root when rms is set), channel by channel. */
    void process (const dsp::AudioBlock<float>& block) noexcept;

    //==============================================================================
    double sampleRate = 44100.0;
    float attackTime = 1.0f;     ///< ms
    float releaseTime = 100.0f;  ///< ms
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    bool rms = true;             ///< output the square root of the mean square
    std::vector<float> meanSquare = std::vector<float> (2, 0.0f); ///< state per channel

private:
    void updateCoefficients() noexcept;
};
} // namespace juce::velk
