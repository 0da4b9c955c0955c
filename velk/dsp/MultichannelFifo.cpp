/*
 * Keeps one ring of samples per channel by pairing JUCE's AbstractFifo, which only does the
 * position arithmetic, with one row of a shared AudioBuffer. setSize() must run first; until then
 * every channel index is unknown and reads and writes return 0.
 */
#include "MultichannelFifo.h"

namespace juce::velk
{
void MultichannelFifo::setSize (int numChannels, int capacity)
{
    numChannels = jmax (0, numChannels);
    // A ring holds one sample less than its capacity, so a capacity of 1 is valid but stores
    // nothing.
    capacity = jmax (1, capacity);

    // The old buffer length stands for the old ring capacity here, so this test has to come before
    // the buffer is resized.
    if (fifos.size() != numChannels || buffer.getNumSamples() != capacity)
    {
        fifos.clear();
        for (int c = 0; c < numChannels; ++c)
            fifos.add (new AbstractFifo (capacity));
    }

    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != capacity)
        buffer.setSize (numChannels, capacity, false, false, true);

    for (auto* fifo : fifos)
        fifo->reset();

    buffer.clear();
}

int MultichannelFifo::write (int channel, const float* source, int count) noexcept
{
    if (! isPositiveAndBelow (channel, fifos.size()) || count <= 0)
        return 0;

    auto& fifo = *fifos.getUnchecked (channel);
    int start1, size1, start2, size2;
    // The region may wrap, hence two parts. With capacity 8, an empty ring at position 6 and count
    // 5, it gives 2 samples at 6 and 3 at 0.
    fifo.prepareToWrite (count, start1, size1, start2, size2);

    auto* ring = buffer.getWritePointer (channel);
    FloatVectorOperations::copy (ring + start1, source, size1);
    FloatVectorOperations::copy (ring + start2, source + size1, size2);
    // Moving the write position only after the copies keeps a reader from seeing samples that are
    // not there yet.
    fifo.finishedWrite (size1 + size2);
    return size1 + size2;
}

int MultichannelFifo::read (int channel, float* destination, int count) noexcept
{
    if (! isPositiveAndBelow (channel, fifos.size()) || count <= 0)
        return 0;

    auto& fifo = *fifos.getUnchecked (channel);
    int start1, size1, start2, size2;
    fifo.prepareToRead (count, start1, size1, start2, size2);

    const auto* ring = buffer.getReadPointer (channel);
    FloatVectorOperations::copy (destination, ring + start1, size1);
    FloatVectorOperations::copy (destination + size1, ring + start2, size2);
    // The slots are given back only once copied out, as the writer may then overwrite them.
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

int MultichannelFifo::getNumReady (int channel) const noexcept
{
    return isPositiveAndBelow (channel, fifos.size()) ? fifos.getUnchecked (channel)->getNumReady() : 0;
}
} // namespace juce::velk
