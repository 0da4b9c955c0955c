/*
 * Tests an enhancer that boosts the lows and highs with shelves, bends the boosted part with a
 * biased tanh curve and mixes it with the dry signal. With flat shelves the output must equal the
 * scaled dry signal, which is checked by subtraction; with a boost, single tones are measured for
 * harmonics and for the effect of de-emphasis. Settings written before prepare() are taken over
 * without a glide, so several tests can compare from sample 0.
 */
#include "engine/effects/DSP_Enhancer.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    float dbToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }

    juce::AudioBuffer<float> run (DSP_Enhancer& enhancer, const juce::AudioBuffer<float>& input,
                                  std::initializer_list<int> blocks = { blockSize })
    {
        return SignalMeasure::processInBlocks (input, blocks, [&] (juce::AudioBuffer<float>& block, int n)
                                               { enhancer.process (block, n); });
    }

    /** The update pass's writes, in its order; mix is 2 x the MIX proportion. */
    void configure (DSP_Enhancer& enhancer, float driveDb, float lowGainDb, float lowFrequency, float highGainDb,
                    float highFrequency, bool deEmphasis, float mix, float outputGain)
    {
        // Drive goes in as decibels, whereas the shelf gains are converted to linear factors
        // first: +6 dB becomes 1.995.
        enhancer.setDrive (driveDb);
        enhancer.setLowGain (dbToGain (lowGainDb));
        enhancer.setLowFrequency (lowFrequency);
        enhancer.setHighGain (dbToGain (highGainDb));
        enhancer.setHighFrequency (highFrequency);
        enhancer.setDeEmphasis (deEmphasis);
        enhancer.setMix (mix);
        enhancer.setOutputGain (outputGain);
    }
} // namespace

//==============================================================================
struct FlatShelvesCase
{
    // Runs from 0 to 2. Up to 1 the dry signal stays at full level; above that it fades, until at
    // 2 only the enhancement is left.
    float mix;
    float outputGain;
    // For a mix of 1.5 and an output gain of 1 this is min (1, 0.5) x 1 = 0.5.
    float expectedDryGain; // min (1, 2 - mix) x output gain
};

class EnhancerFlatShelves : public ::testing::TestWithParam<FlatShelvesCase>
{
};

// A shelf at 0 dB adds nothing, so the curve has nothing to work on and the 6 dB of drive must not
// be heard.
TEST_P (EnhancerFlatShelves, ZeroBoostLeavesOnlyTheScaledDrySignal)
{
    const auto& c = GetParam();

    // Written before prepare(), which snaps the glides to them.
    DSP_Enhancer enhancer;
    configure (enhancer, 6.0f, 0.0f, 200.0f, 0.0f, 2000.0f, false, c.mix, c.outputGain);
    enhancer.prepare (rate);

    const auto input = ProcessorHarness::noise (48000, 0.9f, 2, 29);
    auto output = run (enhancer, input);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Subtracts the expected dry part, leaving the error. The peak is taken from sample 0, so
        // even a short glide of mix or gain at the start would fail the test.
        output.addFrom (ch, 0, input, ch, 0, input.getNumSamples(), -c.expectedDryGain);
        EXPECT_LT (SignalMeasure::toDb (SignalMeasure::peak (output, ch, 0, input.getNumSamples())), -100.0)
            << c.mix << " channel " << ch;
    }
}

// The case with mix 2 expects a dry gain of 0, so there the output itself has to be silent.
INSTANTIATE_TEST_SUITE_P (DSP_Enhancer, EnhancerFlatShelves,
                          ::testing::Values (FlatShelvesCase { 1.0f, 1.0f, 1.0f }, FlatShelvesCase { 1.0f, 0.5f, 0.5f },
                                             FlatShelvesCase { 0.0f, 2.0f, 2.0f }, FlatShelvesCase { 2.0f, 1.0f, 0.0f },
                                             FlatShelvesCase { 1.5f, 1.0f, 0.5f }));

