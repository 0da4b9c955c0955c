#include "velk/dsp/ConvolutionEngine.h"

#include "support/AllocationCounter.h"
#include "support/ConvolutionReference.h"
#include "support/StopLookRecorder.h"

#include <gtest/gtest.h>

using juce::velk::ConvolutionEngine;
using namespace convolution_reference;

namespace
{
    enum class Mode
    {
        zeroLatency,
        addedLatency,
        distributed
    };

    const char* nameOf (Mode mode)
    {
        return mode == Mode::zeroLatency ? "zero latency" : (mode == Mode::addedLatency ? "added latency" : "distributed");
    }

    /** Runs the signal through the engine in the given block lengths; the uneven
        driving works in place, the others from one array into another. */
    std::vector<float> run (ConvolutionEngine& engine, const std::vector<float>& x, const std::vector<int>& lengths,
                            Mode mode, bool inPlace)
    {
        std::vector<float> y = inPlace ? x : std::vector<float> (x.size(), 12345.0f);
        int position = 0;

        for (const int length : lengths)
        {
            const float* in = (inPlace ? y.data() : x.data()) + position;
            engine.processSamples (in, y.data() + position, length, mode == Mode::addedLatency, mode == Mode::distributed);
            position += length;
        }

        return y;
    }

    struct Case
    {
        int impulseLength, maxBlockSize;
    };

    void PrintTo (const Case& c, std::ostream* stream) { *stream << c.impulseLength << " at " << c.maxBlockSize; }

    class ConvolutionEngineCases : public ::testing::TestWithParam<Case>
    {
    };
} // namespace

