#include "velk/dsp/ConvolutionEngine.h"

#include "velk/dsp/ConvolutionSpectrum.h"
#include "velk/files/LoadStop.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace juce::velk
{
namespace
{
    /** Hops beyond this are processed in several steps; it keeps the transform
        within FFT::maxOrder. */
    constexpr int largestBlockSize = 1 << 20;

    int impulseLength (const float* samples, int numSamples) noexcept
    {
        return samples == nullptr ? 0 : std::max (0, numSamples);
    }

    int hopFor (int maxBlockSize) noexcept
    {
        return nextPowerOfTwo (jlimit (1, largestBlockSize, maxBlockSize));
    }

    /** Short hops with long impulses use partitions of three hops. */
    bool usesLongPartitions (int hop, int impulseSamples) noexcept { return hop <= 128 && impulseSamples >= 8192; }
} // namespace

//==============================================================================
ConvolutionEngine::ConvolutionEngine (const float* samples, int numSamples, int maxBlockSize, bool distributed)
    : blockSize (hopFor (maxBlockSize)),
      fftSize (usesLongPartitions (blockSize, impulseLength (samples, numSamples)) ? 4 * blockSize : 2 * blockSize),
      fftObject (FFT::orderOfSize (fftSize))
{
    const int length = impulseLength (samples, numSamples);
    const int partitionLength = fftSize - blockSize;

    numSegments = length / partitionLength + 1;
    numInputSegments = usesLongPartitions (blockSize, length) ? 3 * numSegments : numSegments;
    indexStep = numInputSegments / numSegments;

    // Looked at before the spectra of a long impulse are allocated, and then
    // between groups of partitions.
    if (LoadStop::isRequested())
        return;

    const int segmentsPerLook = std::max (1, transformSamplesPerLook / fftSize);

    bufferInput.resize ((size_t) fftSize);
    bufferOutput.resize (2 * (size_t) fftSize);
    bufferTempOutput.resize ((size_t) fftSize);
    blockSpectrum.resize ((size_t) fftSize);
    bufferOverlap.resize ((size_t) fftSize);
    inputSpectra.malloc ((size_t) numInputSegments * (size_t) fftSize);
    impulseSpectra.malloc ((size_t) numSegments * (size_t) fftSize);

    if (numSegments > 1)
        fusedSums.resize ((size_t) maxFusedHops * (size_t) fftSize);

    distributedReady = distributed && blockSize >= 2;
    if (distributedReady)
    {
        pendingHalf.resize ((size_t) blockSize / 2);
        workHalf.resize ((size_t) blockSize / 2);
        delayedOutput.resize ((size_t) blockSize);
    }

    float* workspace = bufferOutput.data();

    for (int segment = 0; segment < numSegments; ++segment)
    {
        if (segment > 0 && segment % segmentsPerLook == 0 && LoadStop::isRequested())
            return;

        std::fill (bufferOutput.begin(), bufferOutput.end(), 0.0f);

        // An empty impulse leaves this unit sample in place: an identity.
        if (segment == 0)
            workspace[0] = 1.0f;

        const int start = segment * partitionLength;
        const int count = std::min (partitionLength, length - start);
        if (count > 0)
            std::copy (samples + start, samples + start + count, workspace);

        fftObject.performRealOnlyForwardTransform (workspace, true);
        ConvolutionSpectrum::pack (workspace, impulseSpectra.get() + (size_t) segment * (size_t) fftSize, fftSize / 2);

        // The input spectra this partition meets start silent.
        std::fill (inputSpectrum (segment * indexStep), inputSpectrum ((segment + 1) * indexStep), 0.0f);
    }

    complete = true;
    clearBlockState();
}

ConvolutionEngine::~ConvolutionEngine() = default;

void ConvolutionEngine::reset() noexcept
{
    if (! complete)
        return;

    std::fill (inputSpectrum (0), inputSpectrum (numInputSegments), 0.0f);
    clearBlockState();
}

void ConvolutionEngine::clearBlockState() noexcept
{
    for (auto* buffer : { &bufferInput, &bufferOutput, &bufferTempOutput, &blockSpectrum, &bufferOverlap })
        std::fill (buffer->begin(), buffer->end(), 0.0f);

    currentSegment = 0;
    inputDataPos = 0;

    if (distributedReady)
    {
        for (auto* buffer : { &pendingHalf, &workHalf, &delayedOutput })
            std::fill (buffer->begin(), buffer->end(), 0.0f);

        outputPos = 0;
        stageSamples = 0;
        halfLength = blockSize / 2;
        partitionsPerStep = 1;
        nextPartition = 1;
        stage = 0;
        runStage();
        stage = 1;
    }
}

//==============================================================================
void ConvolutionEngine::transformInputBlock() noexcept
{
    // bufferOutput serves as the workspace: whenever a block's input is
    // transformed, the previous contents of bufferOutput have been used up.
    float* workspace = bufferOutput.data();
    std::copy (bufferInput.begin(), bufferInput.end(), workspace);
    fftObject.performRealOnlyForwardTransform (workspace, true);
    ConvolutionSpectrum::pack (workspace, inputSpectrum (currentSegment), fftSize / 2);
}

void ConvolutionEngine::accumulatePartitions (int start, int count) noexcept
{
    // Partition j meets the input spectrum of j x indexStep blocks ago, which sits
    // j x indexStep slots above the current one.
    const int first = std::max (1, start);
    const int end = std::min (numSegments, start + count);
    int index = (currentSegment + first * indexStep) % numInputSegments;

    for (int segment = first; segment < end; ++segment)
    {
        ConvolutionSpectrum::multiplyAccumulate (bufferTempOutput.data(), inputSpectrum (index), impulseSpectrum (segment), fftSize / 2);

        index += indexStep;
        if (index >= numInputSegments)
            index -= numInputSegments;
    }
}

void ConvolutionEngine::prepareOlderPartitionSums (int firstHop, int numHops) noexcept
{
    // Hop m of this call (counted from the block in progress at its start) sits
    // in slot currentSegment - m and meets partition j with the spectrum in slot
    // currentSegment - m + j x indexStep. That spectrum predates the call exactly
    // when j x indexStep > m; the others are summed when their hop comes.
    fusedFirstHop = firstHop;
    fusedHopCount = std::min (numHops, maxFusedHops);

    if (fusedHopCount < 2 || fusedSums.empty())
    {
        fusedHopCount = 0;
        return;
    }

    FloatVectorOperations::clear (fusedSums.data(), fusedHopCount * fftSize);

    for (int segment = 1; segment < numSegments; ++segment)
    {
        for (int h = 0; h < fusedHopCount; ++h)
        {
            const int hop = firstHop + h;
            if (segment * indexStep <= hop)
                continue;

            const int index = ((currentSegment - hop + segment * indexStep) % numInputSegments + numInputSegments)
                              % numInputSegments;
            ConvolutionSpectrum::multiplyAccumulate (fusedSums.data() + (size_t) h * (size_t) fftSize, inputSpectrum (index),
                                impulseSpectrum (segment), fftSize / 2);
        }
    }
}

void ConvolutionEngine::sumOlderPartitions (int hop) noexcept
{
    const int h = hop - fusedFirstHop;

    if (h >= 0 && h < fusedHopCount)
    {
        // The partitions that meet spectra from this call: j x indexStep <= hop.
        FloatVectorOperations::copy (bufferTempOutput.data(), fusedSums.data() + (size_t) h * (size_t) fftSize, fftSize);
        accumulatePartitions (1, hop / indexStep);
    }
    else
    {
        FloatVectorOperations::clear (bufferTempOutput.data(), fftSize);
        accumulatePartitions (1, numSegments - 1);
    }
}

void ConvolutionEngine::computeBlockSpectrum() noexcept
{
    ConvolutionSpectrum::multiplyAdd (blockSpectrum.data(), bufferTempOutput.data(), inputSpectrum (currentSegment), impulseSpectrum (0),
                 fftSize / 2);
}

void ConvolutionEngine::inverseTransformBlockSpectrum() noexcept
{
    ConvolutionSpectrum::unpack (blockSpectrum.data(), bufferOutput.data(), fftSize / 2);
    fftObject.performRealOnlyInverseTransform (bufferOutput.data());
}

void ConvolutionEngine::finishBlockBuffers() noexcept
{
    // Only the first blockSize samples of bufferInput are ever written.
    FloatVectorOperations::clear (bufferInput.data(), blockSize);

    // The overlap beyond this block's end moves up by one block.
    FloatVectorOperations::add (bufferOutput.data() + blockSize, bufferOverlap.data() + blockSize,
                                fftSize - 2 * blockSize);
    FloatVectorOperations::copy (bufferOverlap.data(), bufferOutput.data() + blockSize, fftSize - blockSize);
}

void ConvolutionEngine::advanceToNextBlock() noexcept
{
    inputDataPos = 0;
    currentSegment = (currentSegment == 0 ? numInputSegments : currentSegment) - 1;
}

//==============================================================================
void ConvolutionEngine::processSamples (const float* input, float* output, int numSamples, bool addedLatency,
                                        bool distributed) noexcept
{
    if (input == nullptr || output == nullptr || numSamples <= 0)
        return;

    if (! complete)
    {
        FloatVectorOperations::clear (output, numSamples);
        return;
    }

    if (distributed && distributedReady)
        processDistributed (input, output, numSamples);
    else if (addedLatency || distributed)
        processAddedLatency (input, output, numSamples);
    else
        processZeroLatency (input, output, numSamples);
}

void ConvolutionEngine::processZeroLatency (const float* input, float* output, int numSamples) noexcept
{
    // The hops that start within this call sum the older partitions.
    const int firstHop = inputDataPos == 0 ? 0 : 1;
    const int lastHop = (inputDataPos + numSamples - 1) / blockSize;
    prepareOlderPartitionSums (firstHop, lastHop - firstHop + 1);
    int hop = 0;

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, blockSize - inputDataPos);

        FloatVectorOperations::copy (bufferInput.data() + inputDataPos, input + done, n);
        transformInputBlock();

        if (inputDataPos == 0)
            sumOlderPartitions (hop);

        computeBlockSpectrum();
        inverseTransformBlockSpectrum();

        float* result = bufferOutput.data() + inputDataPos;
        FloatVectorOperations::add (result, bufferOverlap.data() + inputDataPos, n);
        FloatVectorOperations::copy (output + done, result, n);

        inputDataPos += n;
        done += n;

        if (inputDataPos == blockSize)
        {
            finishBlockBuffers();
            advanceToNextBlock();
            ++hop;
        }
    }
}

