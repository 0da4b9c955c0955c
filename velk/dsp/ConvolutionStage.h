#pragma once

#include "velk/dsp/FFT.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace juce::velk
{
/**
    One stage of a non-uniformly partitioned convolution: a uniformly partitioned
    frequency-domain delay line with a large partition P, for a segment of an
    impulse that starts at least 2 x P samples into it.

    Its output at sample n is sum_k segment[k] x[n - 2P - k]: the stage itself
    delays by exactly 2P samples, so the caller hands it the impulse samples
    from offset 2P on (or anything later, padded in front with zeros) and adds
    its output to the part that covers the earlier samples.

    That delay is what keeps the cost flat: the input block of P samples that
    completes at time t is only heard from t + P on, so its transforms and its
    partition products are spread over the calls that fall within the next P
    samples, in proportion to the samples they carry, and no single call pays
    for a whole block of large transforms. Whatever work is still left when a
    block boundary arrives is finished there, so host blocks of any length,
    even or not, give the same output.

    Built (allocating) on a loader or preparing thread; afterwards used by one
    audio thread, where nothing allocates or locks. Not copyable.

    Construction looks at LoadStop before allocating and then between groups of
    partitions (about transformSamplesPerLook transform samples each). When a
    stop is requested it gives up at once and the stage stays incomplete:
    isComplete() is false, it may be queried and destroyed, and it adds
    nothing to the output, but it must not be used; whoever built it checks
    isComplete() (or LoadStop::isRequested()) and discards it.
*/
class ConvolutionStage
{
public:
    /** Transforms the segment into partitions and resets.
        @param samples        the impulse segment; may be nullptr when numSamples is 0
        @param numSamples     its length in samples; 0 (or less) gives a stage whose
                              output is silent
        @param partitionSize  P in samples: a power of two from 2 to 2^20, else
                              rounded up to one within that range
        Allocates: never call it on the audio thread. Stopped by LoadStop, it
        leaves an incomplete stage (see isComplete()). */
    ConvolutionStage (const float* samples, int numSamples, int partitionSize);
    ~ConvolutionStage();

    /** Clears all audio state, as if no input had ever arrived. No allocation,
        no lock: safe on the audio thread. Does nothing on an incomplete stage. */
    void reset() noexcept;

    /** Consumes numSamples input samples and adds the stage's output for the same
        samples to output. input and output may be the same array (each chunk's
        input is stored before its output is added). Any numSamples >= 0.
        An incomplete stage adds nothing. Audio thread; allocates nothing and
        takes no lock. */
    void processSamplesAdding (const float* input, float* output, int numSamples) noexcept;

    //==============================================================================
    /** False when construction was stopped before every partition was made:
        such a stage must not be used. */
    bool isComplete() const noexcept { return complete; }

    /** Transform samples (partitions x transform size) made between two looks
        at the stop while constructing. */
    static constexpr int transformSamplesPerLook = 1 << 16;

    /** P, the partition size in samples. */
    int getPartitionSize() const noexcept { return partitionSize; }
    /** The delay of the stage's output, 2 x getPartitionSize() samples. */
    int getLatency() const noexcept { return 2 * partitionSize; }
    /** The number of impulse partitions (at least 1). */
    int getNumPartitions() const noexcept { return numPartitions; }

private:
    //==============================================================================
    float* inputSpectrum (int index) noexcept { return inputSpectra.get() + (size_t) index * (size_t) fftSize; }
    const float* impulseSpectrum (int index) const noexcept
    {
        return impulseSpectra.get() + (size_t) index * (size_t) fftSize;
    }

    void clearBlockState() noexcept;
    void startBlock() noexcept;
    void runWork (int targetUnits) noexcept;
    void runItem (int item) noexcept;
    int itemCost (int item) const noexcept;

    //==============================================================================
    int partitionSize = 0, fftSize = 0, numPartitions = 0;
    FFT fftObject;

    // Hundreds of megabytes for a long segment: allocated without being
    // cleared, then written (impulse) and cleared (input) partition by
    // partition between looks at the stop.
    HeapBlock<float, true> impulseSpectra; // numPartitions x fftSize, split
    HeapBlock<float, true> inputSpectra;   // numPartitions x fftSize, split: a ring, newest at newestSpectrum
    std::vector<float> spectrumSum;    // fftSize, split: the output spectrum of the block in work
    std::vector<float> workspace;      // 2 x fftSize + 2: the transforms run in place here
    std::vector<float> collecting;     // P: input of the block being collected
    std::vector<float> working;        // P: input of the block whose output is being computed
    std::vector<float> playing;        // P: output of the current block period
    std::vector<float> next;           // P: output of the next block period, being computed
    std::vector<float> overlap;        // P: second half of the last computed block, added to the next

    int position = 0;       // samples of the current block period received, 0 .. P-1
    int newestSpectrum = 0; // ring slot of the spectrum of the block in work
    int nextItem = 0;       // the next work item of the block in work
    int unitsDone = 0;      // the cost of the items done so far
    int totalUnits = 0;     // the cost of all items of one block
    int transformCost = 1;  // the cost of one transform, in partition products
    bool complete = false;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionStage)
};
} // namespace juce::velk
