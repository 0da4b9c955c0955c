#include "velk/dsp/LookaheadGainSmoother.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using juce::velk::LookaheadGainSmoother;


TEST (LookaheadGainSmoother, ADipIsPrecededByAStraightRampInDecibels)
{
    LookaheadGainSmoother smoother;
    smoother.prepare (4, 16);

    std::vector<float> gains { 0, 0, 0, 0, 0, -12 };
    smoother.process (gains.data(), (int) gains.size());
    EXPECT_EQ (gains, (std::vector<float> { 0, 0, -3, -6, -9, -12 }));

    // A deeper dip takes over from a shallower one.
    gains = { 0, 0, 0, -4, 0, -12, 0, 0 };
    smoother.process (gains.data(), (int) gains.size());
    EXPECT_EQ (gains, (std::vector<float> { 0, 0, -3, -6, -9, -12, 0, 0 }));

    // A dip at the start of a block reaches no earlier block: the gains are not delayed.
    std::vector<float> first (8, 0.0f), second { -12, 0, 0, 0 };
    smoother.process (first.data(), 8);
    smoother.process (second.data(), 4);
    EXPECT_EQ (first, std::vector<float> (8, 0.0f));
    EXPECT_EQ (second, (std::vector<float> { -12, 0, 0, 0 }));
}

TEST (LookaheadGainSmoother, ADeeperDipReplacesTheRampOfAShallowerOneInsideIt)
{
    LookaheadGainSmoother smoother;
    smoother.prepare (4, 16);

    // The -6 dB dip lies on the ramp to -12 dB and is deepened to -9; its own ramp,
    // which would have reached the second sample, is not kept.
    std::vector<float> gains { 0, 0, 0, 0, -6, -12 };
    smoother.process (gains.data(), 6);
    EXPECT_EQ (gains, (std::vector<float> { 0, 0, -3, -6, -9, -12 }));

    // A dip below the ramp it lies on becomes the new anchor: the ramp to -8 dB
    // gives way to the one to -10 dB, cut at the start of the block.
    gains = { 0, 0, 0, -10, 0, -8, 0, 0, 0 };
    smoother.process (gains.data(), 9);
    EXPECT_EQ (gains, (std::vector<float> { -2.5f, -5, -7.5f, -10, -6, -8, 0, 0, 0 }));
}

TEST (LookaheadGainSmoother, TheRingPositionNeverChangesTheResult)
{
    std::mt19937 random (2024);
    std::uniform_real_distribution<float> depth (-30.0f, 0.0f);
    std::bernoulli_distribution isDip (0.1);

    for (const int lookahead : { 1, 7, 32 })
    {
        LookaheadGainSmoother running;
        running.prepare (lookahead, 64);

        // Uneven block sizes walk the ring position around, so blocks wrap at the
        // end of the ring in different places; a fresh smoother never wraps.
        for (const int blockSize : { 64, 17, 1, 63, 40, 64, 5, 64, 33 })
        {
            std::vector<float> gains ((size_t) blockSize, 0.0f);
            for (auto& g : gains)
                if (isDip (random))
                    g = depth (random);

            auto expected = gains;
            LookaheadGainSmoother fresh;
            fresh.prepare (lookahead, 64);
            fresh.process (expected.data(), blockSize);

            const auto original = gains;
            running.process (gains.data(), blockSize);

            for (size_t i = 0; i < gains.size(); ++i)
            {
                ASSERT_EQ (gains[i], expected[i]) << "look-ahead " << lookahead << ", block " << blockSize << ", sample " << i;
                ASSERT_LE (gains[i], original[i]) << "a gain is never raised";
            }
        }
    }
}

TEST (LookaheadGainSmoother, NoLookaheadOrNoPrepareLeavesTheGains)
{
    const std::vector<float> original { 0, -3, 0, -20, -1 };

    LookaheadGainSmoother unprepared;
    auto gains = original;
    unprepared.process (gains.data(), 5);
    EXPECT_EQ (gains, original);

    LookaheadGainSmoother none;
    none.prepare (0, 8);
    none.process (gains.data(), 5);
    EXPECT_EQ (gains, original);
}
