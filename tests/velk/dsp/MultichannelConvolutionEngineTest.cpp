#include "velk/dsp/MultichannelConvolutionEngine.h"

#include "support/AllocationCounter.h"
#include "support/ConvolutionReference.h"
#include "support/StopLookRecorder.h"

#include <gtest/gtest.h>

#include <iostream>

using juce::velk::MultichannelConvolutionEngine;
using namespace convolution_reference;

namespace
{
    juce::AudioBuffer<float> impulseOf (const std::vector<std::vector<float>>& channels)
    {
        juce::AudioBuffer<float> buffer ((int) channels.size(), channels.empty() ? 0 : (int) channels[0].size());
        for (size_t c = 0; c < channels.size(); ++c)
            buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
        return buffer;
    }

    /** Processes two channels (in place) in the given block lengths. */
    std::vector<std::vector<float>> run (MultichannelConvolutionEngine& engine, std::vector<std::vector<float>> signal,
                                         const std::vector<int>& lengths)
    {
        float* channels[] = { signal[0].data(), signal[1].data() };
        int position = 0;

        for (const int length : lengths)
        {
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) position, (size_t) length);
            engine.processSamples (block, block);
            position += length;
        }

        return signal;
    }

    struct Case
    {
        int headSize, impulseLength, maxBlockSize;
        bool distributed, expectTail, expectDistributedTail;
    };

    void PrintTo (const Case& c, std::ostream* stream)
    {
        *stream << "head " << c.headSize << ", impulse " << c.impulseLength << ", block " << c.maxBlockSize
                << (c.distributed ? ", distributed" : "");
    }

    class MultichannelCases : public ::testing::TestWithParam<Case>
    {
    };
} // namespace

TEST_P (MultichannelCases, HeadPlusTailEqualsDirectConvolutionWithoutDelay)
{
    const auto& c = GetParam();
    const std::vector<std::vector<float>> impulse { noise (c.impulseLength, 21u), noise (c.impulseLength, 22u) };
    const std::vector<std::vector<float>> x { noise (c.impulseLength + 2000, 23u), noise (c.impulseLength + 2000, 24u) };
    const int numSamples = (int) x[0].size();
    const std::vector<double> expected[] = { directConvolution (x[0], impulse[0]), directConvolution (x[1], impulse[1]) };

    for (const auto driving : { Driving::oneBigBlock, Driving::sampleBySample, Driving::unevenBlocks })
    {
        MultichannelConvolutionEngine engine (impulseOf (impulse), c.maxBlockSize, c.maxBlockSize, 2, c.headSize,
                                              c.distributed);
        EXPECT_EQ (engine.hasTail(), c.expectTail);
        EXPECT_EQ (engine.isTailDistributed(), c.expectDistributedTail);

        const auto y = run (engine, x, blockLengths (driving, numSamples, c.maxBlockSize, 31u));

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LT (relativeError (y[(size_t) channel], expected[channel]), 1.0e-5)
                << nameOf (driving) << ", channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, MultichannelCases,
                          ::testing::Values (Case { 256, 1000, 64, true, true, true },      // distributed tail
                                             Case { 256, 1000, 64, false, true, false },    // added-latency tail
                                             Case { 256, 1000, 128, true, true, false },    // block = head / 2
                                             Case { 256, 20000, 64, true, true, true },     // long tail, three-hop
                                             Case { 256, 3000, 1024, true, true, false },   // blocks above the head
                                             Case { 256, 256, 64, true, false, false },     // fits the head
                                             Case { 0, 5000, 128, true, false, false },     // no head split
                                             Case { 200, 1500, 32, true, true, true }));    // head rounded up to 256

TEST (MultichannelConvolutionEngine, BlocksOfThreeTimesTheMaximumArePiecewise)
{
    // The tail buffer holds one maximum block; longer blocks must never overrun it
    // (AddressSanitizer watches) and must still give the exact convolution.
    const int maxBlockSize = 64;
    const std::vector<std::vector<float>> impulse { noise (1000, 41u), noise (1000, 42u) };
    const std::vector<std::vector<float>> x { noise (3000, 43u), noise (3000, 44u) };

    MultichannelConvolutionEngine engine (impulseOf (impulse), maxBlockSize, maxBlockSize, 2, 256, true);
    auto y = x;
    float* channels[] = { y[0].data(), y[1].data() };

    AllocationCounter allocations;
    for (int position = 0; position < 3000; position += 3 * maxBlockSize)
    {
        const int length = std::min (3 * maxBlockSize, 3000 - position);
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) position, (size_t) length);
        engine.processSamples (block, block);
    }
    EXPECT_EQ (allocations.count(), 0);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LT (relativeError (y[(size_t) channel], directConvolution (x[(size_t) channel], impulse[(size_t) channel])),
                   1.0e-5)
            << channel;
}