void ConvolutionEngine::processAddedLatency (const float* input, float* output, int numSamples) noexcept
{
    // The hops that complete within this call sum the older partitions.
    prepareOlderPartitionSums (0, (inputDataPos + numSamples) / blockSize);
    int hop = 0;

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, blockSize - inputDataPos);

        // The input is stored before the output is written, so they may alias.
        FloatVectorOperations::copy (bufferInput.data() + inputDataPos, input + done, n);
        FloatVectorOperations::copy (output + done, bufferOutput.data() + inputDataPos, n);

        inputDataPos += n;
        done += n;

        if (inputDataPos == blockSize)
        {
            transformInputBlock();
            sumOlderPartitions (hop);
            computeBlockSpectrum();
            inverseTransformBlockSpectrum();
            FloatVectorOperations::add (bufferOutput.data(), bufferOverlap.data(), blockSize);

            finishBlockBuffers();
            advanceToNextBlock();
            ++hop;
        }
    }
}

//==============================================================================
int ConvolutionEngine::remainingInBlockHalf() const noexcept
{
    return std::min (blockSize - inputDataPos, halfLength);
}

void ConvolutionEngine::runStage() noexcept
{
    const int count = remainingInBlockHalf();

    switch (stage)
    {
        case 0:
            FloatVectorOperations::copy (bufferInput.data() + inputDataPos, workHalf.data(), count);
            transformInputBlock();
            break;

        case 1:
            // The older partitions are summed in the first half of each block only;
            // the second half reuses that sum.
            if (inputDataPos == 0)
            {
                if (nextPartition == 1)
                    FloatVectorOperations::clear (bufferTempOutput.data(), fftSize);

                accumulatePartitions (nextPartition, std::min (partitionsPerStep, numSegments - nextPartition));
            }
            break;

        case 2:
            computeBlockSpectrum();
            break;

        case 3:
            inverseTransformBlockSpectrum();
            break;

        case 4:
        {
            float* result = bufferOutput.data() + inputDataPos;
            FloatVectorOperations::add (result, bufferOverlap.data() + inputDataPos, count);
            FloatVectorOperations::copy (workHalf.data(), result, count);

            if (inputDataPos + count == blockSize)
                finishBlockBuffers();
            break;
        }

        default:
            break;
    }
}