TEST (DSP_Enhancer, ShelfGainsStartFlatWhenNeverWritten)
{
    // Only drive, mix and output gain written: the shelves must start flat
    // (gain 1), not from an undefined gain.
    DSP_Enhancer enhancer;
    enhancer.setDrive (0.0f);
    enhancer.setMix (1.0f);
    enhancer.setOutputGain (1.0f);
    enhancer.prepare (rate);

    const auto input = ProcessorHarness::noise (24000, 0.9f, 2, 31);
    auto output = run (enhancer, input);

    for (int ch = 0; ch < 2; ++ch)
    {
        // At mix 1 and gain 1 the dry signal passes whole, so anything left after the subtraction
        // comes from a shelf that is not flat.
        output.addFrom (ch, 0, input, ch, 0, input.getNumSamples(), -1.0f);
        EXPECT_LT (SignalMeasure::toDb (SignalMeasure::peak (output, ch, 0, input.getNumSamples())), -100.0) << ch;
    }
}

TEST (DSP_Enhancer, EnhancementAloneHoldsTheCurvesHarmonics)
{
    // MIX 100 %: only the enhancement. A low shelf of +6 dB at 2 kHz boosts a
    // 200 Hz sine; the biased tanh adds a second and a third harmonic.
    DSP_Enhancer enhancer;
    configure (enhancer, 6.0f, 6.0f, 2000.0f, 0.0f, 2000.0f, false, 2.0f, 1.0f);
    enhancer.prepare (rate);
    // The same values once more on the prepared instance; the first set is there for prepare() to
    // snap to.
    configure (enhancer, 6.0f, 6.0f, 2000.0f, 0.0f, 2000.0f, false, 2.0f, 1.0f);

    const auto output = run (enhancer, ProcessorHarness::sine (96000, 200.0, rate, 0.5f));
    // The first second is left to settle. The 48000 samples after it hold 200, 400 and 600 whole
    // cycles of the three tones, so none leaks into the reading of another.
    const auto fundamental = std::abs (SignalMeasure::tone (output, 0, 48000, 48000, 200.0, rate));
    const auto second = std::abs (SignalMeasure::tone (output, 0, 48000, 48000, 400.0, rate));
    const auto third = std::abs (SignalMeasure::tone (output, 0, 48000, 48000, 600.0, rate));

    EXPECT_GT (fundamental, 0.3);
    // A plain tanh is symmetric and makes odd harmonics only. The second harmonic is therefore
    // what proves the bias, while the third proves the bend itself.
    EXPECT_GT (second / fundamental, 0.01);
    EXPECT_GT (third / fundamental, 0.01);
}

TEST (DSP_Enhancer, DeEmphasisLeavesTheCurvesNonLinearPart)
{
    // For a small boost f the curve gives about (1 - tanh^2 (0.125)) f, and
    // de-emphasis subtracts f: the fundamental changes by the factor
    // -tanh^2 (0.125) / (1 - tanh^2 (0.125)), phase inverted.
    std::complex<double> fundamentals[2];

    // One pass without and one with de-emphasis, stored at index 0 and 1. The readings stay
    // complex because the expected effect includes a change of sign, which a magnitude would lose.
    for (const bool deEmphasis : { false, true })
    {
        DSP_Enhancer enhancer;
        configure (enhancer, 0.0f, 3.0f, 1000.0f, 0.0f, 2000.0f, deEmphasis, 2.0f, 1.0f);
        enhancer.prepare (rate);
        configure (enhancer, 0.0f, 3.0f, 1000.0f, 0.0f, 2000.0f, deEmphasis, 2.0f, 1.0f);

        // An amplitude of 0.01 keeps the curve in its nearly straight range, where the
        // small-signal formula above holds.
        const auto output = run (enhancer, ProcessorHarness::sine (96000, 100.0, rate, 0.01f));
        fundamentals[deEmphasis ? 1 : 0] = SignalMeasure::tone (output, 0, 48000, 48000, 100.0, rate);
    }

    // tanh (0.125) is 0.1244 and its square 0.01546, so the ratio is -0.01546 / 0.98454 = -0.0157.
    const auto t2 = std::pow (std::tanh (0.125), 2.0);
    const auto expected = -t2 / (1.0 - t2); // -0.0157
    // Dividing the two readings cancels the input level and the shelf's own gain and phase, so
    // only the curve's share remains. An imaginary part near 0 means a pure inversion with no
    // phase shift.
    const auto ratio = fundamentals[1] / fundamentals[0];
    EXPECT_NEAR (ratio.real(), expected, 0.001);
    EXPECT_NEAR (ratio.imag(), 0.0, 0.001);
}

