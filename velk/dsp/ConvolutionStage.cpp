#include "velk/dsp/ConvolutionStage.h"

#include "velk/dsp/ConvolutionSpectrum.h"
#include "velk/files/LoadStop.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace juce::velk
{
namespace
{
    /** Partition sizes are powers of two within this range; the transform, twice
        as long, stays well within FFT::maxOrder. */
    constexpr int smallestPartition = 2;
    constexpr int largestPartition = 1 << 20;

    /** A block's work is spread so that it is done when this share of the next
        block period has passed: calls that end a period then have little or
        nothing left to finish, even when the host's blocks vary in length. */
    constexpr int spreadNumerator = 4, spreadDenominator = 3;
} // namespace

//==============================================================================
ConvolutionStage::ConvolutionStage (const float* samples, int numSamples, int partitionSizeToUse)
    : partitionSize (nextPowerOfTwo (jlimit (smallestPartition, largestPartition, partitionSizeToUse))),
      fftSize (2 * partitionSize),
      fftObject (FFT::orderOfSize (fftSize))
{
    const int length = samples == nullptr ? 0 : std::max (0, numSamples);
    numPartitions = std::max (1, (length + partitionSize - 1) / partitionSize);

    // Looked at before the spectra of a long segment are allocated, and then
    // between groups of partitions.
    if (LoadStop::isRequested())
        return;

    const int partitionsPerLook = std::max (1, transformSamplesPerLook / fftSize);

    impulseSpectra.malloc ((size_t) numPartitions * (size_t) fftSize);
    inputSpectra.malloc ((size_t) numPartitions * (size_t) fftSize);
    spectrumSum.resize ((size_t) fftSize);
    workspace.resize (2 * (size_t) fftSize);

    for (auto* buffer : { &collecting, &working, &playing, &next, &overlap })
        buffer->resize ((size_t) partitionSize);

    for (int partition = 0; partition < numPartitions; ++partition)
    {
        if (partition > 0 && partition % partitionsPerLook == 0 && LoadStop::isRequested())
            return;

        std::fill (workspace.begin(), workspace.end(), 0.0f);

        const int start = partition * partitionSize;
        const int count = std::min (partitionSize, length - start);
        if (count > 0)
            std::copy (samples + start, samples + start + count, workspace.data());

        fftObject.performRealOnlyForwardTransform (workspace.data(), true);
        ConvolutionSpectrum::pack (workspace.data(), impulseSpectra.get() + (size_t) partition * (size_t) fftSize,
                                   partitionSize);

        // The input spectrum in this slot of the ring starts silent.
        std::fill (inputSpectrum (partition), inputSpectrum (partition + 1), 0.0f);
    }

    // Work items per block: the products with the older input spectra, the
    // forward transform, the product with the newest spectrum, the inverse
    // transform. A transform counts as about as much work as a few products.
    transformCost = std::max (1, FFT::orderOfSize (fftSize) / 3);
    totalUnits = (numPartitions - 1) + 2 * transformCost + 1;

    complete = true;
    clearBlockState();
}

ConvolutionStage::~ConvolutionStage() = default;

void ConvolutionStage::reset() noexcept
{
    if (! complete)
        return;

    std::fill (inputSpectrum (0), inputSpectrum (numPartitions), 0.0f);
    clearBlockState();
}

void ConvolutionStage::clearBlockState() noexcept
{
    for (auto* buffer : { &spectrumSum, &workspace, &collecting, &working, &playing, &next, &overlap })
        std::fill (buffer->begin(), buffer->end(), 0.0f);

    // The block in work is a silent one from before the start.
    position = 0;
    newestSpectrum = 0;
    nextItem = 0;
    unitsDone = 0;
}

//==============================================================================
int ConvolutionStage::itemCost (int item) const noexcept
{
    return item == numPartitions - 1 || item == numPartitions + 1 ? transformCost : 1;
}

void ConvolutionStage::runItem (int item) noexcept
{
    const int h = partitionSize;

    if (item < numPartitions - 1)
    {
        // Partition j meets the spectrum of the input block j blocks older than
        // the one in work, which sits j slots above it in the ring.
        const int partition = item + 1;
        const int slot = (newestSpectrum + partition) % numPartitions;
        ConvolutionSpectrum::multiplyAccumulate (spectrumSum.data(), inputSpectrum (slot), impulseSpectrum (partition), h);
    }
    else if (item == numPartitions - 1)
    {
        std::copy (working.begin(), working.end(), workspace.begin());
        std::fill (workspace.begin() + h, workspace.end(), 0.0f);
        fftObject.performRealOnlyForwardTransform (workspace.data(), true);
        ConvolutionSpectrum::pack (workspace.data(), inputSpectrum (newestSpectrum), h);
    }
    else if (item == numPartitions)
    {
        ConvolutionSpectrum::multiplyAccumulate (spectrumSum.data(), inputSpectrum (newestSpectrum), impulseSpectrum (0),
                                                 h);
    }
    else
    {
        ConvolutionSpectrum::unpack (spectrumSum.data(), workspace.data(), h);
        fftObject.performRealOnlyInverseTransform (workspace.data());

        // Overlap-add: the first half completes the next period's output, the
        // second half waits for the block after.
        FloatVectorOperations::add (next.data(), workspace.data(), overlap.data(), h);
        FloatVectorOperations::copy (overlap.data(), workspace.data() + h, h);
    }
}

void ConvolutionStage::runWork (int targetUnits) noexcept
{
    const int numItems = numPartitions + 2;

    while (nextItem < numItems && unitsDone < targetUnits)
    {
        runItem (nextItem);
        unitsDone += itemCost (nextItem);
        ++nextItem;
    }
}

void ConvolutionStage::startBlock() noexcept
{
    std::swap (collecting, working);
    newestSpectrum = (newestSpectrum == 0 ? numPartitions : newestSpectrum) - 1;
    FloatVectorOperations::clear (spectrumSum.data(), fftSize);
    nextItem = 0;
    unitsDone = 0;
}

void ConvolutionStage::processSamplesAdding (const float* input, float* output, int numSamples) noexcept
{
    if (input == nullptr || output == nullptr || ! complete)
        return;

    for (int done = 0; done < numSamples;)
    {
        const int c = std::min (numSamples - done, partitionSize - position);

        // The input is stored before the output is added, so they may alias.
        FloatVectorOperations::copy (collecting.data() + position, input + done, c);
        FloatVectorOperations::add (output + done, playing.data() + position, c);

        position += c;
        done += c;

        if (position == partitionSize)
        {
            // The block in work is heard from now on: finish it, play it, and
            // start on the block just collected.
            runWork (totalUnits);
            std::swap (playing, next);
            startBlock();
            position = 0;
        }
        else
        {
            const auto share = (int64) totalUnits * position * spreadNumerator;
            const auto period = (int64) partitionSize * spreadDenominator;
            runWork ((int) std::min ((int64) totalUnits, (share + period - 1) / period));
        }
    }
}
} // namespace juce::velk
