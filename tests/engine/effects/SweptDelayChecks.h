#pragma once

#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

/**
    Checks shared by the Flanger and Vibrato tests: both sweep a delay of one
    sample plus up to depth x 10 ms, voice 0 on the left and voice 1 (offset by
    the phase setting) on the right. A ramp input turns the wet output straight
    into the delay in samples.
*/
namespace SweptDelayChecks
{
    /** Expected delay in samples for a raised-cosine or triangle sweep at a phase. */
    inline double expectedDelay (double depth, double fs, bool triangle, double phase)
    {
        phase = std::fmod (phase, juce::MathConstants<double>::twoPi);
        const auto t = phase / juce::MathConstants<double>::pi;
        const auto raised = triangle ? (t < 1.0 ? t : 2.0 - t) : 0.5 - 0.5 * std::cos (phase);
        return 1.0 + depth * 10.0 * raised * fs * 0.001;
    }

    /** Runs a prepared, settled, fully wet engine on a ramp and compares the measured
        delays on both sides with the sweep; also checks the sweep's range. */
    template <typename Engine>
    void checkSweep (Engine& engine, double fs, double rate, double depth, bool triangle, double phaseDegrees)
    {
        const int length = (int) (fs * 1.5);
        auto buffer = EffectTestHelpers::makeSignal (length, [] (int, int i) { return (float) i * 0.01f; });
        EffectTestHelpers::processInBlocks (engine, buffer, 256);

        const auto offset = phaseDegrees * juce::MathConstants<double>::pi / 180.0;
        double smallest = 1e9, largest = 0.0;

        for (int i = (int) (fs * 0.02); i < length; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * rate * i / fs;
            const auto left = i - buffer.getSample (0, i) / 0.01;
            const auto right = i - buffer.getSample (1, i) / 0.01;
            ASSERT_NEAR (left, expectedDelay (depth, fs, triangle, phase), 0.05) << "left, sample " << i;
            ASSERT_NEAR (right, expectedDelay (depth, fs, triangle, phase + offset), 0.05) << "right, sample " << i;
            smallest = std::min (smallest, left);
            largest = std::max (largest, left);
        }

        EXPECT_NEAR (smallest, 1.0, 0.05);
        EXPECT_NEAR (largest, 1.0 + depth * 10.0 * fs * 0.001, 0.05);
    }

    /** Depth 0, fully wet: the output is the input one sample late. */
    template <typename Engine>
    void checkOneSampleLate (Engine& engine)
    {
        const auto input = EffectTestHelpers::noise (3000, 1.0f, 3);
        auto output = input;
        engine.process (output, output.getNumSamples());

        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ (output.getSample (c, 0), 0.0f);

            for (int i = 1; i < input.getNumSamples(); ++i)
                ASSERT_FLOAT_EQ (output.getSample (c, i), input.getSample (c, i - 1)) << i;
        }
    }
} // namespace SweptDelayChecks