TEST (DSP_Enhancer, FrequencyChangeActsFromTheNextBlocksFirstSample)
{
    // The shelves take settings over on 8-sample boundaries from each block's
    // start; a change between blocks must act neither before nor after the
    // next block's sample 0, wherever that block starts.
    for (const int changeAt : { 64, 61, 517 })
    {
        // The change points cover both alignments: 64 is a multiple of 8, whereas 61 and 517 each
        // lie 5 samples past one.
        const auto input = ProcessorHarness::noise (2048, 0.5f, 2, 37);
        juce::AudioBuffer<float> outputs[2];

        for (const bool change : { false, true })
        {
            // A fresh instance for each pass, so the two runs are identical up to the change.
            DSP_Enhancer enhancer;
            configure (enhancer, 0.0f, 9.0f, 200.0f, 6.0f, 3000.0f, false, 1.0f, 1.0f);
            enhancer.prepare (rate);
            configure (enhancer, 0.0f, 9.0f, 200.0f, 6.0f, 3000.0f, false, 1.0f, 1.0f);

            auto& output = outputs[change ? 1 : 0];
            output = input;
            // Both buffers refer to the memory of output instead of copying it, so processing them
            // in place fills the two parts of one result.
            juce::AudioBuffer<float> head (output.getArrayOfWritePointers(), 2, changeAt);
            juce::AudioBuffer<float> tail (output.getArrayOfWritePointers(), 2, changeAt, 2048 - changeAt);

            enhancer.process (head, changeAt);

            if (change)
                enhancer.setLowFrequency (800.0f);

            enhancer.process (tail, 2048 - changeAt);
        }

        // Stays at -1 if the outputs never differ, so a change that is ignored fails the test as
        // well. The samples are compared exactly, as both runs do the same arithmetic until then.
        int firstDifference = -1;
        for (int i = 0; i < 2048 && firstDifference < 0; ++i)
            if (outputs[0].getSample (0, i) != outputs[1].getSample (0, i))
                firstDifference = i;

        EXPECT_EQ (firstDifference, changeAt);
    }
}

// At 32 kHz half the rate is 16 kHz, below both 20 kHz corners. Drive and boosts are all at 12 dB,
// and the ceiling of 20 catches growth that is still finite.
TEST (DSP_Enhancer, ShelfCornersAbove32kHzNyquistStayFinite)
{
    DSP_Enhancer enhancer;
    configure (enhancer, 12.0f, 12.0f, 20000.0f, 12.0f, 20000.0f, true, 1.0f, 1.0f);
    enhancer.prepare (32000.0);
    configure (enhancer, 12.0f, 12.0f, 20000.0f, 12.0f, 20000.0f, true, 1.0f, 1.0f);

    const auto output = run (enhancer, ProcessorHarness::noise (32000, 0.9f, 2, 41));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << ch << " " << i;

    EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 20.0f);
}

TEST (DSP_Enhancer, PassesAudioUntouchedBeforePrepare)
{
    DSP_Enhancer enhancer;
    // Mix 2 would remove the dry signal altogether, so if process() did any work before prepare()
    // the output could not match the input.
    configure (enhancer, 12.0f, 12.0f, 200.0f, 12.0f, 2000.0f, true, 2.0f, 1.0f);

    const auto input = ProcessorHarness::noise (blockSize, 1.0f);
    const auto output = run (enhancer, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}
