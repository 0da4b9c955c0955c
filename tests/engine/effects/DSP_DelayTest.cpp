#include "engine/effects/DSP_Delay.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace EffectTestHelpers;

namespace
{
    constexpr double fs = 48000.0;
    constexpr int blockSize = 512;

    /** A clean measurement set-up: fully wet, no feedback or ping-pong, filters
        wide open, the time glided from 0 ms to its setting before returning. */
    void prepareDelay (DSP_Delay& delay, float leftMs, float rightMs, bool linked,
                       float feedback = 0.0f, float pingPong = 0.0f, float mix = 1.0f)
    {
        delay.setTimes (leftMs, rightMs);
        delay.setLinked (linked);
        delay.setFeedback (feedback);
        delay.setPingPong (pingPong);
        delay.setMix (mix);
        delay.setOutputGain (1.0f);
        delay.setLowCut (10.0);
        delay.setHighCut (20000.0);
        delay.prepare (fs, blockSize);
        settle (delay, (int) fs); // the 10 Hz time glide settles well within a second
        settle (delay, (int) fs * 2 + 10); // and the ring drains
    }

    /** An impulse in the given channels followed by silence. */
    juce::AudioBuffer<float> impulse (int numSamples, bool left, bool right)
    {
        return makeSignal (numSamples, [=] (int c, int i) { return i == 0 && (c == 0 ? left : right) ? 1.0f : 0.0f; });
    }

    /** A 1 kHz Hann-windowed burst of 10 ms: the repeat filters pass it practically unchanged. */
    juce::AudioBuffer<float> burst (int numSamples, bool left, bool right)
    {
        const int length = (int) (fs * 0.01);
        return makeSignal (numSamples, [=] (int c, int i)
        {
            if (i >= length || ! (c == 0 ? left : right))
                return 0.0f;

            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / length);
            return (float) (window * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / fs));
        });
    }

    double windowRms (const juce::AudioBuffer<float>& buffer, int channel, int start)
    {
        return rms (buffer, channel, start, (int) (fs * 0.012));
    }
} // namespace

TEST (DSP_Delay, TimeInMillisecondsGivesThatManySamplesPlusOne)
{
    struct Case { float ms; int expected; };
    const Case cases[] = { { 250.0f, 12001 }, { 1.0f, 49 }, { 1000.0f, 48001 }, { 2000.0f, 96001 } };

    for (const auto& c : cases)
    {
        DSP_Delay delay;
        prepareDelay (delay, c.ms, c.ms, true);

        auto buffer = impulse (c.expected + 2000, true, true);
        processInBlocks (delay, buffer, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (peakIndex (buffer.getReadPointer (ch), 0, buffer.getNumSamples()), c.expected) << c.ms << " ms";
    }
}

TEST (DSP_Delay, LinkedRightFollowsTheLeftTime)
{
    for (const bool linked : { true, false })
    {
        DSP_Delay delay;
        prepareDelay (delay, 100.0f, 300.0f, linked);

        auto buffer = impulse (20000, true, true);
        processInBlocks (delay, buffer, blockSize);

        EXPECT_EQ (peakIndex (buffer.getReadPointer (0), 0, 20000), 4801);
        EXPECT_EQ (peakIndex (buffer.getReadPointer (1), 0, 20000), linked ? 4801 : 14401);
    }
}

TEST (DSP_Delay, HalfFeedbackDropsEachEchoBySixDecibels)
{
    DSP_Delay delay;
    prepareDelay (delay, 100.0f, 100.0f, true, 0.5f);

    auto buffer = burst (6 * 4801, true, true);
    processInBlocks (delay, buffer, blockSize);

    for (int echo = 1; echo < 5; ++echo)
    {
        const auto ratio = windowRms (buffer, 0, (echo + 1) * 4801) / windowRms (buffer, 0, echo * 4801);
        EXPECT_NEAR (decibels (ratio), -6.02, 0.05) << "echo " << echo;
    }
}

TEST (DSP_Delay, FullPingPongAlternatesSides)
{
    // Left-only input: the left line takes the input and the fed-back right
    // repeat; the right line takes the left repeat at full level.
    DSP_Delay delay;
    prepareDelay (delay, 100.0f, 100.0f, true, 0.5f, 1.0f);

    auto buffer = burst (7 * 4801, true, false);
    processInBlocks (delay, buffer, blockSize);

    const auto reference = windowRms (buffer, 0, 4801);
    const double expected[] = { 1.0, 1.0, 0.5, 0.5, 0.25, 0.25 }; // echoes 1 .. 6

    for (int echo = 1; echo <= 6; ++echo)
    {
        const auto onLeft = echo % 2 == 1;
        const auto loud = windowRms (buffer, onLeft ? 0 : 1, echo * 4801) / reference;
        const auto quiet = windowRms (buffer, onLeft ? 1 : 0, echo * 4801) / reference;
        EXPECT_NEAR (loud, expected[echo - 1], 0.01) << "echo " << echo;
        EXPECT_LT (quiet, 1e-4) << "echo " << echo;
    }
}

TEST (DSP_Delay, HalfMixPassesDryAndWetAtUnity)
{
    DSP_Delay delay;
    prepareDelay (delay, 50.0f, 50.0f, true, 0.0f, 0.0f, 0.5f);

    auto buffer = burst (2 * 2401 + 1000, true, true);
    const auto dryLevel = windowRms (buffer, 0, 0);
    processInBlocks (delay, buffer, blockSize);

    EXPECT_NEAR (windowRms (buffer, 0, 0) / dryLevel, 1.0, 1e-3);
    EXPECT_NEAR (windowRms (buffer, 0, 2401) / dryLevel, 1.0, 2e-3);
}

TEST (DSP_Delay, TimeJumpsToTheLongestSettingStayInsideTheRing)
{
    // Under AddressSanitizer any read outside the ring fails this test.
    DSP_Delay delay;
    prepareDelay (delay, 1.0f, 2000.0f, false, 0.9f, 0.3f);

    juce::Random random (11);
    juce::AudioBuffer<float> block (2, 300);

    for (int jump = 0; jump < 12; ++jump)
    {
        const auto longLeft = jump % 2 == 0;
        delay.setTimes (longLeft ? 2000.0f : 1.0f, longLeft ? 1.0f : 2000.0f);

        // Long enough for the glide to overshoot and settle.
        for (int n = 0; n < 160; ++n)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, random.nextFloat() - 0.5f);

            delay.process (block, block.getNumSamples());
            ASSERT_TRUE (finiteAndBounded (block, 100.0f)) << "jump " << jump;
        }
    }
}

