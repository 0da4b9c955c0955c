#include "velk/dsp/MultichannelConvolutionEngine.h"

namespace juce::velk
{
MultichannelConvolutionEngine::MultichannelConvolutionEngine (const AudioBuffer<float>& impulse, int maxBlockSize,
                                                              int headBlockSize, int numChannelsToUse, int headSize,
                                                              bool distributed)
    : irSize (impulse.getNumChannels() > 0 ? impulse.getNumSamples() : 0),
      blockSize (std::max (1, maxBlockSize)),
      numChannels (std::max (0, numChannelsToUse))
{
    const int impulseChannels = impulse.getNumChannels();
    const auto channel = [&] (int k) { return impulseChannels > 0 ? impulse.getReadPointer (k % impulseChannels) : nullptr; };

    // The tail's latency is its hop, the next power of two at or above its block
    // size: only a power-of-two head makes that latency equal to the head length.
    const int head = headSize <= 0 ? 0 : nextPowerOfTwo (headSize);

    tailBuffer.resize ((size_t) blockSize);

    // Where the tail engine hands over to the stages, and the stages' extents:
    // stage i has partitions of P_i samples and covers [2 P_i, 2 P_(i+1)), the
    // last one up to the end of the impulse.
    std::vector<int> stagePartitions;
    int tailEnd = irSize;

    if (head > 0 && head <= largestStagePartition / 4)
    {
        for (int partition = 4 * head; partition <= largestStagePartition && 2 * partition < irSize; partition *= 4)
            stagePartitions.push_back (partition);

        if (! stagePartitions.empty())
            tailEnd = 2 * stagePartitions.front();
    }

    numStages = (int) stagePartitions.size();

    distributedTail = distributed && blockSize < head / 2;

    // Each engine and stage looks at the stop while it is built; one that was
    // stopped ends the construction here, without another look.
    const auto built = [] (const auto& part) { return part->isComplete(); };

    for (int k = 0; k < numChannels; ++k)
    {
        if (head == 0)
        {
            this->head.push_back (std::make_unique<ConvolutionEngine> (channel (k), irSize, headBlockSize, false));

            if (! built (this->head.back()))
                return;
        }
        else
        {
            this->head.push_back (
                std::make_unique<ConvolutionEngine> (channel (k), std::min (head, irSize), headBlockSize, false));

            if (! built (this->head.back()))
                return;

            if (irSize > head)
            {
                tail.push_back (std::make_unique<ConvolutionEngine> (channel (k) + head, tailEnd - head, head, distributed));

                if (! built (tail.back()))
                    return;
            }

            for (int i = 0; i < numStages; ++i)
            {
                const int start = 2 * stagePartitions[(size_t) i];
                const int end = i + 1 < numStages ? 2 * stagePartitions[(size_t) i + 1] : irSize;
                stages.push_back (
                    std::make_unique<ConvolutionStage> (channel (k) + start, end - start, stagePartitions[(size_t) i]));

                if (! built (stages.back()))
                    return;
            }
        }
    }

    complete = true;
}

MultichannelConvolutionEngine::~MultichannelConvolutionEngine() = default;

void MultichannelConvolutionEngine::reset() noexcept
{
    for (auto* list : { &head, &tail })
        for (auto& engine : *list)
            engine->reset();

    for (auto& stage : stages)
        stage->reset();

    std::fill (tailBuffer.begin(), tailBuffer.end(), 0.0f);
}

void MultichannelConvolutionEngine::processSamples (const dsp::AudioBlock<const float>& input,
                                                    const dsp::AudioBlock<float>& output) noexcept
{
    const auto numOutputChannels = (int) output.getNumChannels();

    if (! complete)
    {
        // Its lists may be partly built; it is never to be used, and is silent
        // if it is.
        for (int k = 0; k < numOutputChannels; ++k)
            FloatVectorOperations::clear (output.getChannelPointer ((size_t) k), (int) output.getNumSamples());

        return;
    }

    const auto processed = std::min ({ (int) input.getNumChannels(), numOutputChannels, (int) head.size() });
    const auto numSamples = (int) std::min (input.getNumSamples(), output.getNumSamples());

    // tailBuffer holds blockSize samples: longer blocks go through in pieces.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int length = std::min (blockSize, numSamples - start);

        for (int k = 0; k < processed; ++k)
        {
            const float* in = input.getChannelPointer ((size_t) k) + start;
            float* out = output.getChannelPointer ((size_t) k) + start;

            // The tail reads the input first, so input and output may be one block.
            if (! tail.empty())
            {
                tail[(size_t) k]->processSamples (in, tailBuffer.data(), length, true, distributedTail);

                for (int i = 0; i < numStages; ++i)
                    stages[(size_t) (k * numStages + i)]->processSamplesAdding (in, tailBuffer.data(), length);
            }

            head[(size_t) k]->processSamples (in, out, length, false, false);

            if (! tail.empty())
                FloatVectorOperations::add (out, tailBuffer.data(), length);
        }
    }

    for (int k = processed; k < numOutputChannels; ++k)
    {
        float* out = output.getChannelPointer ((size_t) k);

        if (processed > 0)
            FloatVectorOperations::copy (out, output.getChannelPointer (0), numSamples);
        else
            FloatVectorOperations::clear (out, numSamples);
    }
}
} // namespace juce::velk
