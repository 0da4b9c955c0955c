/*
 * Steps a linear ramp sample by sample and compares it with values worked out by hand, then checks
 * its block gain against those same single steps. A ramp starts at rest, takes a target and gives
 * one value per call, so the order of reset, setTarget and getNextValue decides what is expected.
 */
#include "velk/dsp/LinearRamp.h"

#include <gtest/gtest.h>

#include <vector>

using juce::velk::LinearRamp;

namespace
{
    // At 1000 Hz one millisecond is one sample, so length 4 becomes 0.004 s and a ramp of 4
    // samples. The target is set first because reset snaps the value to it, which leaves the ramp
    // at rest on start.
    LinearRamp rampOfLength (int length, float start)
    {
        LinearRamp ramp;
        ramp.target = start;
        ramp.reset (1000.0, length / 1000.0);
        return ramp;
    }
} // namespace

TEST (LinearRamp, LengthFourReachesTheTargetInFourEqualStepsThenStays)
{
    auto ramp = rampOfLength (4, 0.0f);
    ASSERT_EQ (ramp.rampLength, 4);
    ramp.setTarget (1.0f);

    const float expected[] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f };
    for (auto e : expected)
        EXPECT_FLOAT_EQ (ramp.getNextValue(), e);

    EXPECT_FALSE (ramp.isSmoothing());
}

TEST (LinearRamp, TheSameTargetDoesNotRestartARunningRamp)
{
    auto ramp = rampOfLength (4, 0.0f);
    ramp.setTarget (1.0f);
    ramp.getNextValue();
    // A restart here would head from 0.25 in steps of 0.1875 and give 0.4375 next, not 0.5.
    ramp.setTarget (1.0f);

    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.5f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.75f);

    // A new target mid-way ramps from where the value is, over a full length.
    ramp.setTarget (-0.75f);
    for (auto e : { 0.375f, 0.0f, -0.375f, -0.75f, -0.75f })
        EXPECT_NEAR (ramp.getNextValue(), e, 1e-6f);
}

TEST (LinearRamp, ZeroLengthJumpsAndResetSnapsToTheTarget)
{
    LinearRamp ramp;
    ramp.setTarget (0.3f);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.current, 0.3f);

    ramp.reset (48000.0, 0.05);
    EXPECT_EQ (ramp.rampLength, 2400);
    ramp.setTarget (1.0f);
    ramp.getNextValue();
    // Only one of 2400 steps has been taken, so this reset has to drop the rest of the glide.
    ramp.reset (44100.0, 0.05);
    EXPECT_EQ (ramp.rampLength, 2205);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.current, 1.0f);

    // A non-finite target is refused; the ramp keeps its value.
    ramp.setTarget (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
}

TEST (LinearRamp, ApplyGainScalesEveryFrameByOneRampValue)
{
    constexpr int numSamples = 12;

    for (const bool reciprocal : { false, true })
    {
        for (const int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "reciprocal " << reciprocal << ", channels " << numChannels);

            auto ramp = rampOfLength (8, 1.0f);
            ramp.reciprocal = reciprocal;
            ramp.setTarget (3.0f);
            // Copied after setTarget and before applyGain, so both ramps give 1.25, 1.5 and so on
            // up to 3, then stay there for the last 4 of the 12 samples.
            auto reference = ramp;

            juce::AudioBuffer<float> buffer (numChannels, numSamples);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (c, i, 0.5f + 0.1f * (float) (i + c));

            ramp.applyGain (juce::dsp::AudioBlock<float> (buffer));

            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = reference.getNextValue();
                for (int c = 0; c < numChannels; ++c)
                {
                    const auto x = 0.5f + 0.1f * (float) (i + c);
                    EXPECT_NEAR (buffer.getSample (c, i), reciprocal ? x / v : x * v, 1e-6f);
                }
            }

            // At rest the whole block takes the target.
            buffer.clear();
            buffer.setSample (0, 3, 2.0f);
            ramp.applyGain (juce::dsp::AudioBlock<float> (buffer));
            EXPECT_FLOAT_EQ (buffer.getSample (0, 3), reciprocal ? 2.0f / 3.0f : 6.0f);
        }
    }
}
