/*
 * Checks the interpolating delay line against an impulse response computed in closed form, in
 * double precision, so the expected values never come from the line itself. One helper builds that
 * response; another feeds an impulse through a line sample by sample, and the tests compare the
 * two for several delays, after clamping, and after re-preparing or resetting. Block processing is
 * compared with a direct convolution of noise with the same response, and a subclass shows which
 * operations it runs through. The measuring helper does not clear the line, so its caller must
 * hand it a silent channel.
 */
#include "velk/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using ThiranLine = juce::velk::DelayLine<float, juce::velk::DelayLineInterpolationTypes::Thiran>;

namespace
{
    /** Impulse response of z^-W (a + z^-1) / (1 + a z^-1): a at W, then (1 - a^2)(-a)^(m - 1)
        at W + m, with W and f the delay's whole and fractional parts after borrowing one
        sample for fractions below 0.618, and a = (1 - f) / (1 + f). */
    std::vector<double> analyticImpulseResponse (double delay, int length)
    {
        auto whole = (int) std::floor (delay);
        auto fraction = delay - whole;
        // Borrowing keeps the fraction between 0.618 and 1.618, hence a within about 0.236 of zero
        // and the tail short. For 2.25, W becomes 1, f 1.25 and a -0.1111, giving -0.1111 at 1,
        // 0.9877 at 2 and 0.1097 at 3. Below a delay of 1 there is no whole sample to borrow, so
        // 0.5 keeps a = 1/3.
        if (fraction < 0.618 && whole >= 1)
        {
            --whole;
            fraction += 1.0;
        }

        std::vector<double> h ((size_t) length, 0.0);
        // Only a delay of exactly 0 ends here: whole delays from 1 up have just borrowed and carry
        // a fraction of 1.
        if (fraction == 0.0)
        {
            h[(size_t) whole] = 1.0;
            return h;
        }

        const auto a = (1.0 - fraction) / (1.0 + fraction);
        // The whole part must be below length, as this write is not bounds-checked.
        h[(size_t) whole] = a;
        // With a = 0 the power is 1 at m = 1 and 0 afterwards, which leaves a single 1 at W + 1
        // for whole delays.
        for (int m = 1; whole + m < length; ++m)
            h[(size_t) (whole + m)] = (1.0 - a * a) * std::pow (-a, m - 1);
        return h;
    }

    std::vector<float> impulseResponse (ThiranLine& line, int length, int channel = 0)
    {
        std::vector<float> out;
        for (int i = 0; i < length; ++i)
        {
            // Pushing comes before popping, so that a delay of 0 returns the sample of the same
            // step.
            line.pushSample (channel, i == 0 ? 1.0f : 0.0f);
            out.push_back (line.popSample (channel));
        }
        return out;
    }
} // namespace

TEST (ThiranDelayLine, ImpulseResponseIsTheFirstOrderAllPassDelayedByItsWholePart)
{
    // The delays cover both sides of the borrowing: 0.5 cannot borrow, 7.6 lies just below the
    // threshold and becomes 6 + 1.6, and 12.7 stays as it is.
    for (const float delay : { 0.0f, 0.5f, 1.0f, 2.25f, 7.6f, 12.7f, 100.0f })
    {
        SCOPED_TRACE (testing::Message() << "delay " << delay);

        ThiranLine line (1025);
        line.prepare (48000.0, 512, 1);
        line.setDelay (delay);

        constexpr int length = 200;
        const auto measured = impulseResponse (line, length);
        const auto expected = analyticImpulseResponse (delay, length);

        double sum = 0.0, moment = 0.0;
        for (int n = 0; n < length; ++n)
        {
            ASSERT_NEAR (measured[(size_t) n], expected[(size_t) n], 1e-6) << "sample " << n;
            sum += measured[(size_t) n];
            // The first moment divided by the sum is the group delay at DC, which checks the delay
            // without using the closed form.
            moment += n * measured[(size_t) n];
        }

        // An all-pass of unit gain at DC whose low-frequency delay is the delay set.
        EXPECT_NEAR (sum, 1.0, 1e-6);
        EXPECT_NEAR (moment / sum, delay, 1e-4);
    }
}

TEST (ThiranDelayLine, IntegerDelaysAreExact)
{
    // No delay is set before the first check, which therefore also pins the initial delay to 0.
    ThiranLine line (16);
    line.prepare (44100.0, 64, 1);

    // Delay 0: the sample just pushed.
    line.pushSample (0, 0.75f);
    EXPECT_EQ (line.popSample (0), 0.75f);

    // Delay 1 on a fresh line: 0 first, then the first input.
    line.reset();
    line.setDelay (1.0f);
    line.pushSample (0, 0.3f);
    EXPECT_EQ (line.popSample (0), 0.0f);
    line.pushSample (0, -0.6f);
    EXPECT_EQ (line.popSample (0), 0.3f);
    line.pushSample (0, 0.9f);
    EXPECT_EQ (line.popSample (0), -0.6f);
}