TEST (MultichannelConvolutionEngine, ChannelMapping)
{
    const auto mono = noise (600, 51u);
    const auto x = noise (1500, 52u);
    const auto expected = directConvolution (x, mono);

    // A mono impulse applies to both channels of a stereo engine.
    {
        MultichannelConvolutionEngine engine (impulseOf ({ mono }), 128, 128, 2, 256, true);
        const auto y = run (engine, { x, x }, blockLengths (Driving::unevenBlocks, 1500, 128, 53u));
        EXPECT_LT (relativeError (y[0], expected), 1.0e-5);
        EXPECT_LT (relativeError (y[1], expected), 1.0e-5);
    }

    // One input channel into three outputs: channel 0 is convolved, the others copy it.
    {
        MultichannelConvolutionEngine engine (impulseOf ({ mono }), 1500, 1500, 2, 256, false);
        std::vector<float> out0 (1500), out1 (1500, 9.0f), out2 (1500, 9.0f);
        const float* in[] = { x.data() };
        float* out[] = { out0.data(), out1.data(), out2.data() };
        engine.processSamples (juce::dsp::AudioBlock<const float> (in, 1, 1500), juce::dsp::AudioBlock<float> (out, 3, 1500));

        EXPECT_LT (relativeError (out0, expected), 1.0e-5);
        EXPECT_EQ (out1, out0);
        EXPECT_EQ (out2, out0);
    }

    // No input channel at all: the outputs are cleared rather than left as they were.
    {
        MultichannelConvolutionEngine engine (impulseOf ({ mono }), 64, 64, 2, 256, false);
        std::vector<float> out0 (64, 9.0f);
        float* out[] = { out0.data() };
        engine.processSamples (juce::dsp::AudioBlock<const float> (static_cast<const float* const*> (nullptr), 0, 64),
                               juce::dsp::AudioBlock<float> (out, 1, 64));
        EXPECT_EQ (out0, std::vector<float> (64, 0.0f));
    }

    // An impulse without channels is an identity.
    {
        MultichannelConvolutionEngine engine (juce::AudioBuffer<float>(), 64, 64, 2, 256, true);
        EXPECT_EQ (engine.getIRSize(), 0);
        const auto y = run (engine, { x, x }, blockLengths (Driving::unevenBlocks, 1500, 64, 54u));
        const std::vector<double> identity (x.begin(), x.end());
        EXPECT_LT (relativeError (y[0], identity), 1.0e-6);
        EXPECT_LT (relativeError (y[1], identity), 1.0e-6);
    }
}

TEST (MultichannelConvolutionEngine, ALongImpulseThroughEveryStageMatchesDirectConvolution)
{
    // 1.5 s at 48 kHz: the tail engine, then stages of 1024, 4096 and 16384
    // samples take over at 2048, 8192 and 32768. Direct convolution is computed
    // only at a spread of outputs and around every hand-over, where a stage that
    // starts a sample early or late shows at once.
    const int impulseLength = 72000, numSamples = 80000;
    std::vector<std::vector<float>> impulse { noise (impulseLength, 61u), noise (impulseLength, 62u) };
    for (auto& channel : impulse)
        for (int i = 0; i < impulseLength; ++i)
            channel[(size_t) i] *= std::exp (-2.0f * (float) i / (float) impulseLength);

    const std::vector<std::vector<float>> x { noise (numSamples, 63u), noise (numSamples, 64u) };

    std::vector<int> outputs;
    for (int n = 0; n < numSamples; n += 89)
        outputs.push_back (n);
    for (const int handOver : { 256, 2048, 8192, 32768, impulseLength })
        for (int n = handOver - 3; n <= handOver + 3; ++n)
            outputs.push_back (n);

    const auto expectedAt = [&] (int channel, int n)
    {
        double sum = 0.0;
        for (int k = 0; k <= std::min (n, impulseLength - 1); ++k)
            sum += (double) impulse[(size_t) channel][(size_t) k] * (double) x[(size_t) channel][(size_t) (n - k)];
        return sum;
    };

    std::vector<double> expected[2];
    for (int channel = 0; channel < 2; ++channel)
        for (const int n : outputs)
            expected[channel].push_back (expectedAt (channel, n));

    struct Run
    {
        int maxBlockSize;
        unsigned seed;
    };

    for (const auto [maxBlockSize, seed] : { Run { 64, 65u }, Run { 512, 66u } })
    {
        MultichannelConvolutionEngine engine (impulseOf (impulse), maxBlockSize, maxBlockSize, 2, 256, true);
        EXPECT_EQ (engine.getNumStages(), 3);

        const auto y = run (engine, x, blockLengths (Driving::unevenBlocks, numSamples, maxBlockSize, seed));

        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> actual;
            for (const int n : outputs)
                actual.push_back (y[(size_t) channel][(size_t) n]);

            EXPECT_LT (relativeError (actual, expected[channel]), 1.0e-5)
                << "blocks up to " << maxBlockSize << ", channel " << channel;
        }
    }
}

