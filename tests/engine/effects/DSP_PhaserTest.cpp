#include "engine/effects/DSP_Phaser.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace EffectTestHelpers;

namespace
{
    constexpr double fs = 48000.0;

    void preparePhaser (DSP_Phaser& phaser, int notches, float speed, float feedback, float mix)
    {
        phaser.setNotches (notches);
        phaser.setFeedback (feedback);
        phaser.setMix (mix);
        phaser.setOutputGain (1.0f);
        phaser.prepare (fs);
        phaser.setSpeed (speed);
    }

    /** Gain of (dry + all-pass) / 2 for a second-order all-pass with Q 0.7071 at
        cutoff fc, evaluated at f through the bilinear frequency warp. */
    double halfMixGain (double f, double fc)
    {
        const auto omega = std::tan (juce::MathConstants<double>::pi * f / fs)
                         / std::tan (juce::MathConstants<double>::pi * fc / fs);
        const auto phase = -2.0 * std::atan2 (std::sqrt (2.0) * omega, 1.0 - omega * omega);
        return std::abs (std::cos (phase * 0.5));
    }
} // namespace

TEST (DSP_Phaser, FullyWetWithoutFeedbackKeepsNoiseLevel)
{
    for (const int notches : { 2, 6, 12 })
    {
        DSP_Phaser phaser;
        preparePhaser (phaser, notches, 2.0f, 0.0f, 1.0f);

        const auto input = noise ((int) fs * 2, 0.5f);
        auto output = input;
        processInBlocks (phaser, output, 512);

        for (int c = 0; c < 2; ++c)
        {
            const auto change = decibels (rms (output, c, 4800, (int) fs * 2 - 4800) / rms (input, c, 4800, (int) fs * 2 - 4800));
            EXPECT_NEAR (change, 0.0, 0.1) << notches << " notches, channel " << c;
        }
    }
}

TEST (DSP_Phaser, HalfMixPutsANotchAtTheStageCutoff)
{
    // A stopped LFO with the right voice 30 degrees after the left one, which
    // prepare() moved one step of the initial 1 Hz: one stage at
    // 20 + 19980 x (1 - cos phase) / 2 Hz, about 1359 Hz.
    DSP_Phaser phaser;
    preparePhaser (phaser, 2, 0.0f, 0.0f, 0.5f);
    phaser.setPhase (30.0f);
    auto first = noise (1, 0.1f);
    phaser.process (first, 1); // the cutoffs follow the LFO from the next sample on

    const auto cutoff = (double) phaser.getStageCutoff (1, 0);
    const auto phase = juce::MathConstants<double>::pi / 6.0 + juce::MathConstants<double>::twoPi / fs;
    EXPECT_NEAR (cutoff, 20.0 + 19980.0 * (0.5 - 0.5 * std::cos (phase)), 0.05);

    for (const auto ratio : { 1.0, 0.25, 0.5, 0.8, 1.25, 2.0, 4.0 })
    {
        const auto f = cutoff * ratio;
        const auto length = (int) fs;
        const auto input = makeSignal (length, [f] (int, int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * f * i / fs); });

        // A fresh stage per frequency so one tone's transient does not spill into the next.
        DSP_Phaser probe;
        preparePhaser (probe, 2, 0.0f, 0.0f, 0.5f);
        probe.setPhase (30.0f);
        auto output = input;
        processInBlocks (probe, output, 512);

        const auto measured = rms (output, 1, length / 2, length / 2) / rms (input, 1, length / 2, length / 2);

        if (ratio == 1.0)
            EXPECT_LT (decibels (measured), -50.0);
        else
            EXPECT_NEAR (decibels (measured), decibels (halfMixGain (f, cutoff)), 0.05) << ratio;
    }
}

TEST (DSP_Phaser, BandsSpanTwentyHertzToTwentyKilohertzLogarithmically)
{
    // With the LFO stopped at the bottom (left voice) and, 180 degrees on, at the
    // top (right voice), each stage sits at the bottom or top of its band.
    for (const int notches : { 2, 4, 12 })
    {
        DSP_Phaser phaser;
        preparePhaser (phaser, notches, 0.0f, 0.0f, 1.0f);
        phaser.setPhase (180.0f);

        auto buffer = noise (2, 0.1f);
        phaser.process (buffer, 1); // sets the cutoffs from the stopped LFO

        const auto k = std::pow (10.0, 3.0 / (notches - 1));

        for (int i = 0; i < notches - 1; ++i)
        {
            EXPECT_NEAR (phaser.getStageCutoff (0, i), 20.0 * std::pow (k, i), 20.0 * std::pow (k, i) * 1e-4) << notches << " " << i;
            EXPECT_NEAR (phaser.getStageCutoff (1, i), 20.0 * std::pow (k, i + 1), 20.0 * std::pow (k, i + 1) * 1e-4) << notches << " " << i;
        }
    }
}

