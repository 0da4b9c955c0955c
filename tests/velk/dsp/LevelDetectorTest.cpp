#include "velk/dsp/LevelDetector.h"

#include <gtest/gtest.h>

#include <cmath>

using juce::velk::LevelDetector;

namespace
{
    /** Feeds a constant for one second (every stage settles) and returns the last output. */
    float settledOutput (LevelDetector& detector, float input)
    {
        float y = 0.0f;
        for (int i = 0; i < (int) detector.sampleRate; ++i)
            y = detector.processSample (input);
        return y;
    }
} // namespace

TEST (LevelDetector, DecibelMappingSpreadsTheRangeOverZeroToOne)
{
    struct Case
    {
        float minDb, maxDb, input, expected;
    };

    const Case cases[] = {
        { -100.0f, 0.0f, 0.1f, 0.8f },        // -20 dB
        { -100.0f, 0.0f, 1.0f, 1.0f },
        { -100.0f, 0.0f, 2.0f, 1.0f },        // above the top
        { -100.0f, 0.0f, 0.0f, 0.0f },        // silence counts as -200 dB
        { -100.0f, 0.0f, 1.0e-6f, 0.0f },     // -120 dB, below the bottom
        { -60.0f, -20.0f, 0.01f, 0.5f },      // -40 dB in a -60 .. -20 range
        { -60.0f, -20.0f, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.minDb << " .. " << c.maxDb << " dB, input " << c.input);
        LevelDetector detector;
        detector.minDb = c.minDb;
        detector.maxDb = c.maxDb;
        detector.prepare (48000.0);
        EXPECT_NEAR (settledOutput (detector, c.input), c.expected, 2e-5f);
    }
}

TEST (LevelDetector, LinearMappingAndItsInversion)
{
    for (const bool invert : { false, true })
    {
        LevelDetector detector;
        detector.scaleMode = 0;
        detector.invert = invert;
        detector.prepare (44100.0);

        const auto expected = (0.5 - 0.00001) / 0.99999;
        EXPECT_NEAR (settledOutput (detector, 0.5f), invert ? 1.0 - expected : expected, 2e-6);
        EXPECT_NEAR (settledOutput (detector, 0.0f), invert ? 1.0f : 0.0f, 2e-6f);
    }
}

TEST (LevelDetector, PeakPathFollowsOnlyThePositiveHalfMeanSquarePathBoth)
{
    LevelDetector peak;
    peak.prepare (48000.0);
    EXPECT_EQ (settledOutput (peak, -0.5f), 0.0f);

    // Mean-square path, RMS: a constant -0.5 reads as 0.5, i.e. -6.02 dB.
    LevelDetector meanSquare;
    meanSquare.levelMode = 1;
    meanSquare.prepare (48000.0);
    EXPECT_NEAR (settledOutput (meanSquare, -0.5f), (20.0 * std::log10 (0.5) + 100.0) / 100.0, 2e-5);

    // Without the root the same input reads as 0.25, i.e. -12.04 dB.
    meanSquare.meanSquareFollower.rms = false;
    EXPECT_NEAR (settledOutput (meanSquare, -0.5f), (20.0 * std::log10 (0.25) + 100.0) / 100.0, 2e-5);
}

TEST (LevelDetector, GainsScaleInputAndOutput)
{
    LevelDetector detector;
    detector.scaleMode = 0;
    detector.prepare (48000.0);
    detector.inputGain.setTarget (0.5f);  // ramps over 50 ms
    detector.outputGain.setTarget (0.5f);
    // The envelope comes down from 0.8 to 0.4 and, in single precision, stops a few
    // millionths short of it.
    EXPECT_NEAR (settledOutput (detector, 0.8f), 0.5f * ((0.4f - 0.00001f) / 0.99999f), 2e-5f);
}

TEST (LevelDetector, SlewLimiterStepsByRateOverSampleRateAfterAnUnlimitedFirstValue)
{
    constexpr float step = 10000.0f / 44100.0f;

    LevelDetector detector;
    detector.useSmoother = 0;
    detector.scaleMode = 0;
    detector.attackTime = 0.0f; // raised to 0.001 ms: the envelope jumps
    detector.prepare (44100.0);
    EXPECT_FLOAT_EQ (detector.slewLimiter.riseStep, step);

    EXPECT_EQ (detector.processSample (0.0f), 0.0f); // seeds the limiter
    const float rise[] = { step, 2 * step, 3 * step, 4 * step, 1.0f, 1.0f };
    for (auto expected : rise)
        EXPECT_NEAR (detector.processSample (1.0f), expected, 1e-5f);

    // Right after a reset the first value passes unlimited, then falls at the fall rate.
    detector.reset (0.0f);
    EXPECT_NEAR (detector.processSample (1.0f), 1.0f, 1e-5f);
    detector.follower.setReleaseTime (0.0f);
    detector.preFollower.setReleaseTime (0.0f);
    EXPECT_NEAR (detector.processSample (0.0f), 1.0f - step, 1e-5f);
    EXPECT_NEAR (detector.processSample (0.0f), 1.0f - 2 * step, 1e-5f);
}

TEST (LevelDetector, SetTimesClampsTheMainFollowersTimes)
{
    LevelDetector detector;
    detector.prepare (44100.0);

    struct Case
    {
        float attack, release, usedAttack, usedRelease;
    };
    const Case cases[] = {
        { 0.00001f, 1.0f, 0.001f, 10.0f },
        { 20000.0f, 900000.0f, 10000.0f, 500000.0f },
        { 3.0f, 120.0f, 3.0f, 120.0f },
    };

    for (const auto& c : cases)
    {
        detector.attackTime = c.attack;
        detector.releaseTime = c.release;
        detector.setTimes();
        EXPECT_EQ (detector.follower.attackTime, c.usedAttack);
        EXPECT_EQ (detector.follower.releaseTime, c.usedRelease);
        EXPECT_FLOAT_EQ (detector.follower.attackCoefficient,
                         juce::velk::EnvelopeFollower::timeToCoefficient (44100.0, c.usedAttack));
    }
}

TEST (LevelDetector, NonFiniteInputCountsAsSilence)
{
    LevelDetector detector;
    detector.prepare (48000.0);
    settledOutput (detector, 0.1f);

    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (std::isfinite (detector.processSample (bad)));

    EXPECT_NEAR (settledOutput (detector, 0.1f), 0.8f, 2e-5f);
}