void ConvolutionEngine::advanceStage() noexcept
{
    if (stage != 1)
    {
        stage = std::min (stage + 1, 5);
    }
    else if (inputDataPos != 0)
    {
        stage = 2;
    }
    else
    {
        nextPartition += std::min (partitionsPerStep, numSegments - nextPartition);
        if (nextPartition >= numSegments)
            stage = 2;
    }
}

void ConvolutionEngine::processDistributed (const float* input, float* output, int numSamples) noexcept
{
    // A half block of input is collected during one half period, processed in
    // stages during the next and played during the one after: one block of delay.
    for (int done = 0; done < numSamples;)
    {
        const int boundary = outputPos < halfLength ? halfLength : blockSize;
        const int c = std::min (numSamples - done, boundary - outputPos);

        FloatVectorOperations::copy (pendingHalf.data() + outputPos % halfLength, input + done, c);
        FloatVectorOperations::copy (output + done, delayedOutput.data() + outputPos, c);

        if (outputPos + c != boundary)
        {
            if (stage == 1)
            {
                // Spread the remaining partitions over the calls still expected in
                // this half, with a safety factor of 1.5.
                const int divisor = halfLength - std::max (c, halfLength / 32) - stageSamples;
                partitionsPerStep = 1;

                if (divisor > 0)
                {
                    const double steps = std::ceil ((double) c / (double) divisor
                                                    * (double) (numSegments - nextPartition - 1));
                    partitionsPerStep = (int) jlimit (1.0, (double) numSegments, std::nearbyint (1.5 * steps));
                }
            }

            stageSamples += c;
            runStage();
            advanceStage();
        }
        else
        {
            // The half's work must be complete now; stage 1 finishes every
            // partition still left, at least one per step.
            while (stage < 5)
            {
                runStage();
                advanceStage();
            }

            inputDataPos += remainingInBlockHalf();
            if (inputDataPos == blockSize)
                advanceToNextBlock();

            FloatVectorOperations::copy (delayedOutput.data() + (boundary == halfLength ? halfLength : 0),
                                         workHalf.data(), halfLength);
            FloatVectorOperations::copy (workHalf.data(), pendingHalf.data(), halfLength);
            FloatVectorOperations::clear (pendingHalf.data(), halfLength);

            stageSamples = 0;
            partitionsPerStep = 1;
            nextPartition = 1;
            stage = 0;
            runStage();
            stage = 1;
        }

        outputPos += c;
        if (outputPos == blockSize)
            outputPos = 0;

        done += c;
    }
}
} // namespace juce::velk