TEST (MultichannelConvolutionEngine, AStoppedConstructionEndsAtItsLookAndLeavesASilentIncompleteEngine)
{
    // The plug-in's layout (head 256: tail engine, stages of 1024, 4096 and
    // 16384) and a whole impulse in one uniform engine; each engine and stage
    // looks while it is built, and a stop at any look ends the construction.
    const auto impulse = impulseOf ({ noise (200000, 71u), noise (200000, 72u) });
    const std::vector<std::vector<float>> x { noise (3000, 73u), noise (3000, 74u) };

    for (const int headSize : { 256, 0 })
    {
        int total = 0;
        {
            StopLookRecorder recorder;
            const MultichannelConvolutionEngine engine (impulse, 64, 64, 2, headSize, true);
            EXPECT_TRUE (engine.isComplete());
            total = recorder.getLooks();
        }

        // Per channel at least one look for each engine or stage, and one for
        // every few of the largest partitions.
        EXPECT_GE (total, headSize > 0 ? 2 * (5 + 167232 / 16384 / 2) : 2 * 3) << "head " << headSize;

        for (int stopAt = 1; stopAt <= total; ++stopAt)
        {
            StopLookRecorder recorder (stopAt);
            MultichannelConvolutionEngine engine (impulse, 64, 64, 2, headSize, true);
            EXPECT_EQ (recorder.getLooks(), stopAt) << "head " << headSize;
            EXPECT_FALSE (engine.isComplete()) << "head " << headSize << ", stop at look " << stopAt;
            EXPECT_EQ (engine.getIRSize(), 200000);
            EXPECT_EQ (engine.getNumChannels(), 2);

            const auto y = run (engine, x, blockLengths (Driving::unevenBlocks, 3000, 64, 75u));
            EXPECT_EQ (y[0], std::vector<float> (3000, 0.0f)) << "head " << headSize << ", stop at look " << stopAt;
            EXPECT_EQ (y[1], std::vector<float> (3000, 0.0f)) << "head " << headSize << ", stop at look " << stopAt;
        }
    }
}

TEST (MultichannelConvolutionEngine, ConstructionLooksOftenForAMinuteAtHighRates)
{
    // The longest impulse (a minute) at 192 and 384 kHz, stereo, in the
    // plug-in's layout: the last stage alone has 700 or 1400 partitions of
    // 16384 per channel, and looks after every two of them. The gaps are
    // printed, not asserted, being the machine's.
    std::cout << "[ figures  ] engine construction, longest gap between looks (ms):";

    for (const int rate : { 192000, 384000 })
    {
        const int length = 60 * rate;
        juce::AudioBuffer<float> impulse (2, length);
        juce::Random random (76);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                impulse.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-4.0f * (float) i / (float) length));

        StopLookRecorder recorder;
        const MultichannelConvolutionEngine engine (impulse, 512, 512, 2, 256, true);
        recorder.finish();

        EXPECT_TRUE (engine.isComplete());
        EXPECT_GE (recorder.getLooks(), 2 * ((length - 32768) / 16384 / 2)) << rate;
        std::cout << " " << rate << " Hz " << juce::String (recorder.getLongestGapMilliseconds(), 1) << " of "
                  << juce::roundToInt (recorder.getTotalMilliseconds()) << ";";
    }

    std::cout << std::endl;
}
