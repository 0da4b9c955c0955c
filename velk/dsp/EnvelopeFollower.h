#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce::velk
{
/**
    A one-pole attack/release envelope follower with one state per channel.

    Each sample moves the envelope towards the input: y = (y - x) K + x, where K is
    the attack coefficient while the input is above the envelope and the release
    coefficient otherwise. A time of t milliseconds gives K = exp (-2 pi 1000 /
    (sampleRate t)) (see timeToCoefficient()); a smaller K follows faster and a
    time of 0 follows at once.

    In dual mode two followers share the attack, one releasing with releaseTime
    and one with secondReleaseTime; the output is their sum, so a steady input x
    settles at 2x.

    Owners may set dual and read every member directly; after writing a time
    member directly they call updateCoefficients(). The setters do not clamp.
    Audio thread only; only prepare() allocates, and only when the channel count
    changes.
*/
class EnvelopeFollower
{
public:
    EnvelopeFollower();

    //==============================================================================
    /** Stores the rate, sizes the states for numChannels (allocates only when the
        count changes), recomputes the coefficients and clears every state. The
        block size is not used. A non-positive or non-finite rate keeps the previous one. */
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** Attack time in ms (0 = instant), then all coefficients recomputed. A
        non-finite time is ignored; a negative one acts as 0. Never allocates. */
    void setAttackTime (float milliseconds) noexcept;
    /** Release time in ms of the single follower and of the first dual follower. */
    void setReleaseTime (float milliseconds) noexcept;
    /** Release time in ms of the second dual follower. */
    void setSecondReleaseTime (float milliseconds) noexcept;
    /** Recomputes the three coefficients from the stored times. */
    void updateCoefficients() noexcept;

    /** Sets every state of every channel to value. */
    void reset (float value) noexcept;

    /** Follows one sample of a channel (below the prepared count) and returns the envelope. */
    float processSample (int channel, float x) noexcept;

    /** Replaces every sample of every channel by its envelope, channel by channel.
        Channels beyond the prepared count are left alone. */
    void process (const dsp::AudioBlock<float>& block) noexcept;

    /** Sets every state whose magnitude is at most 1e-8 to exactly 0, so decaying
        envelopes do not linger in denormal range. */
    void snapToZero() noexcept;

    /** The one-pole coefficient of a time in ms, computed in single precision:
        expf ((float) (1 / sampleRate) x -2 pi x 1000 / ms). Returns 0 for a time
        of 0 or below (and for NaN): the follower then jumps to its input. */
    static float timeToCoefficient (double sampleRate, float milliseconds) noexcept;

    //==============================================================================
    double sampleRate = 44100.0;
    float attackTime = 1.0f;          ///< ms
    float releaseTime = 100.0f;       ///< ms
    float secondReleaseTime = 500.0f; ///< ms, dual mode only
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float secondReleaseCoefficient = 0.0f;
    bool dual = false;                ///< two followers, output their sum
    std::vector<float> envelope;      ///< output state per channel
    std::vector<float> firstState;    ///< dual mode: follower with releaseTime
    std::vector<float> secondState;   ///< dual mode: follower with secondReleaseTime
};
} // namespace juce::velk
