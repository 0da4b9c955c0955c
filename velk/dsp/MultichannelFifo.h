#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce::velk
{
/**
    One sample FIFO per channel, each a ring of `capacity` samples of which at most
    capacity - 1 can be held. Writes beyond the free space and reads beyond the
    ready samples are shortened: the excess input is dropped and the rest of the
    destination is left as it was.

    Each channel is single-producer, single-consumer: its positions are atomic, so
    one thread may write while another reads. write() and read() never allocate or
    lock; setSize() allocates and must not run while another thread uses the FIFO.
*/
class MultichannelFifo
{
public:
    //==============================================================================
    /** Sizes the FIFO for numChannels rings of capacity samples (keeping storage
        that is large enough) and empties every ring. Allocates when a size changes. */
    void setSize (int numChannels, int capacity);

    /** Appends up to count samples to a channel; returns the number written (at
        most the free space). An unknown channel writes nothing. */
    int write (int channel, const float* source, int count) noexcept;

    /** Takes up to count samples from a channel; returns the number read (at most
        the ready samples). An unknown channel reads nothing. */
    int read (int channel, float* destination, int count) noexcept;

    /** The samples a channel holds, ready to be read. */
    int getNumReady (int channel) const noexcept;

    int getNumChannels() const noexcept { return fifos.size(); }

private:
    OwnedArray<AbstractFifo> fifos;
    AudioBuffer<float> buffer;
};
} // namespace juce::velk