TEST (DSP_Delay, BlocksLongerThanPreparedArePiecedTogether)
{
    DSP_Delay reference, pieced;
    prepareDelay (reference, 20.0f, 20.0f, true, 0.4f, 0.2f, 0.6f);
    prepareDelay (pieced, 20.0f, 20.0f, true, 0.4f, 0.2f, 0.6f);

    auto expected = noise (8192, 0.5f);
    auto actual = expected;
    processInBlocks (reference, expected, blockSize);
    pieced.process (actual, actual.getNumSamples()); // 16 times the prepared block size

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << i;
}

TEST (DSP_Delay, FreeTimesSoundTheSameHoweverLongTheInstanceHasRun)
{
    // Times of no whole number of samples, at every glide at rest: a render after
    // 0.5 s of silence and one after a longer silence start at other write
    // indices of the two-second ring and must still be one and the same sound.
    struct Case { double fs; float leftMs, rightMs; };
    const Case cases[] = { { 48000.0, 333.3f, 1234.567f }, { 44100.0, 1999.9f, 77.7f }, { 96000.0, 500.03f, 12.345f } };

    for (const auto& c : cases)
    {
        const auto input = noise ((int) (c.fs * 3.0), 0.5f, 7);
        const auto render = [&] (double silenceSeconds)
        {
            DSP_Delay delay;
            delay.setTimes (c.leftMs, c.rightMs);
            delay.setLinked (false);
            delay.setFeedback (0.6f);
            delay.setPingPong (0.3f);
            delay.setMix (0.7f);
            delay.setOutputGain (1.0f);
            delay.setLowCut (40.0);
            delay.setHighCut (15000.0);
            delay.prepare (c.fs, blockSize);
            delay.snapToTargets();
            return renderAfterSilence (delay, (int) (c.fs * silenceSeconds), input, blockSize);
        };

        const auto reference = render (0.5);
        ASSERT_GT (rms (reference, 1, (int) c.fs, (int) c.fs), 0.1) << c.fs;

        for (const auto silence : { 6.5, 1.3, 3.7 })
            EXPECT_LT (residualDecibels (reference, render (silence)), -120.0) << c.fs << " Hz, " << silence << " s of silence";
    }
}
