#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace juce::velk
{
/**
    Makes gain reductions start before the sample that causes them. Every dip of a
    block of gains in dB is preceded by a straight ramp in dB from 0 dB down to it,
    L samples long (cut at the start of the block); a deeper dip takes over from a
    shallower one. The gains are not delayed: the caller delays the audio by L
    samples to match.

    Audio thread only; prepare() allocates, process() neither allocates nor locks.
*/
class LookaheadGainSmoother
{
public:
    LookaheadGainSmoother();
    ~LookaheadGainSmoother();

    /** Sets the look-ahead to lookaheadSamples (L >= 0) and sizes the store for
        L + maximumBlockSize values. Allocates. */
    void prepare (int lookaheadSamples, int maximumBlockSize);

    /** Replaces numValues gains in dB (0 = unity, negative = reduction) by their
        look-ahead ramps. At most L + maximumBlockSize - 1 values are handled; any
        beyond are left as they are. Does nothing before prepare(). */
    void process (float* gainsInDb, int numValues) noexcept;

private:
    void smoothLookaheadGains (int start1, int size1, int start2, int size2) noexcept;

    AudioBuffer<float> store;
    std::unique_ptr<AbstractFifo> fifo;
    int lookaheadSamples = 0;
    int capacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookaheadGainSmoother)
};
} // namespace juce::velk
