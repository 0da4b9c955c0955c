/*
 * Shapes a block of dB gains by copying it into a ring, sweeping it backwards and copying it back
 * over the input. The fifo supplies the one or two ring ranges for each copy, and the sweep works
 * on the ranges just written. Each process() call empties what it wrote, so no gain carries over
 * to the next block.
 */
#include "LookaheadGainSmoother.h"

namespace juce::velk
{
LookaheadGainSmoother::LookaheadGainSmoother() = default;
LookaheadGainSmoother::~LookaheadGainSmoother() = default;

void LookaheadGainSmoother::prepare (int newLookaheadSamples, int maximumBlockSize)
{
    lookaheadSamples = jmax (0, newLookaheadSamples);
    // AbstractFifo keeps one slot free, so a capacity of 1 could hold nothing; hence the minimum
    // of 2.
    capacity = jmax (2, lookaheadSamples + jmax (1, maximumBlockSize));

    if (store.getNumChannels() != 1 || store.getNumSamples() != capacity)
        store.setSize (1, capacity);

    if (! store.hasBeenCleared())
        store.clear();

    fifo = std::make_unique<AbstractFifo> (capacity);
}

void LookaheadGainSmoother::process (float* gainsInDb, int numValues) noexcept
{
    if (fifo == nullptr || numValues <= 0)
        return;

    auto* ring = store.getWritePointer (0);

    int start1, size1, start2, size2;
    fifo->prepareToWrite (numValues, start1, size1, start2, size2);
    FloatVectorOperations::copy (ring + start1, gainsInDb, size1);
    FloatVectorOperations::copy (ring + start2, gainsInDb + size1, size2);
    fifo->finishedWrite (size1 + size2);

    smoothLookaheadGains (start1, size1, start2, size2);

    // The fifo was empty before the write, so this yields the same ranges, even when fewer than
    // numValues fitted.
    fifo->prepareToRead (numValues, start1, size1, start2, size2);
    FloatVectorOperations::copy (gainsInDb, ring + start1, size1);
    FloatVectorOperations::copy (gainsInDb + size1, ring + start2, size2);
    fifo->finishedRead (size1 + size2);
}

void LookaheadGainSmoother::smoothLookaheadGains (int start1, int size1, int start2, int size2) noexcept
{
    if (lookaheadSamples == 0)
        return; // no look-ahead: every value stays where it is

    auto* ring = store.getWritePointer (0);
    const auto length = (float) lookaheadSamples;
    auto level = 0.0f;
    auto slope = 0.0f;

    // From the newest value back to the oldest: the newer range first.
    const auto pass = [&] (int start, int size)
    {
        for (int i = start + size; --i >= start;)
        {
            auto& d = ring[i];

            // With L = 4 and a lone dip of -8, slope becomes 2 and level -6, so the earlier zeros
            // turn into -6, -4 and -2 before level is back at 0. A gain at or below level restarts
            // the ramp from itself.
            if (d > level)
            {
                d = level;
                level += slope;
            }
            else
            {
                slope = -d / length;
                level = d + slope;
            }
        }
    };

    pass (start2, size2);
    pass (start1, size1);
}
} // namespace juce::velk