TEST (DSP_Phaser, StereoOffsetPutsTheRightSweepHalfACycleBehind)
{
    DSP_Phaser phaser;
    preparePhaser (phaser, 2, 1.0f, 0.0f, 1.0f);
    phaser.setPhase (180.0f);

    auto buffer = noise (64, 0.1f);

    // Half a cycle apart, the two raised-cosine sweeps add up to the whole band.
    for (int step = 0; step < 200; ++step)
    {
        buffer.clear();
        phaser.process (buffer, 64);
        EXPECT_NEAR (phaser.getStageCutoff (0, 0) + phaser.getStageCutoff (1, 0), 20020.0f, 0.05f) << step;
    }
}

TEST (DSP_Phaser, FullFeedbackIsAppliedAsNinetyFivePercentAndStaysBounded)
{
    DSP_Phaser phaser;
    preparePhaser (phaser, 12, 0.5f, 1.0f, 1.0f);

    juce::Random random (9);
    juce::AudioBuffer<float> block (2, 4800);
    const float bound = 1.0f / (1.0f - DSP_Phaser::maximumFeedback) + 1e-2f;

    for (int done = 0; done < (int) fs * 20; done += block.getNumSamples())
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, (done / 48000) % 2 == 0 ? 2.0f * random.nextFloat() - 1.0f
                                                                : ((done + i) % 2 == 0 ? 1.0f : -1.0f));

        phaser.process (block, block.getNumSamples());
        ASSERT_TRUE (finiteAndBounded (block, bound)) << done;
    }
}

TEST (DSP_Phaser, MixZeroPassesTheInputTimesTheGain)
{
    DSP_Phaser phaser;
    phaser.setNotches (8);
    phaser.setFeedback (0.5f);
    phaser.setMix (0.0f);
    phaser.setOutputGain (0.5f);
    phaser.prepare (fs);

    const auto input = noise (2000, 0.5f);
    auto output = input;
    phaser.process (output, output.getNumSamples());

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (output.getSample (0, i), 0.5f * input.getSample (0, i));
}

TEST (DSP_Phaser, StoppedSweepMatchesAnalyticAllPassCascades)
{
    // With the LFO stopped, each channel is a fixed cascade of second-order
    // all-passes, H(s) = (s^2 - s/Q + 1) / (s^2 + s/Q + 1) with Q 0.7071, through
    // the bilinear transform at the reported cutoffs: run noise through both, the
    // reference as double-precision biquads. The rows put stages at the bottom and
    // top of the range, above a quarter of the rate and at the 0.49 x rate limit.
    struct Case
    {
        double rate;
        int notches;
        float offsetDegrees;
    };

    const Case cases[] = { { 44100.0, 2, 180.0f }, { 32000.0, 2, 180.0f }, { 96000.0, 12, 90.0f }, { 48000.0, 7, 300.0f } };

    for (const auto& c : cases)
    {
        DSP_Phaser phaser;
        phaser.setNotches (c.notches);
        phaser.setFeedback (0.0f);
        phaser.setMix (1.0f);
        phaser.setOutputGain (1.0f);
        phaser.setSpeed (0.0f);
        phaser.prepare (c.rate);
        phaser.prepare (c.rate); // prepared again, the stages start at rest as all-passes
        phaser.setPhase (c.offsetDegrees);

        const auto length = (int) (c.rate * 0.1);
        const auto input = noise (length, 0.5f, 21);
        auto output = input;
        processInBlocks (phaser, output, 256);

        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<double> signal (input.getReadPointer (channel), input.getReadPointer (channel) + length);

            for (int stage = 0; stage < c.notches - 1; ++stage)
            {
                const auto cutoff = (double) phaser.getStageCutoff (channel, stage);
                ASSERT_GT (cutoff, 0.0);
                const auto k = std::tan (juce::MathConstants<double>::pi * cutoff / c.rate);
                const auto q = 0.70710678118654752;
                const auto norm = 1.0 / (1.0 + k / q + k * k);
                const auto b0 = (1.0 - k / q + k * k) * norm;
                const auto b1 = 2.0 * (k * k - 1.0) * norm;
                double z1 = 0.0, z2 = 0.0;

                for (auto& x : signal)
                {
                    const auto y = b0 * x + z1;
                    z1 = b1 * x - b1 * y + z2;
                    z2 = x - b0 * y;
                    x = y;
                }
            }

            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (output.getSample (channel, i), signal[(size_t) i], 1e-4)
                    << c.rate << " Hz, " << c.notches << " notches, channel " << channel << ", sample " << i;
        }
    }
}
