#pragma once

#include "velk/dsp/FFT.h"

#include <vector>

namespace juce::velk
{
/**
    Uniformly partitioned FFT convolution of one channel with one impulse
    response (overlap-add over partitions of the impulse, with a frequency-domain
    delay line of input spectra).

    The partition hop `blockSize` is the next power of two at or above the
    maximum block size; the transform is 2 x blockSize long, or 4 x blockSize
    when the hop is 128 or less and the impulse has 8192 samples or more (each
    partition then spans three hops, which divides the products per block by
    about three).

    Three ways to run:
    - zero latency: output n is the convolution at input n; the current
      partition is recomputed for every call that ends inside a block;
    - added latency: the same output delayed by exactly getBlockSize() samples,
      computed once per completed block;
    - distributed (engines built with the flag and a hop of at least 2): the same
      delayed output, with each half block's work spread in stages over the calls
      that fall within the next half block, so that small host blocks never pay
      for a whole block's partitions at once.

    Spectra are stored split (real parts, then imaginary parts, the real Nyquist
    bin in the slot of the always-zero imaginary part of bin 0), one contiguous
    array per kind, so the multiply-accumulate over partitions streams memory and
    vectorises.

    Built (allocating) on a loader or preparing thread; afterwards used by one
    audio thread, where nothing allocates or locks. Not copyable.

    Construction looks at LoadStop before allocating and then between groups of
    partitions (about transformSamplesPerLook transform samples each), so even
    an impulse of minutes is never transformed for long without a look. When a
    stop is requested it gives up at once and the engine stays incomplete:
    isComplete() is false, it may be queried and destroyed, and processing
    leaves silence, but it must not be used; whoever built it checks
    isComplete() (or LoadStop::isRequested()) and discards it.
*/
class ConvolutionEngine
{
public:
    /** Transforms the impulse into partitions and resets.
        @param samples        the impulse; may be nullptr when numSamples is 0
        @param numSamples     impulse length in samples; 0 (or less) gives an identity
        @param maxBlockSize   the longest block the caller means to pass, in
                              samples; values below 1 count as 1. Longer blocks
                              still work, in several steps.
        @param distributed    also prepares the distributed mode
        Allocates: never call it on the audio thread. Stopped by LoadStop, it
        leaves an incomplete engine (see isComplete()). */
    ConvolutionEngine (const float* samples, int numSamples, int maxBlockSize, bool distributed);
    ~ConvolutionEngine();

    /** Clears all audio state (as if no input had ever arrived) and primes the
        distributed mode. No allocation, no lock: safe on the audio thread.
        Does nothing on an incomplete engine. */
    void reset() noexcept;

    /** Consumes numSamples input samples and writes as many output samples.
        input and output may be the same array. Any numSamples >= 0 is accepted.
        @param addedLatency   delay the output by getBlockSize() samples
        @param distributed    distributed mode (addedLatency is then ignored); an
                              engine built without the flag, or with a hop below
                              2, runs with added latency instead, which gives the
                              same output
        An incomplete engine writes silence. Audio thread; allocates nothing
        and takes no lock. */
    void processSamples (const float* input, float* output, int numSamples, bool addedLatency, bool distributed) noexcept;

    //==============================================================================
    /** False when construction was stopped before every partition was made:
        such an engine must not be used. */
    bool isComplete() const noexcept { return complete; }

    /** Transform samples (partitions x transform size) made between two looks
        at the stop while constructing. */
    static constexpr int transformSamplesPerLook = 1 << 16;

    /** The partition hop in samples, a power of two: also the delay of the
        added-latency and distributed modes. */
    int getBlockSize() const noexcept { return blockSize; }
    /** The transform length, 2 or 4 x getBlockSize(). */
    int getFFTSize() const noexcept { return fftSize; }
    /** The number of impulse partitions. */
    int getNumSegments() const noexcept { return numSegments; }
    /** The number of input spectra kept: getNumSegments(), or three times that
        when each partition spans three hops. */
    int getNumInputSegments() const noexcept { return numInputSegments; }
    /** True when the distributed mode was prepared. */
    bool canRunDistributed() const noexcept { return distributedReady; }

private:
    //==============================================================================
    void processZeroLatency (const float* input, float* output, int numSamples) noexcept;
    void processAddedLatency (const float* input, float* output, int numSamples) noexcept;
    void processDistributed (const float* input, float* output, int numSamples) noexcept;

    float* inputSpectrum (int index) noexcept { return inputSpectra.get() + (size_t) index * (size_t) fftSize; }
    const float* impulseSpectrum (int index) const noexcept
    {
        return impulseSpectra.get() + (size_t) index * (size_t) fftSize;
    }

    void transformInputBlock() noexcept;
    void accumulatePartitions (int start, int count) noexcept;
    void prepareOlderPartitionSums (int firstHop, int numHops) noexcept;
    void sumOlderPartitions (int hop) noexcept;
    void computeBlockSpectrum() noexcept;
    void inverseTransformBlockSpectrum() noexcept;
    void finishBlockBuffers() noexcept;
    void advanceToNextBlock() noexcept;

    void clearBlockState() noexcept;
    void runStage() noexcept;
    void advanceStage() noexcept;
    int remainingInBlockHalf() const noexcept;

    //==============================================================================
    int blockSize = 0, fftSize = 0;
    FFT fftObject;
    int numSegments = 0, numInputSegments = 0, indexStep = 1;
    int currentSegment = 0, inputDataPos = 0;

    std::vector<float> bufferInput;      // fftSize: the current block, zero-padded
    std::vector<float> bufferOutput;     // 2 x fftSize: transform workspace and the block's output
    std::vector<float> bufferTempOutput; // fftSize, split: the sum over the older partitions
    std::vector<float> blockSpectrum;    // fftSize, split: that sum plus the current partition
    std::vector<float> bufferOverlap;    // fftSize: the tail carried into the next blocks
    // The spectra of a long impulse take hundreds of megabytes: allocated
    // without being cleared, then written (impulse) and cleared (input)
    // partition by partition between looks at the stop, so no single pass over
    // them runs without a look.
    HeapBlock<float, true> inputSpectra;   // numInputSegments x fftSize, split
    HeapBlock<float, true> impulseSpectra; // numSegments x fftSize, split

    // When one call spans several hops, the sums over the partitions that only
    // meet spectra from before the call are made in one pass for all those hops,
    // so each stored spectrum is read once per call rather than once per hop.
    static constexpr int maxFusedHops = 8;
    std::vector<float> fusedSums; // maxFusedHops x fftSize, split
    int fusedFirstHop = 0, fusedHopCount = 0;

    bool complete = false;

    // Distributed mode
    bool distributedReady = false;
    int stageSamples = 0, halfLength = 0, nextPartition = 1, partitionsPerStep = 1, stage = 0, outputPos = 0;
    std::vector<float> pendingHalf;   // blockSize / 2: input collected for the next half block
    std::vector<float> workHalf;      // blockSize / 2: the half block in work, then its output
    std::vector<float> delayedOutput; // blockSize: output played one block late

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEngine)
};
} // namespace juce::velk
