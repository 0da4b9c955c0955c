#include "velk/dsp/CurvedRamp.h"

#include <gtest/gtest.h>

#include <cmath>

using juce::velk::CurvedRamp;

TEST (CurvedRamp, RisesInAStraightLineInDecibelsFromMinus80ToZero)
{
    for (const int length : { 100, 2205, 4800 })
    {
        SCOPED_TRACE (testing::Message() << "length " << length);

        CurvedRamp ramp;
        ramp.reset (1000.0, length / 1000.0);
        ASSERT_EQ (ramp.rampLength, length);
        ramp.setTarget (1.0f);

        for (int n = 1; n <= length; ++n)
        {
            const auto value = ramp.getNextValue();
            const auto expectedDb = -80.0 + 80.0 * n / length;
            ASSERT_NEAR (20.0 * std::log10 (value), expectedDb, 1e-3) << "step " << n;

            if (2 * n == length)
            {
                EXPECT_NEAR (value, 0.01f, 1e-6f);
            }
        }

        // The curve is a single-precision recursion: after thousands of steps it ends
        // within a few hundred-thousandths of the target, which it then returns exactly.
        EXPECT_NEAR (ramp.current, 1.0f, 5e-5f);
        EXPECT_FALSE (ramp.isSmoothing());
        EXPECT_EQ (ramp.getNextValue(), 1.0f);
    }
}

TEST (CurvedRamp, FallsAsTheComplementOfTheCurveAndLandsOnTheTarget)
{
    // A fade-out from 1 to 0 follows 1 - shape: slow at first, ending exactly at 0.
    CurvedRamp ramp;
    ramp.target = 1.0f;
    ramp.reset (48000.0, 0.05);
    ramp.setTarget (0.0f);

    float value = 1.0f;
    for (int n = 1; n <= 2400; ++n)
    {
        value = ramp.getNextValue();
        if (n == 1200)
        {
            EXPECT_NEAR (value, 0.99f, 1e-5f);
        }
    }
    EXPECT_NEAR (value, 0.0f, 5e-5f);

    // A new target mid-ramp restarts the curve from where the value is.
    ramp.reset (1000.0, 0.1);
    ramp.setTarget (0.5f);
    for (int n = 0; n < 50; ++n)
        ramp.getNextValue();
    const auto from = ramp.current;
    ramp.setTarget (0.5f); // the same target does not restart
    EXPECT_EQ (ramp.countdown, 50);
    ramp.setTarget (-1.0f);
    EXPECT_NEAR (ramp.getNextValue(), from + (-1.0f - from) * 1.0e-4f * std::pow (10.0f, 0.04f), 1e-6f);
}

TEST (CurvedRamp, ZeroLengthJumpsAndOtherCurveLevelsKeepTheirMidpoint)
{
    CurvedRamp ramp;
    ramp.reset (48000.0, 0.0);
    EXPECT_TRUE (std::isfinite (ramp.multiplier));
    ramp.setTarget (0.7f);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getNextValue(), 0.7f);

    // 10^-3 .. 10^-1.5: -60 dB to 0 dB, half-way at -30 dB.
    ramp.setCurveLevels (1.0e-3f, 0.031622777f);
    ramp.target = 0.0f;
    ramp.reset (1000.0, 0.2);
    ramp.setTarget (1.0f);
    for (int n = 1; n <= 200; ++n)
    {
        const auto value = ramp.getNextValue();
        ASSERT_NEAR (20.0 * std::log10 (value), -60.0 + 60.0 * n / 200.0, 1e-3) << n;
    }

    // Levels that make no curve are refused.
    ramp.setCurveLevels (0.5f, 0.1f);
    EXPECT_EQ (ramp.startLevel, 1.0e-3f);
}

TEST (CurvedRamp, ApplyGainTakesOneCurveValuePerFrame)
{
    CurvedRamp ramp;
    ramp.reset (1000.0, 0.016);
    ramp.setTarget (2.0f);
    auto reference = ramp;

    juce::AudioBuffer<float> buffer (2, 24);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), c == 0 ? 1.0f : -0.5f, 24);

    ramp.applyGain (juce::dsp::AudioBlock<float> (buffer));

    for (int i = 0; i < 24; ++i)
    {
        const auto v = reference.getNextValue();
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), v);
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), -0.5f * v);
    }
}