TEST (ThiranDelayLine, DelaysAreClampedToTheRing)
{
    // A ring of 1025 holds the current sample and 1024 earlier ones, so 1024 is the longest delay;
    // 1023.5 must pass without rounding.
    const std::pair<float, float> cases[] = { { -3.0f, 0.0f }, { 5000.0f, 1024.0f }, { 1024.0f, 1024.0f }, { 1023.5f, 1023.5f } };

    for (const auto& [given, used] : cases)
    {
        ThiranLine line (1025);
        line.prepare (48000.0, 512, 1);
        line.setDelay (given);
        EXPECT_EQ (line.getDelay(), used);

        const auto measured = impulseResponse (line, 1100);
        const auto expected = analyticImpulseResponse (used, 1100);
        for (size_t n = 0; n < measured.size(); ++n)
            ASSERT_NEAR (measured[n], expected[n], 1e-6) << "delay " << given << ", sample " << n;
    }

    ThiranLine line (1025);
    line.setDelay (12.0f);
    // NaN has no nearest valid delay, so the previous 12 has to survive.
    line.setDelay (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (line.getDelay(), 12.0f);
}

TEST (ThiranDelayLine, ADelaySetBeforePrepareOrResetStaysInForce)
{
    ThiranLine line (64);
    line.setDelay (2.25f);
    line.prepare (48000.0, 32, 2);

    const auto expected = analyticImpulseResponse (2.25, 40);
    auto measured = impulseResponse (line, 40, 1);
    for (size_t n = 0; n < measured.size(); ++n)
        ASSERT_NEAR (measured[n], expected[n], 1e-6) << n;

    // Another rate and channel count: still 2.25 samples, and the ring is silent again.
    line.prepare (96000.0, 32, 3);
    EXPECT_EQ (line.getDelay(), 2.25f);
    measured = impulseResponse (line, 40, 2);
    for (size_t n = 0; n < measured.size(); ++n)
        ASSERT_NEAR (measured[n], expected[n], 1e-6) << n;

    // Ten ones are more than the delay spans, so anything the reset left behind would show in the
    // next response.
    for (int i = 0; i < 10; ++i)
        line.pushSample (0, 1.0f);
    line.reset();
    measured = impulseResponse (line, 40, 0);
    for (size_t n = 0; n < measured.size(); ++n)
        ASSERT_NEAR (measured[n], expected[n], 1e-6) << n;
}

TEST (ThiranDelayLine, BlocksMatchDirectConvolutionWithTheAnalyticResponseAcrossManyRingTurns)
{
    constexpr int length = 3000;
    constexpr float delay = 7.6f;
    // With a near -0.23 the tail has died away long before 80 taps, so cutting it there is far
    // below the tolerance.
    const auto h = analyticImpulseResponse (delay, 80);

    std::mt19937 random (99);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, length);
    // Processing overwrites the buffer in place, so the reference needs its own copy of the noise.
    std::vector<std::vector<float>> input (2, std::vector<float> (length));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, input[(size_t) c][(size_t) i] = noise (random));

    ThiranLine line (13); // a short ring: thousands of wrap-arounds
    line.setDelay (delay);
    // The 512 covers the block sizes below, which run 1, 4, 13, 40, 121, 364, 75 and so on and
    // cannot exceed 509.
    line.prepare (48000.0, 512, 2);

    // Uneven blocks: the state carries over from block to block.
    for (int start = 0, size = 1; start < length; start += size, size = size * 3 % 509 + 1)
        line.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start,
                                                                         (size_t) std::min (size, length - start)));

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < length; ++i)
        {
            double expected = 0.0;
            // Stopping at m = i treats the input before the first sample as silence, matching a
            // freshly prepared line.
            for (int m = 0; m < (int) h.size() && m <= i; ++m)
                expected += h[(size_t) m] * input[(size_t) c][(size_t) (i - m)];
            ASSERT_NEAR (buffer.getSample (c, i), expected, 2e-6) << "channel " << c << ", sample " << i;
        }
    }
}

TEST (ThiranDelayLine, ProcessGoesThroughTheVirtualOperations)
{
    struct DoublingLine : ThiranLine
    {
        using ThiranLine::ThiranLine;
        // Doubling on the way in makes the route visible: 1, 2, 3, 4 delayed by one sample gives
        // 0, 2, 4, 6 through this override, but 0, 1, 2, 3 if block processing bypassed it.
        void pushSample (int channel, float sample) override { ThiranLine::pushSample (channel, 2.0f * sample); }
    };

    DoublingLine line (8);
    ThiranLine& base = line;
    base.prepare (44100.0, 16, 1);
    base.setDelay (1.0f);

    juce::AudioBuffer<float> buffer (1, 4);
    for (int i = 0; i < 4; ++i)
        buffer.setSample (0, i, (float) (i + 1));
    base.process (juce::dsp::AudioBlock<float> (buffer));

    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 1), 2.0f);
    EXPECT_EQ (buffer.getSample (0, 2), 4.0f);
    EXPECT_EQ (buffer.getSample (0, 3), 6.0f);

    // A channel that was never prepared reads silence and is not written.
    base.pushSample (5, 1.0f);
    EXPECT_EQ (base.popSample (5), 0.0f);
}
