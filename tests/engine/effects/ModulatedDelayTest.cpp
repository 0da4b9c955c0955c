#include "engine/effects/ModulatedDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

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

TEST (ModulatedDelay, SizedBufferDelaysLikeTheOneSecondLine)
{
    // A line sized to its need gives what the one-second line gives.
    for (const auto& [delay, length] : { std::pair { 0.0f, 2 }, std::pair { 10.5f, 13 }, std::pair { 1951.0f, 2100 } })
    {
        ModulatedDelay sized, full;
        sized.prepare (48000.0, length);
        full.prepare (48000.0);
        EXPECT_EQ (sized.getBufferLength(), length);

        for (auto* line : { &sized, &full })
        {
            line->delay = delay;
            line->depth = 0.0f;
        }

        juce::Random random (5);

        for (int i = 0; i < 3 * length + 50; ++i)
        {
            const auto x = random.nextFloat() - 0.5f;
            ASSERT_EQ (sized.processSample (x), full.processSample (x)) << delay << " at " << i;
        }
    }
}

TEST (ModulatedDelay, BlocksGiveWhatSamplesGive)
{
    // readBlock / writeBlock and process() against processSample() on a twin line,
    // with each LFO shape, for block lengths up to delay + 1. The triangle of
    // readBlock is evaluated in single precision: a few millionths of a sample
    // off, which moves the output by far less than the tolerance.
    struct Case
    {
        int triangle;
        float delay, depth;
        int blockLength;
    };

    const Case cases[] = { { 1, 31.0f, 20.0f, 32 }, { 1, 223.4f, 100.0f, 7 }, { 0, 40.25f, 12.0f, 1 },
                           { 0, 100.0f, 50.0f, 32 }, { 1, 5.0f, 0.0f, 6 } };

    for (const auto& c : cases)
    {
        ModulatedDelay blocks, samples, inPlace;
        const auto length = (int) std::ceil (c.delay + c.depth) + 3;

        for (auto* line : { &blocks, &samples, &inPlace })
        {
            line->setRandomSeed (11);
            line->prepare (44100.0, length);
            line->triangle = c.triangle;
            line->delay = c.delay;
            line->depth = c.depth;
            line->rate = 37.0; // a fast LFO, so blocks span its turning points
            line->phaseIncrement = line->rate * juce::MathConstants<double>::twoPi / 44100.0;
        }

        juce::Random random (3);
        std::vector<float> fed ((size_t) c.blockLength), out ((size_t) c.blockLength),
            reference ((size_t) c.blockLength);

        for (int block = 0; block < 400; ++block)
        {
            // A feedback loop: each input depends on the previous output.
            for (int i = 0; i < c.blockLength; ++i)
                fed[(size_t) i] = random.nextFloat() - 0.5f;

            blocks.readBlock (out.data(), c.blockLength);

            for (int i = 0; i < c.blockLength; ++i)
            {
                fed[(size_t) i] += 0.5f * out[(size_t) i];
                reference[(size_t) i] = samples.processSample (fed[(size_t) i]);
                ASSERT_NEAR (out[(size_t) i], reference[(size_t) i], 1e-4f)
                    << c.delay << ", block " << block << ", sample " << i;
            }

            blocks.writeBlock (fed.data(), c.blockLength);

            auto copy = fed;
            inPlace.process (copy.data(), c.blockLength);
            ASSERT_EQ (copy, reference) << c.delay << ", block " << block;
        }

        EXPECT_NEAR (blocks.phase, samples.phase, 1e-9);
    }
}

TEST (ModulatedDelay, FractionalDelayReadsAlikeAtEveryWriteIndex)
{
    // A known signal through a one-second line, read at fractional delays while the
    // write index stands near the start, the middle and the end of the line (before
    // and after a wrap), one sample at a time and in blocks, against the linear
    // interpolation formed in double precision from the samples fed in: a delay of
    // W + f samples gives (1 - f) x[n - W - 1] + f x[n - W - 2].
    constexpr int length = 48000;
    const float delays[] = { 0.3f, 1.1f, 100.7f, 2047.123f, 40000.61f, 47997.9f };
    const int indices[] = { 0, 1, 5, 17, length / 2, length - 7, length - 2, length - 1 };
    const auto signal = [] (int n) { return n < 0 ? 0.0f : (float) std::sin (0.9 * n); };

    for (const auto delay : delays)
    {
        for (const auto inBlocks : { false, true })
        {
            ModulatedDelay line;
            line.setRandomSeed (1);
            line.prepare (48000.0);
            line.delay = delay;
            line.depth = 0.0f;
            ASSERT_EQ (line.getBufferLength(), length);

            const auto whole = (int) delay;
            const auto f = (double) delay - whole;
            const auto blockLength = inBlocks ? juce::jmin (32, whole + 1) : 1;
            std::vector<float> in ((size_t) blockLength), out ((size_t) blockLength);

            for (int start = 0; start < 2 * length; start += blockLength)
            {
                for (int k = 0; k < blockLength; ++k)
                    in[(size_t) k] = signal (start + k);

                if (inBlocks)
                {
                    line.readBlock (out.data(), blockLength);
                    line.writeBlock (in.data(), blockLength);
                }
                else
                {
                    out[0] = line.processSample (in[0]);
                }

                for (int k = 0; k < blockLength; ++k)
                {
                    const auto n = start + k;

                    if (std::find (std::begin (indices), std::end (indices), n % length) == std::end (indices))
                        continue;

                    const auto expected = (1.0 - f) * signal (n - whole - 1) + f * signal (n - whole - 2);
                    ASSERT_NEAR (out[(size_t) k], expected, 2e-6)
                        << "delay " << delay << (inBlocks ? " in blocks" : "") << ", write index " << n % length
                        << (n >= length ? " after a wrap" : "");
                }
            }
        }
    }
}
