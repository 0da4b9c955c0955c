/*
 * Checks the follower's output against closed-form curves, so an error shows at the exact sample
 * where it starts. Each run sets the mode and times, calls prepare for the sample rate, then lets
 * process overwrite a buffer with the detected level. The tests cover step responses, settled
 * levels and the limits on the stored times.
 */
#include "velk/dsp/LevelFollower.h"

#include <gtest/gtest.h>

#include <cmath>

using juce::velk::LevelFollower;

namespace
{
    double analyticCoefficient (double sampleRate, double milliseconds)
    {
        // After the given time the distance to the target has shrunk to exp(-2 pi), about 0.2 %.
        // For 3 ms at 48 kHz the coefficient is exp(-0.0436), about 0.957.
        return std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (sampleRate * milliseconds));
    }

    /** Runs a step of the given level on both channels and returns channel 0. */
    std::vector<float> runStep (LevelFollower& follower, float level, int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), c == 0 ? level : -level, length);
        follower.process (juce::dsp::AudioBlock<float> (buffer));

        for (int i = 0; i < length; ++i)
            EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "the sign must not matter";

        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
    }
} // namespace

TEST (LevelFollower, MeanSquareRisesAsOneMinusKAndRmsAsItsRoot)
{
    constexpr double fs = 48000.0;
    const auto ka = analyticCoefficient (fs, 3.0);
    const auto kr = analyticCoefficient (fs, 40.0);

    for (const bool rms : { true, false })
    {
        SCOPED_TRACE (rms ? "RMS" : "mean square");

        LevelFollower follower;
        EXPECT_TRUE (follower.rms) << "RMS is the default";
        follower.rms = rms;
        follower.setAttackTime (3.0f);
        follower.setReleaseTime (40.0f);
        follower.prepare (fs);

        const auto rise = runStep (follower, 1.0f, 2000);
        for (int n = 1; n <= 2000; ++n)
        {
            // Index n - 1 holds the state after n updates, so the first output has already moved:
            // about 0.043, or 0.207 as RMS.
            const auto meanSquare = 1.0 - std::pow (ka, n);
            ASSERT_NEAR (rise[(size_t) n - 1], rms ? std::sqrt (meanSquare) : meanSquare, 3e-5) << n;
        }

        // The state carries across blocks; the fall starts from the settled value.
        follower.meanSquare = { 1.0f, 1.0f };
        const auto fall = runStep (follower, 0.0f, 4000);
        // No prepare comes between the two runs, as it could disturb the state set above.
        for (int n = 1; n <= 4000; ++n)
        {
            const auto meanSquare = std::pow (kr, n);
            ASSERT_NEAR (fall[(size_t) n - 1], rms ? std::sqrt (meanSquare) : meanSquare, 3e-5) << n;
        }
    }
}

TEST (LevelFollower, SettlesAtTheLevelOrItsSquare)
{
    for (const bool rms : { true, false })
    {
        LevelFollower follower;
        follower.rms = rms;
        follower.prepare (44100.0);
        const auto settled = runStep (follower, 0.5f, 44100).back();
        EXPECT_NEAR (settled, rms ? 0.5f : 0.25f, 1e-6f);
    }

    // A sine settles (within its ripple) at a^2 / 2, so its RMS is a / sqrt 2.
    LevelFollower follower;
    // Equal times weight rising and falling input alike; a faster attack would pull the average
    // above a^2 / 2. At 300 ms the ripple stays well inside the 2e-3 tolerance around 0.566.
    follower.setAttackTime (300.0f);
    follower.setReleaseTime (300.0f);
    follower.prepare (48000.0);
    juce::AudioBuffer<float> buffer (1, 96000);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0));
    follower.process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_NEAR (buffer.getSample (0, 95999), 0.8f / std::sqrt (2.0f), 2e-3f);
}

TEST (LevelFollower, ReleaseTimeIsClampedAttackTimeIsNot)
{
    LevelFollower follower;
    follower.prepare (44100.0);

    // The 250 ms row must stay last, because the NaN check below expects that time to be still
    // stored.
    const std::pair<float, float> releases[] = { { 5.0f, 10.0f }, { 80000.0f, 50000.0f }, { 250.0f, 250.0f } };
    for (const auto& [given, stored] : releases)
    {
        follower.setReleaseTime (given);
        EXPECT_EQ (follower.releaseTime, stored);
        // The coefficient must come from the clamped time, so 5 ms gives the coefficient of 10 ms.
        EXPECT_NEAR (follower.releaseCoefficient, analyticCoefficient (44100.0, stored), 1e-6);
    }

    follower.setAttackTime (0.002f);
    EXPECT_EQ (follower.attackTime, 0.002f);
    follower.setAttackTime (2000.0f);
    EXPECT_EQ (follower.attackTime, 2000.0f);

    follower.setReleaseTime (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (follower.releaseTime, 250.0f);
}
