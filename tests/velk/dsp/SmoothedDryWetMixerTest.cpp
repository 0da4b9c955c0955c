/*
 * Tests a mixer that blends a stored dry block into a wet block with gains set by a mix value and
 * a numbered rule. Constant signals on one side and silence on the other make the output equal to
 * a single gain, so the expected volumes can be read straight from the samples. A mix set before
 * prepare or reset applies at once, while one set afterwards glides over 50 ms, and the tests
 * choose their call order accordingly.
 */
#include "velk/dsp/SmoothedDryWetMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using juce::velk::SmoothedDryWetMixer;

namespace
{
    /** Runs one block with a constant dry and a constant wet signal on two channels
        and returns channel 0 and channel 1 of the mix. */
    std::pair<std::vector<float>, std::vector<float>> mixConstants (SmoothedDryWetMixer& mixer, float dry, float wet,
                                                                    int numSamples)
    {
        juce::AudioBuffer<float> dryBuffer (2, numSamples), wetBuffer (2, numSamples);
        dryBuffer.clear();
        wetBuffer.clear();
        for (int c = 0; c < 2; ++c)
        {
            // Channel 1 carries twice the level of channel 0, so swapped channels or a gain
            // missing on one of them would show.
            juce::FloatVectorOperations::fill (dryBuffer.getWritePointer (c), dry * (float) (c + 1), numSamples);
            juce::FloatVectorOperations::fill (wetBuffer.getWritePointer (c), wet * (float) (c + 1), numSamples);
        }

        // The dry block has to be pushed first: mixWetSamples then combines it with the wet block
        // and overwrites that block with the result.
        mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (dryBuffer));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wetBuffer));
        return { { wetBuffer.getReadPointer (0), wetBuffer.getReadPointer (0) + numSamples },
                 { wetBuffer.getReadPointer (1), wetBuffer.getReadPointer (1) + numSamples } };
    }
} // namespace

TEST (SmoothedDryWetMixer, EveryRuleGivesItsDryAndWetVolumes)
{
    struct Case
    {
        int rule;
        float mix, dry, wet;
    };

    // At mix 0.25, rule 2 gives cos and sin of 22.5 degrees, 0.924 and 0.383; rule 3 raises these
    // to the power 1.5 and rule 4 squares them. Rule 5 takes the square roots of 0.75 and 0.25,
    // and rule 6 their powers of 0.75. Rule 42 is expected to give what rule 7 gives.
    const Case cases[] = {
        { 0, 0.25f, 0.75f, 0.25f },             { 0, 0.5f, 0.5f, 0.5f },
        { 1, 0.25f, 1.0f, 0.5f },               { 1, 0.5f, 1.0f, 1.0f },
        { 2, 0.25f, 0.92387953f, 0.38268343f }, { 2, 0.5f, 0.70710678f, 0.70710678f },  // -3 dB centre
        { 3, 0.25f, 0.88802056f, 0.23673338f }, { 3, 0.5f, 0.59460356f, 0.59460356f },  // -4.5 dB centre
        { 4, 0.25f, 0.85355339f, 0.14644661f }, { 4, 0.5f, 0.5f, 0.5f },                // -6 dB centre
        { 5, 0.25f, 0.86602540f, 0.5f },        { 5, 0.5f, 0.70710678f, 0.70710678f },
        { 6, 0.25f, 0.80592745f, 0.35355339f }, { 6, 0.5f, 0.59460356f, 0.59460356f },
        { 7, 0.25f, 0.5f, 0.25f },              { 7, 0.5f, 0.5f, 0.5f },
        { 42, 0.25f, 0.5f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rule " << c.rule << ", mix " << c.mix);

        SmoothedDryWetMixer mixer;
        mixer.setRule (c.rule);
        mixer.setMix (c.mix);
        // Preparing after the mix is set makes the volumes start at their targets. A 32-sample
        // block is far shorter than the glide, so a ramp still running would fail the checks
        // below.
        mixer.prepare (48000.0, 32, 2);

        const auto dryOnly = mixConstants (mixer, 1.0f, 0.0f, 32);
        EXPECT_NEAR (dryOnly.first.back(), c.dry, 1e-6f);
        EXPECT_NEAR (dryOnly.second.back(), 2.0f * c.dry, 2e-6f);

        const auto wetOnly = mixConstants (mixer, 0.0f, 1.0f, 32);
        EXPECT_NEAR (wetOnly.first.front(), c.wet, 1e-6f);
        EXPECT_NEAR (wetOnly.second.front(), 2.0f * c.wet, 2e-6f);
    }
}

TEST (SmoothedDryWetMixer, DryPathIsAnExactCopyOfTheInput)
{
    SmoothedDryWetMixer mixer;
    mixer.setMix (0.0f);
    mixer.prepare (44100.0, 128, 2);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int block = 0; block < 3; ++block)
    {
        // Blocks of 100 samples also cover a length below the 128 given to prepare.
        juce::AudioBuffer<float> dry (2, 100), wet (2, 100);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 100; ++i)
            {
                dry.setSample (c, i, noise (random));
                wet.setSample (c, i, noise (random));
            }

        mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (dry));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));

        // The comparison is exact: a dry gain of 1 and a wet gain of 0 must leave neither rounding
        // nor a trace of the wet noise.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ (wet.getSample (c, i), dry.getSample (c, i));
    }
}

