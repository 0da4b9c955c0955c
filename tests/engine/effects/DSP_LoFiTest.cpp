/*
 * Checks DSP_LoFi against values worked out by hand for its two degradations, rounding to a coarse
 * grid and holding samples, and for its mix, gain and clamping. Most tests go through
 * prepareSettled(), which makes the settings before prepare() so that they apply from the first
 * sample. A setting changed after prepare() is ramped instead, which the bit change test uses on
 * purpose. Signals are processed in place, so tests that compare with the input keep a copy of it.
 */
#include "engine/effects/DSP_LoFi.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

#include <set>

using namespace EffectTestHelpers;

namespace
{
    /** An engine whose settings were made before prepare(), so nothing ramps. */
    void prepareSettled (DSP_LoFi& lofi, int bits, int rate, float mix = 1.0f, float gain = 1.0f)
    {
        lofi.setBits (bits);
        // The rate is a hold length in samples, not a frequency: 1 leaves the timing alone and 4
        // repeats each value four times.
        lofi.setRate (rate);
        lofi.setMix (mix);
        lofi.setOutputGain (gain);
        lofi.prepare (48000.0);
    }

    // The right channel runs one radian ahead, so the two channels carry different values. The
    // peak of 0.97 is high enough to round up to 1 at 2 bits: 0.97 x 2 is 1.94, which rounds to 2.
    juce::AudioBuffer<float> sweep (int numSamples)
    {
        // A slow sine that passes through every level of a coarse quantiser.
        return makeSignal (numSamples, [] (int c, int i) { return 0.97f * std::sin (0.013f * (float) i + (float) c); });
    }
} // namespace

TEST (DSP_LoFi, QuantisesToTwoToTheBitsMinusOneStepsPerUnit)
{
    for (const int bits : { 2, 3, 8, 16 })
    {
        DSP_LoFi lofi;
        prepareSettled (lofi, bits, 1);

        const auto input = sweep (2000);
        auto output = input;
        lofi.process (output, output.getNumSamples());

        // Steps per unit: 2 at 2 bits, 128 at 8 bits. At 2 bits 0.3 becomes round (0.6) / 2 = 0.5.
        const auto k = std::exp2 ((float) (bits - 1));
        std::set<float> levels;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                const auto expected = std::round (k * input.getSample (c, i)) / k;
                ASSERT_FLOAT_EQ (output.getSample (c, i), expected) << bits << " bits, sample " << i;
                levels.insert (output.getSample (c, i));
            }

        // Rounding to the nearest step keeps both 0 and the two ends, which makes five levels
        // rather than four. The set can compare floats exactly because multiples of a half have no
        // rounding error, and it counts -0 and 0 as one value.
        if (bits == 2)
        {
            EXPECT_EQ (levels, (std::set<float> { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f }));
        }
    }
}

// The tolerance is one step at 24 bits, 1 / 2^23; rounding to the nearest step is off by at most
// half of that.
TEST (DSP_LoFi, TwentyFourBitsAtRateOneIsPracticallyTransparent)
{
    DSP_LoFi lofi;
    prepareSettled (lofi, 24, 1);

    const auto input = noise (4096, 0.9f);
    auto output = input;
    lofi.process (output, output.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 1.0f / 8388608.0f);
}

TEST (DSP_LoFi, RateHoldsEachValueForThatManySamples)
{
    for (const int rate : { 4, 7 })
    {
        DSP_LoFi lofi;
        prepareSettled (lofi, 24, rate);

        // A ramp of exactly representable values shows which sample is held.
        const auto input = makeSignal (200, [] (int c, int i) { return (float) (i + 1) / 256.0f * (c == 0 ? 1.0f : -1.0f); });
        auto output = input;
        lofi.process (output, output.getNumSamples());

        // Values of (i + 1) / 256 lie exactly on the 24-bit grid, so the quantiser leaves them
        // alone and equality can be exact. The first one is not 0, which keeps it distinct from
        // the empty hold.
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            // The first value is taken rate - 1 samples after prepare; until then the hold is 0.
            const auto heldIndex = i < rate - 1 ? -1 : (rate - 1) + ((i - (rate - 1)) / rate) * rate;
            // At rate 4, samples 0 to 2 give 0 and samples 3 to 6 give input 3; sample 9 gives 3 +
            // (6 / 4) x 4 = 7, with the division in whole numbers.
            const auto expected = heldIndex < 0 ? 0.0f : input.getSample (0, heldIndex);
            ASSERT_EQ (output.getSample (0, i), expected) << "rate " << rate << ", sample " << i;
            ASSERT_EQ (output.getSample (1, i), -expected) << "rate " << rate << ", sample " << i;
        }
    }
}

TEST (DSP_LoFi, BitChangeLandsInOneStepAfterFiftyMilliseconds)
{
    DSP_LoFi lofi;
    prepareSettled (lofi, 24, 1);
    lofi.setBits (2);

    // 0.3 stays 0.3 at 24 bits and becomes 0.5 at 2 bits.
    auto buffer = makeSignal (3000, [] (int, int) { return 0.3f; });
    lofi.process (buffer, buffer.getNumSamples());

    const int rampLength = 2400; // floor (48000 x 0.05)

    // The depth must not slide through the values in between: at 8 bits, for example, 0.3 would
    // come out as 38 / 128, about 0.297, and fail. The new depth applies from the 2400th sample,
    // index 2399.
    for (int i = 0; i < rampLength - 1; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), 0.3f, 1e-6f) << i;

    for (int i = rampLength - 1; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.5f) << i;
}

TEST (DSP_LoFi, MixZeroPassesTheInputTimesTheOutputGain)
{
    DSP_LoFi lofi;
    // Two bits and a hold of 10 make the wet signal very different from the input, so even a small
    // share of it would break the comparison.
    prepareSettled (lofi, 2, 10, 0.0f, 0.5f);

    const auto input = noise (1000, 0.8f);
    auto output = input;
    lofi.process (output, output.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (output.getSample (c, i), 0.5f * input.getSample (c, i));
}

TEST (DSP_LoFi, OutOfRangeSettingsAreClamped)
{
    DSP_LoFi lofi;
    prepareSettled (lofi, -5, 0, 3.0f, std::numeric_limits<float>::quiet_NaN());

    // Bits below 2 act as 2, a hold below 1 as 1, a mix above 1 as 1; a NaN gain is ignored (0 stays).
    auto buffer = makeSignal (16, [] (int, int) { return 0.3f; });
    lofi.process (buffer, buffer.getNumSamples());
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);

    lofi.setOutputGain (1.0f);
    // Preparing again puts the gain straight at 1; ramped, the first samples would be near 0. A
    // 0.5 from the first sample on also shows that the hold is 1, since a longer one begins with
    // zeros.
    lofi.prepare (48000.0);
    buffer = makeSignal (16, [] (int, int) { return 0.3f; });
    lofi.process (buffer, buffer.getNumSamples());

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (buffer.getSample (1, i), 0.5f);
}