TEST_P (ConvolutionEngineCases, EveryModeAndDrivingMatchesDirectConvolution)
{
    const auto [impulseLength, maxBlockSize] = GetParam();
    const auto impulse = noise (impulseLength, 100u + (unsigned) impulseLength);

    for (const auto mode : { Mode::zeroLatency, Mode::addedLatency, Mode::distributed })
    {
        ConvolutionEngine engine (impulse.data(), impulseLength, maxBlockSize, mode == Mode::distributed);
        const int delay = mode == Mode::zeroLatency ? 0 : engine.getBlockSize();
        // A one-sample hop cannot be halved: such an engine runs with added latency.
        if (mode == Mode::distributed)
        {
            ASSERT_EQ (engine.canRunDistributed(), engine.getBlockSize() >= 2);
        }

        // Long enough to pass the whole impulse and several blocks.
        const auto x = noise (impulseLength + 3 * engine.getBlockSize() + 77, 7u);
        const auto expected = directConvolution (x, impulse, delay);

        for (const auto driving : { Driving::oneBigBlock, Driving::sampleBySample, Driving::unevenBlocks })
        {
            engine.reset();
            const auto lengths = blockLengths (driving, (int) x.size(), maxBlockSize, 11u);
            const auto y = run (engine, x, lengths, mode, driving == Driving::unevenBlocks);

            EXPECT_LT (relativeError (y, expected), 1.0e-5) << nameOf (mode) << ", " << nameOf (driving);

            // The delayed modes lag by exactly one hop: nothing comes out before it.
            for (int i = 0; i < delay; ++i)
                ASSERT_EQ (y[(size_t) i], 0.0f) << nameOf (mode) << ", " << nameOf (driving) << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Impulses, ConvolutionEngineCases,
                          ::testing::Values (Case { 0, 64 },      // no impulse: identity
                                             Case { 1, 1 },       // single sample, hop 1
                                             Case { 2, 64 },      // (1, 0.5)-style two taps, one partition
                                             Case { 3, 2 },       // smallest distributed hop
                                             Case { 37, 16 },     // several partitions, short hop
                                             Case { 1000, 64 },   // the tail of a 256-sample head
                                             Case { 4096, 512 },  // impulse a multiple of the partition
                                             Case { 8191, 128 },  // just below the three-hop partitions
                                             Case { 8192, 128 },  // three-hop partitions
                                             Case { 10000, 100 }, // three-hop, hop rounded up
                                             Case { 20000, 32 },  // long impulse, three-hop
                                             Case { 20000, 1024 } // long impulse, long hop
                                             ));

TEST (ConvolutionEngine, SizesAndPartitionCounts)
{
    struct Row
    {
        int impulseLength, maxBlockSize;
        int blockSize, fftSize, segments, inputSegments;
    };

    const Row rows[] = {
        { 10000, 100, 128, 512, 27, 81 },  // three-hop partitions: 81 input spectra
        { 10000, 512, 512, 1024, 20, 20 }, //
        { 2, 64, 64, 128, 1, 1 },          //
        { 8191, 128, 128, 256, 64, 64 },   // below 8192 samples: two-hop transform
        { 8192, 256, 256, 512, 33, 33 },   // hop above 128: two-hop transform
        { 0, 0, 1, 2, 1, 1 },              // nothing at all: an identity with a one-sample hop
        { 5, -7, 1, 2, 6, 6 },             // a negative block size counts as 1
    };

    for (const auto& row : rows)
    {
        const auto impulse = noise (row.impulseLength, 1u);
        ConvolutionEngine engine (impulse.data(), row.impulseLength, row.maxBlockSize, false);
        EXPECT_EQ (engine.getBlockSize(), row.blockSize) << row.impulseLength << " at " << row.maxBlockSize;
        EXPECT_EQ (engine.getFFTSize(), row.fftSize) << row.impulseLength << " at " << row.maxBlockSize;
        EXPECT_EQ (engine.getNumSegments(), row.segments) << row.impulseLength << " at " << row.maxBlockSize;
        EXPECT_EQ (engine.getNumInputSegments(), row.inputSegments) << row.impulseLength << " at " << row.maxBlockSize;
    }
}

TEST (ConvolutionEngine, TwoTapImpulseHasNoDelayInAnyChunking)
{
    const float impulse[] = { 1.0f, 0.5f };
    ConvolutionEngine engine (impulse, 2, 64, false);
    EXPECT_EQ (engine.getBlockSize(), 64);
    EXPECT_EQ (engine.getFFTSize(), 128);
    EXPECT_EQ (engine.getNumSegments(), 1);

    const auto x = noise (1000, 3u);
    const auto y = run (engine, x, blockLengths (Driving::unevenBlocks, 1000, 64, 5u), Mode::zeroLatency, false);

    for (size_t n = 0; n < x.size(); ++n)
        EXPECT_NEAR (y[n], x[n] + (n > 0 ? 0.5f * x[n - 1] : 0.0f), 2.0e-6f) << n;
}

TEST (ConvolutionEngine, ResetForgetsEverythingAndDistributedRequestsFallBackToAddedLatency)
{
    const auto impulse = noise (700, 9u);
    const auto x = noise (2000, 10u);
    const auto lengths = blockLengths (Driving::unevenBlocks, 2000, 48, 12u);

    // Built without the distributed flag: a distributed request gives the
    // added-latency result, which has the same delay.
    ConvolutionEngine plain (impulse.data(), 700, 48, false);
    EXPECT_FALSE (plain.canRunDistributed());
    const auto asked = run (plain, x, lengths, Mode::distributed, false);
    plain.reset();
    const auto added = run (plain, x, lengths, Mode::addedLatency, false);
    EXPECT_EQ (asked, added);
    EXPECT_LT (relativeError (added, directConvolution (x, impulse, plain.getBlockSize())), 1.0e-5);

    // After reset the engine answers like a new one, bit for bit.
    for (const auto mode : { Mode::zeroLatency, Mode::distributed })
    {
        ConvolutionEngine used (impulse.data(), 700, 48, true);
        run (used, noise (1234, 13u), blockLengths (Driving::unevenBlocks, 1234, 48, 14u), mode, false);
        used.reset();

        ConvolutionEngine fresh (impulse.data(), 700, 48, true);
        EXPECT_EQ (run (used, x, lengths, mode, false), run (fresh, x, lengths, mode, false)) << nameOf (mode);
    }
}

TEST (ConvolutionEngine, ProcessingAndResetAllocateNothing)
{
    const auto impulse = noise (9000, 15u);
    const auto x = noise (5000, 16u);

    for (const auto mode : { Mode::zeroLatency, Mode::addedLatency, Mode::distributed })
    {
        // Hop 64 with a long impulse: three-hop partitions, and calls that span
        // several hops (one pass over the spectra for all of them).
        ConvolutionEngine engine (impulse.data(), 9000, 64, true);
        std::vector<float> y (x.size());
        const auto lengths = blockLengths (Driving::unevenBlocks, 2500, 700, 17u);

        AllocationCounter allocations;
        int position = 0;
        for (const int length : lengths)
        {
            engine.processSamples (x.data() + position, y.data() + position, length, mode == Mode::addedLatency,
                                   mode == Mode::distributed);
            position += length;
        }
        engine.reset();
        engine.processSamples (x.data(), y.data(), 2500, mode == Mode::addedLatency, mode == Mode::distributed);

        EXPECT_EQ (allocations.count(), 0) << nameOf (mode);
    }
}

TEST (ConvolutionEngine, AStoppedConstructionLeavesAnIncompleteEngineThatIsSilent)
{
    // Hop 64 with a long impulse: 626 partitions of 192 samples in transforms of
    // 256, looked at before allocating and after every 256 partitions.
    const auto impulse = noise (120000, 18u);
    const auto x = noise (3000, 19u);

    int total = 0;
    {
        StopLookRecorder recorder;
        const ConvolutionEngine engine (impulse.data(), 120000, 64, true);
        EXPECT_TRUE (engine.isComplete());
        total = recorder.getLooks();
    }
    ASSERT_EQ (total, 1 + (626 - 1) / (ConvolutionEngine::transformSamplesPerLook / 256));

    // Stopped at the first look nothing is allocated; later, part of the
    // partitions are made. Either way the engine ends at that look, answers
    // its queries, is silent in every mode and survives a reset.
    for (int stopAt = 1; stopAt <= total; ++stopAt)
    {
        StopLookRecorder recorder (stopAt);
        ConvolutionEngine engine (impulse.data(), 120000, 64, true);
        EXPECT_EQ (recorder.getLooks(), stopAt);
        EXPECT_FALSE (engine.isComplete()) << stopAt;
        EXPECT_EQ (engine.getNumSegments(), 626);

        for (const auto mode : { Mode::zeroLatency, Mode::addedLatency, Mode::distributed })
        {
            engine.reset();
            EXPECT_EQ (run (engine, x, blockLengths (Driving::unevenBlocks, 3000, 64, 20u), mode, false),
                       std::vector<float> (3000, 0.0f))
                << nameOf (mode) << " after a stop at look " << stopAt;
        }
    }
}
