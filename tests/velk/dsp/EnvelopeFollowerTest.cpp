#include "velk/dsp/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using juce::velk::EnvelopeFollower;

namespace
{
    /** The one-pole coefficient of a time in ms, computed independently in double precision. */
    double analyticCoefficient (double sampleRate, double milliseconds)
    {
        return std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (sampleRate * milliseconds));
    }

    struct Ballistics
    {
        double sampleRate;
        float attackMs;
        float releaseMs;
    };

    const Ballistics ballistics[] = { { 44100.0, 1.0f, 100.0f }, { 48000.0, 5.0f, 10.0f }, { 96000.0, 0.5f, 40.0f } };
} // namespace

TEST (EnvelopeFollower, RisesAsOneMinusAttackPowerAndFallsAsReleasePower)
{
    for (const auto& b : ballistics)
    {
        SCOPED_TRACE (testing::Message() << b.sampleRate << " Hz, " << b.attackMs << " / " << b.releaseMs << " ms");

        EnvelopeFollower follower;
        follower.setAttackTime (b.attackMs);
        follower.setReleaseTime (b.releaseMs);
        follower.prepare (b.sampleRate, 512, 2);

        const auto ka = analyticCoefficient (b.sampleRate, b.attackMs);
        const auto kr = analyticCoefficient (b.sampleRate, b.releaseMs);
        EXPECT_NEAR (follower.attackCoefficient, ka, 1e-6);
        EXPECT_NEAR (follower.releaseCoefficient, kr, 1e-6);

        // Channel 0 rises on a unit step; channel 1 stays silent and must stay 0.
        const int riseLength = (int) std::ceil (std::log (1.0e-4) / std::log (ka));
        juce::AudioBuffer<float> buffer (2, riseLength);
        buffer.clear();
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, riseLength);
        follower.process (juce::dsp::AudioBlock<float> (buffer));

        for (int n = 1; n <= riseLength; ++n)
        {
            ASSERT_NEAR (buffer.getSample (0, n - 1), 1.0 - std::pow (ka, n), 2e-5) << "rise sample " << n;
            ASSERT_EQ (buffer.getSample (1, n - 1), 0.0f);
        }

        // Settle fully, then fall on silence from 1.
        follower.reset (1.0f);
        const int fallLength = (int) std::ceil (std::log (1.0e-4) / std::log (kr));
        for (int n = 1; n <= fallLength; ++n)
            ASSERT_NEAR (follower.processSample (0, 0.0f), std::pow (kr, n), 2e-5) << "fall sample " << n;
    }
}

TEST (EnvelopeFollower, ZeroAttackJumpsToAnyHigherInput)
{
    EnvelopeFollower follower;
    follower.setAttackTime (0.0f);
    follower.prepare (48000.0, 64, 1);
    EXPECT_EQ (follower.attackCoefficient, 0.0f);

    EXPECT_EQ (follower.processSample (0, 0.7f), 0.7f);
    const auto released = follower.processSample (0, 0.1f);
    EXPECT_GT (released, 0.1f);
    EXPECT_EQ (follower.processSample (0, 0.9f), 0.9f);
}

TEST (EnvelopeFollower, DualModeSumsTwoReleasesAndSettlesAtTwiceTheInput)
{
    constexpr double fs = 48000.0;
    EnvelopeFollower follower;
    follower.dual = true;
    follower.setAttackTime (1.0f);
    follower.setReleaseTime (20.0f);
    follower.setSecondReleaseTime (200.0f);
    follower.prepare (fs, 64, 1);

    const auto k1 = analyticCoefficient (fs, 20.0);
    const auto k2 = analyticCoefficient (fs, 200.0);

    // Once the sum passes the input, both halves approach it with their releases;
    // in single precision a one-pole stops short where a step (x - y)(1 - K) falls
    // below half a unit in the last place, which bounds how close it gets.
    float y = 0.0f;
    for (int i = 0; i < (int) fs; ++i)
        y = follower.processSample (0, 0.5f);
    EXPECT_NEAR (y, 1.0f, std::numeric_limits<float>::epsilon() / (1.0 - k2));

    // From a steady 0.5 each half falls with its own release: 0.5 (K1^n + K2^n).
    follower.reset (0.5f);
    follower.envelope[0] = 1.0f;
    for (int n = 1; n <= 20000; ++n)
        ASSERT_NEAR (follower.processSample (0, 0.0f), 0.5 * (std::pow (k1, n) + std::pow (k2, n)), 3e-5) << n;
}

TEST (EnvelopeFollower, SnapToZeroClearsOnlyStatesWithinOneHundredMillionth)
{
    EnvelopeFollower follower;
    follower.prepare (44100.0, 64, 3);
    follower.envelope = { 1.1e-8f, 1.0e-8f, -1.0e-8f };
    follower.firstState = { -1.1e-8f, 5.0e-9f, 0.25f };
    follower.secondState = { 1.0e-30f, -2.0e-8f, 1.0e-8f };
    follower.snapToZero();

    EXPECT_EQ (follower.envelope, (std::vector<float> { 1.1e-8f, 0.0f, 0.0f }));
    EXPECT_EQ (follower.firstState, (std::vector<float> { -1.1e-8f, 0.0f, 0.25f }));
    EXPECT_EQ (follower.secondState, (std::vector<float> { 0.0f, -2.0e-8f, 0.0f }));
}

TEST (EnvelopeFollower, UnusableTimesNeverGiveAnUnstableCoefficient)
{
    EnvelopeFollower follower;
    follower.prepare (44100.0, 64, 1);
    follower.setReleaseTime (50.0f);
    const auto release = follower.releaseCoefficient;

    // NaN is refused; a negative time acts as an instant one.
    follower.setReleaseTime (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (follower.releaseTime, 50.0f);
    EXPECT_EQ (follower.releaseCoefficient, release);

    follower.setAttackTime (-5.0f);
    EXPECT_EQ (follower.attackCoefficient, 0.0f);
    EXPECT_EQ (follower.processSample (0, 1.0e6f), 1.0e6f);

    // Prepare keeps the times (in ms) and recomputes the coefficients for the new rate.
    follower.prepare (96000.0, 64, 1);
    EXPECT_NEAR (follower.releaseCoefficient, analyticCoefficient (96000.0, 50.0), 1e-6);
    EXPECT_EQ (follower.envelope[0], 0.0f);
}
