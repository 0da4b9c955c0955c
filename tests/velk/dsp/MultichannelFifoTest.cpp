/*
 * Tests a ring buffer that keeps a separate queue of float samples for each channel. The tests
 * rely on write and read returning the number of samples actually moved, which may be less than
 * was asked for. They cover the capacity limit, order across the wrap, emptying by setSize, and
 * one writer thread working against one reader thread.
 */
#include "velk/dsp/MultichannelFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

using juce::velk::MultichannelFifo;

TEST (MultichannelFifo, HoldsOneSampleLessThanItsSize)
{
    MultichannelFifo fifo;
    fifo.setSize (2, 8);

    std::vector<float> input (10);
    std::iota (input.begin(), input.end(), 1.0f);
    EXPECT_EQ (fifo.write (0, input.data(), 10), 7);
    EXPECT_EQ (fifo.getNumReady (0), 7);
    EXPECT_EQ (fifo.getNumReady (1), 0);

    std::vector<float> output (10, -1.0f);
    EXPECT_EQ (fifo.read (0, output.data(), 10), 7);
    // The -1 fill shows that read leaves the output alone beyond the samples it returned.
    EXPECT_EQ (output, (std::vector<float> { 1, 2, 3, 4, 5, 6, 7, -1, -1, -1 }));
    EXPECT_EQ (fifo.read (0, output.data(), 10), 0);
}

TEST (MultichannelFifo, WrapsAroundTheRingInOrderPerChannel)
{
    MultichannelFifo fifo;
    fifo.setSize (2, 8);

    const float first[] = { 1, 2, 3, 4, 5 };
    const float second[] = { 6, 7, 8, 9, 10, 11 };
    const float other[] = { -1, -2, -3 };
    float out[8] {};

    fifo.write (0, first, 5);
    fifo.write (1, other, 3);
    EXPECT_EQ (fifo.read (0, out, 3), 3);
    // Channel 0 has then taken 5 + 5 = 10 samples in 8 slots, so this write must wrap past the end
    // of the ring.
    EXPECT_EQ (fifo.write (0, second, 6), 5); // 2 held, 5 free: the 11 is dropped

    EXPECT_EQ (fifo.read (0, out, 8), 7);
    EXPECT_EQ (std::vector<float> (out, out + 7), (std::vector<float> { 4, 5, 6, 7, 8, 9, 10 }));
    EXPECT_EQ (fifo.read (1, out, 8), 3);
    EXPECT_EQ (std::vector<float> (out, out + 3), (std::vector<float> { -1, -2, -3 }));

    // setSize always empties, even with the same size; unknown channels do nothing.
    fifo.write (0, first, 5);
    fifo.setSize (2, 8);
    EXPECT_EQ (fifo.getNumReady (0), 0);
    EXPECT_EQ (fifo.write (2, first, 5), 0);
    EXPECT_EQ (fifo.read (-1, out, 5), 0);
}

TEST (MultichannelFifo, AWriterAndAReaderOnTwoThreadsLoseAndReorderNothing)
{
    // Below 2^24, so each sample number is exact as a float and can be compared with ==.
    constexpr int total = 200000;
    MultichannelFifo fifo;
    // 257 shares no factor with the chunk lengths 37 and 53, so the wrap falls at changing places
    // within the chunks.
    fifo.setSize (1, 257);

    std::thread writer ([&fifo]
    {
        float chunk[37];
        for (int next = 0; next < total;)
        {
            const auto count = std::min (37, total - next);
            for (int i = 0; i < count; ++i)
                chunk[i] = (float) (next + i);
            // Moving on by the accepted count sends again whatever a full ring turned away.
            next += fifo.write (0, chunk, count);
            std::this_thread::yield();
        }
    });

    int expected = 0;
    bool inOrder = true;
    float chunk[53];
    while (expected < total)
    {
        const auto count = fifo.read (0, chunk, 53);
        for (int i = 0; i < count; ++i)
            inOrder = inOrder && chunk[i] == (float) expected++;
        if (count == 0)
            std::this_thread::yield();
    }

    writer.join();
    EXPECT_TRUE (inOrder);
    EXPECT_EQ (fifo.getNumReady (0), 0);
}
