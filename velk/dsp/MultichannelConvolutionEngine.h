#pragma once

#include "velk/dsp/ConvolutionEngine.h"
#include "velk/dsp/ConvolutionStage.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace juce::velk
{
/**
    A convolution of several channels that adds no latency however long the
    impulse: per channel, a zero-latency head engine over the first headSize
    impulse samples, and a tail engine that runs with a latency of exactly
    headSize samples (added latency, or distributed when the host's blocks are
    less than half the head) and so lines up with the head.

    The tail is partitioned non-uniformly, so that its cost grows only slowly
    with the impulse length: the tail engine, with partitions of headSize
    samples, covers the impulse up to 8 x headSize; from there on stages with
    partitions four times larger each (P = 4, 16, 64 x headSize ..., at most
    largestStagePartition) take over, each starting at 2P, where its own delay
    of 2P lines up with the rest. The last stage covers the impulse to its end.

    Built whole (allocating) on a loader or preparing thread, then handed to one
    audio thread, where processSamples allocates nothing and takes no lock.

    Construction can take seconds for an impulse of a minute at a high rate;
    each engine and stage it builds looks at LoadStop between groups of
    partitions. When a stop is requested, construction gives up without
    building anything more and the object stays incomplete: isComplete() is
    false, the queries still answer, destroying it is safe and processing it
    writes silence, but it must not be used. The builder checks isComplete()
    (or LoadStop::isRequested()) after constructing one and discards it.
*/
class MultichannelConvolutionEngine
{
public:
    /** @param impulse         C channels of L samples; engine k uses channel k mod C
                               (no channels at all count as an empty impulse, an identity)
        @param maxBlockSize    the longest block processSamples is normally given;
                               values below 1 count as 1
        @param headBlockSize   the maximum block of the head engines (callers pass
                               maxBlockSize)
        @param numChannels     the number of engines per list
        @param headSize        samples of impulse in the zero-latency head; 0 or less
                               puts the whole impulse there; otherwise rounded up to
                               a power of two so that the tail lines up exactly
        @param distributed     run the tail distributed when maxBlockSize < headSize / 2
        Allocates: never call it on the audio thread. Stopped by LoadStop, it
        leaves an incomplete engine (see isComplete()). */
    MultichannelConvolutionEngine (const AudioBuffer<float>& impulse, int maxBlockSize, int headBlockSize,
                                   int numChannels, int headSize, bool distributed);
    ~MultichannelConvolutionEngine();

    /** Convolves min (input channels, output channels, engines) channels over
        min (input samples, output samples) samples; further output channels get a
        copy of output channel 0 (or silence when no channel could be processed).
        Input and output may be the same block. Blocks longer than the maximum
        block size are processed in pieces. An incomplete engine writes silence.
        Audio thread; no allocation, no lock. */
    void processSamples (const dsp::AudioBlock<const float>& input, const dsp::AudioBlock<float>& output) noexcept;

    /** Forgets every sample heard so far: the next block sounds as the first
        one after construction did. Keeps the impulse; no allocation. */
    void reset() noexcept;

    //==============================================================================
    /** False when construction was stopped before every engine and stage was
        built: such an engine must not be used. */
    bool isComplete() const noexcept { return complete; }

    /** The impulse length in samples. */
    int getIRSize() const noexcept { return irSize; }
    /** The maximum block size it was built for. */
    int getBlockSize() const noexcept { return blockSize; }
    /** The number of engines per list. */
    int getNumChannels() const noexcept { return numChannels; }
    /** True when the impulse is longer than the head, so tail engines run. */
    bool hasTail() const noexcept { return ! tail.empty(); }
    /** True when the tail engines run distributed. */
    bool isTailDistributed() const noexcept { return hasTail() && distributedTail; }
    /** The number of large-partition stages per channel behind the tail engine. */
    int getNumStages() const noexcept { return numStages; }

    /** The largest stage partition in samples: its transforms are the largest
        single pieces of work a call may meet. */
    static constexpr int largestStagePartition = 16384;

private:
    std::vector<std::unique_ptr<ConvolutionEngine>> head, tail;
    std::vector<std::unique_ptr<ConvolutionStage>> stages; // numStages per channel, channel after channel
    int numStages = 0;
    std::vector<float> tailBuffer;
    int irSize = 0, blockSize = 0, numChannels = 0;
    bool distributedTail = false;
    bool complete = false;

    JUCE_DECLARE_NON_COPYABLE (MultichannelConvolutionEngine)
};
} // namespace juce::velk