TEST (SmoothedDryWetMixer, VolumesGlideOverFiftyMillisecondsLinearlyOrInDecibels)
{
    constexpr double fs = 48000.0;
    // 50 ms at 48 kHz: 0.05 x 48000 = 2400 samples.
    constexpr int rampLength = 2400;

    for (const bool curved : { false, true })
    {
        SCOPED_TRACE (curved ? "curved" : "linear");

        SmoothedDryWetMixer mixer;
        mixer.setCurvedRamps (curved);
        mixer.prepare (fs, rampLength, 2); // mix 1: dry 0, wet 1
        // Set after prepare, so this starts a glide instead of a jump.
        mixer.setMix (0.0f);

        const auto dry = mixConstants (mixer, 1.0f, 0.0f, rampLength).first;
        mixer.reset();
        mixer.setMix (1.0f); // back to fully wet, so the wet ramp can be measured from 0
        // Ends the glide at fully wet, so the next setMix ramps the wet gain down from exactly 1.
        mixer.reset();
        mixer.setMix (0.0f);
        const auto wet = mixConstants (mixer, 0.0f, 1.0f, rampLength).first;

        // The first sample has already moved one step and the last one reaches the target, hence n
        // / rampLength for the sample at index n - 1.
        for (int n = 1; n <= rampLength; ++n)
        {
            const auto dryValue = dry[(size_t) n - 1];
            const auto wetValue = wet[(size_t) n - 1];

            if (curved)
            {
                // The dry gain rises evenly in decibels from -80 to 0, and the wet gain is one
                // minus it. Halfway, at n = 1200, dry is -40 dB or 0.01 and wet is 0.99.
                ASSERT_NEAR (20.0 * std::log10 (dryValue), -80.0 + 80.0 * n / rampLength, 1e-3) << n;
                ASSERT_NEAR (wetValue, 1.0 - std::pow (10.0, -4.0 + 4.0 * n / rampLength), 5e-5) << n;
            }
            else
            {
                ASSERT_NEAR (dryValue, (double) n / rampLength, 1e-4) << n;
                ASSERT_NEAR (wetValue, 1.0 - (double) n / rampLength, 1e-4) << n;
            }
        }

        // Both inputs are 1, so a wet gain that had not settled at 0 would push the sum above 1.
        EXPECT_NEAR (mixConstants (mixer, 1.0f, 1.0f, 8).first.back(), 1.0f, 1e-5f);
    }
}

TEST (SmoothedDryWetMixer, OutOfRangeMixIsClampedAndNaNIgnored)
{
    SmoothedDryWetMixer mixer;
    mixer.setMix (0.25f);
    mixer.setMix (std::numeric_limits<float>::quiet_NaN());
    mixer.prepare (48000.0, 16, 2);
    // The NaN must leave the earlier 0.25 in place, which gives a dry gain of 1 - 0.25 = 0.75.
    EXPECT_NEAR (mixConstants (mixer, 1.0f, 0.0f, 16).first.back(), 0.75f, 1e-6f);

    mixer.setMix (7.0f);
    // Without the reset, 16 samples would cover only a small part of the glide towards the clamped
    // mix of 1.
    mixer.reset();
    EXPECT_NEAR (mixConstants (mixer, 0.0f, 1.0f, 16).first.back(), 1.0f, 1e-6f);
    EXPECT_NEAR (mixConstants (mixer, 1.0f, 0.0f, 16).first.back(), 0.0f, 1e-6f);
}
