#include "engine/effects/ModulatedDelay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    int firstNonZero (ModulatedDelay& line, int length)
    {
        for (int i = 0; i < length; ++i)
            if (line.processSample (i == 0 ? 1.0f : 0.0f) != 0.0f)
                return i;
        return -1;
    }
} // namespace

TEST (ModulatedDelay, DelaysByItsSettingPlusOneSample)
{
    const std::pair<float, int> cases[] = { { 0.0f, 1 }, { 1.0f, 2 }, { 2560.0f, 2561 }, { 239.0f, 240 } };

    for (const auto& [delay, expected] : cases)
    {
        ModulatedDelay line;
        line.prepare (48000.0);
        line.delay = delay;
        line.depth = 0.0f;
        EXPECT_EQ (firstNonZero (line, 4000), expected) << delay;
        EXPECT_EQ (line.getBufferLength(), 48000);
    }
}

TEST (ModulatedDelay, FractionalDelayInterpolatesLinearly)
{
    ModulatedDelay line;
    line.prepare (44100.0);
    line.delay = 2.25f;

    std::vector<float> out;
    for (int i = 0; i < 8; ++i)
        out.push_back (line.processSample (i == 0 ? 1.0f : 0.0f));

    // 2.25 + 1 samples: the impulse is split 0.75 / 0.25 between samples 3 and 4.
    EXPECT_NEAR (out[3], 0.75f, 1e-6f);
    EXPECT_NEAR (out[4], 0.25f, 1e-6f);
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_EQ (out[5], 0.0f);
}

TEST (ModulatedDelay, LfoShapesFollowTheirFormulas)
{
    for (int triangle : { 1, 0 })
    {
        ModulatedDelay line;
        line.prepare (1000.0);
        line.triangle = triangle;
        line.depth = 100.0f;
        line.delay = 10.0f;
        line.rate = 1.0;
        line.phaseIncrement = line.rate * juce::MathConstants<double>::twoPi / 1000.0;

        // A constant input makes the output independent of the read position,
        // so feed a ramp instead: the output then reads back the delay in samples.
        for (int i = 0; i < 1000; ++i)
            line.processSample ((float) i);

        const auto probe = [&line] (double phase, int writeCount)
        {
            line.phase = phase;
            return (float) writeCount - line.processSample ((float) writeCount);
        };

        const auto pi = juce::MathConstants<double>::pi;
        // Delay = 10 + m + 1, with m = 0 at phase 0 and depth at phase pi.
        EXPECT_NEAR (probe (0.0, 1000), 11.0f, 1e-3f) << triangle;
        EXPECT_NEAR (probe (pi, 1001), 111.0f, 1e-3f) << triangle;

        const auto quarter = probe (pi * 0.5, 1002) - 11.0f;
        const auto expected = triangle != 0 ? 50.0f : (float) ((-std::cos (pi * 0.5) * 0.5 + 0.5) * 100.0);
        EXPECT_NEAR (quarter, expected, 1e-3f) << triangle;
    }
}

TEST (ModulatedDelay, PrepareDrawsRateAndPhaseInRange)
{
    for (int seed = 1; seed < 20; ++seed)
    {
        ModulatedDelay line;
        line.setRandomSeed (seed);
        line.prepare (48000.0);
        EXPECT_GE (line.rate, 0.0);
        EXPECT_LT (line.rate, juce::MathConstants<double>::pi * 0.5);
        EXPECT_GE (line.phase, 0.0);
        EXPECT_LE (line.phase, juce::MathConstants<double>::twoPi);
        EXPECT_NEAR (line.phaseIncrement, line.rate * juce::MathConstants<double>::twoPi / 48000.0, 1e-15);
    }
}
