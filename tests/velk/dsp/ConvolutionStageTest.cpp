#include "velk/dsp/ConvolutionStage.h"

#include "support/AllocationCounter.h"
#include "support/ConvolutionReference.h"
#include "support/StopLookRecorder.h"

#include <gtest/gtest.h>

using juce::velk::ConvolutionStage;
using namespace convolution_reference;

namespace
{
    /** Adds the stage's output to a signal of 0.25s in the given block lengths,
        in place, and removes the 0.25 again: what is left is the stage's own output,
        and the adding (rather than overwriting) is checked on the way. */
    std::vector<float> run (ConvolutionStage& stage, const std::vector<float>& x, const std::vector<int>& lengths)
    {
        std::vector<float> y (x.size(), 0.25f);
        int position = 0;

        for (const int length : lengths)
        {
            stage.processSamplesAdding (x.data() + position, y.data() + position, length);
            position += length;
        }

        for (auto& v : y)
            v -= 0.25f;
        return y;
    }

    struct Case
    {
        int segmentLength, partitionSize, maxBlockSize;
    };

    void PrintTo (const Case& c, std::ostream* stream)
    {
        *stream << c.segmentLength << " samples in partitions of " << c.partitionSize << ", blocks up to "
                << c.maxBlockSize;
    }

    class ConvolutionStageCases : public ::testing::TestWithParam<Case>
    {
    };
} // namespace

TEST_P (ConvolutionStageCases, OutputIsTheSegmentsConvolutionDelayedByTwoPartitions)
{
    const auto c = GetParam();
    const auto segment = noise (c.segmentLength, 300u + (unsigned) c.segmentLength);
    const auto x = noise (c.segmentLength + 6 * c.partitionSize + 500, 301u);
    const auto expected = directConvolution (x, segment, 2 * c.partitionSize);

    ConvolutionStage stage (segment.data(), c.segmentLength, c.partitionSize);
    ASSERT_EQ (stage.getPartitionSize(), c.partitionSize);
    ASSERT_EQ (stage.getLatency(), 2 * c.partitionSize);
    ASSERT_EQ (stage.getNumPartitions(), (c.segmentLength + c.partitionSize - 1) / c.partitionSize);

    for (const auto driving : { Driving::oneBigBlock, Driving::sampleBySample, Driving::unevenBlocks })
    {
        stage.reset();
        const auto y = run (stage, x, blockLengths (driving, (int) x.size(), c.maxBlockSize, 302u));
        EXPECT_LT (relativeError (y, expected), 1.0e-5) << nameOf (driving);
    }
}

INSTANTIATE_TEST_SUITE_P (Segments, ConvolutionStageCases,
                          ::testing::Values (Case { 1, 4, 3 },         // one tap, blocks shorter than a partition
                                             Case { 37, 8, 8 },        // a ragged last partition
                                             Case { 1000, 64, 100 },   // host blocks longer than a partition
                                             Case { 1024, 256, 37 },   // whole partitions, small uneven blocks
                                             Case { 5000, 1024, 512 }));

TEST (ConvolutionStage, AnEmptySegmentIsSilentAndResetForgetsThePast)
{
    const auto x = noise (3000, 311u);

    ConvolutionStage empty (nullptr, 0, 64);
    EXPECT_EQ (empty.getNumPartitions(), 1);
    EXPECT_EQ (run (empty, x, { 3000 }), std::vector<float> (3000, 0.0f));

    // After a reset the stage behaves as if new, whatever it held and wherever
    // within a block it stood.
    const auto segment = noise (700, 312u);
    ConvolutionStage fresh (segment.data(), 700, 128);
    ConvolutionStage used (segment.data(), 700, 128);
    run (used, noise (1234, 313u), { 1000, 234 });
    used.reset();

    EXPECT_EQ (run (used, x, blockLengths (Driving::unevenBlocks, 3000, 200, 314u)),
               run (fresh, x, blockLengths (Driving::unevenBlocks, 3000, 200, 314u)));
}

TEST (ConvolutionStage, ProcessingAndResetAllocateNothing)
{
    const auto segment = noise (4096, 321u);
    const auto x = noise (5000, 322u);
    std::vector<float> y (5000);
    ConvolutionStage stage (segment.data(), 4096, 512);

    AllocationCounter allocations;
    for (int position = 0; position < 5000; position += 250)
        stage.processSamplesAdding (x.data() + position, y.data() + position, 250);
    stage.reset();
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_EQ (allocations.frees(), 0);
}

TEST (ConvolutionStage, AStoppedConstructionLeavesAnIncompleteStageThatAddsNothing)
{
    // 25 partitions of 4096 in transforms of 8192: looked at before allocating
    // and after every 8 partitions.
    const auto segment = noise (100000, 323u);
    const auto x = noise (9000, 324u);

    int total = 0;
    {
        StopLookRecorder recorder;
        const ConvolutionStage stage (segment.data(), 100000, 4096);
        EXPECT_TRUE (stage.isComplete());
        total = recorder.getLooks();
    }
    ASSERT_EQ (total, 1 + (25 - 1) / (ConvolutionStage::transformSamplesPerLook / 8192));

    for (int stopAt = 1; stopAt <= total; ++stopAt)
    {
        StopLookRecorder recorder (stopAt);
        ConvolutionStage stage (segment.data(), 100000, 4096);
        EXPECT_EQ (recorder.getLooks(), stopAt);
        EXPECT_FALSE (stage.isComplete()) << stopAt;
        EXPECT_EQ (stage.getNumPartitions(), 25);

        stage.reset();
        EXPECT_EQ (run (stage, x, blockLengths (Driving::unevenBlocks, 9000, 1000, 325u)), std::vector<float> (9000, 0.0f))
            << "after a stop at look " << stopAt;
    }
}
