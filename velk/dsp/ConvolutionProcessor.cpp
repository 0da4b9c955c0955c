/*
 * Mixes a convolved signal with its dry input so that bypass can be switched without a click.
 * Preparation sizes the ramps and the dry buffer, then passes the cleaned-up format to the state,
 * which does the convolving. Processing cuts each block into pieces no longer than the prepared
 * maximum. Each piece either runs a fade in progress or takes the settled path, which is the only
 * place a bypass change is noticed.
 */
#include "velk/dsp/ConvolutionProcessor.h"

#include <algorithm>

namespace juce::velk
{
ConvolutionProcessor::ConvolutionProcessor (int headSize)
    : state (std::make_unique<ConvolutionState> (std::make_unique<ConvolutionMessageQueue>(), headSize, true))
{
}

ConvolutionProcessor::~ConvolutionProcessor() = default;

//==============================================================================
void ConvolutionProcessor::prepare (const dsp::ProcessSpec& spec)
{
    const auto channels = (size_t) std::max (1u, spec.numChannels);

    if (std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0)
        sampleRate = spec.sampleRate;

    // At least 1, because the loop in process() advances by this amount and would never end with
    // 0.
    maximumBlockSize = (int) std::max (1u, spec.maximumBlockSize);

    volumeDry.resize (channels);
    volumeWet.resize (channels);

    for (auto* ramps : { &volumeDry, &volumeWet })
    {
        for (auto& ramp : *ramps)
        {
            // At 48000 Hz the fade takes 2400 steps. A fade under way when the format is prepared
            // jumps to its target.
            ramp.reset (sampleRate, 0.05);
            ramp.setCurrentAndTargetValue (ramp.getTargetValue());
        }
    }

    dryBlock = dsp::AudioBlock<float> (dryStorage, channels, (size_t) maximumBlockSize);
    dryBlock.clear();

    state->prepare ({ sampleRate, (uint32) maximumBlockSize, (uint32) channels });
    isActive = true;
}

void ConvolutionProcessor::loadImpulseResponse (const String& path, uint64 requestId)
{
    state->loadImpulseResponse (path, true, 0, true, false, requestId);
}

//==============================================================================
void ConvolutionProcessor::process (const dsp::AudioBlock<const float>& input, const dsp::AudioBlock<float>& output,
                                    bool bypassed) noexcept
{
    if (! isActive)
        return;

    // The ramp count stands for the prepared channel count, which also bounds the dry buffer.
    const auto channels = std::min ({ input.getNumChannels(), output.getNumChannels(), volumeDry.size() });
    const auto total = std::min (input.getNumSamples(), output.getNumSamples());

    if (channels == 0)
        return;

    const auto in = input.getSubsetChannelBlock (0, channels);
    const auto out = output.getSubsetChannelBlock (0, channels);

    // With a maximum of 512, 1200 samples run as 512, 512 and 176.
    for (size_t start = 0; start < total; start += (size_t) maximumBlockSize)
    {
        const auto length = std::min ((size_t) maximumBlockSize, total - start);
        processChunk (in.getSubBlock (start, length), out.getSubBlock (start, length), bypassed);
    }
}

void ConvolutionProcessor::processWet (const dsp::AudioBlock<const float>& input,
                                       const dsp::AudioBlock<float>& output) noexcept
{
    state->processSamples (input, output);
}

void ConvolutionProcessor::processChunk (const dsp::AudioBlock<const float>& input,
                                         const dsp::AudioBlock<float>& output, bool bypassed) noexcept
{
    const auto channels = input.getNumChannels();
    const auto n = input.getNumSamples();

    // The flag is not looked at during a fade, so a change made meanwhile waits until the fade has
    // ended.
    if (volumeDry.front().isSmoothing())
    {
        // The copy must come before the convolution, which overwrites the input when both blocks
        // are the same.
        const auto dry = dryBlock.getSubsetChannelBlock (0, channels).getSubBlock (0, n);
        dry.copyFrom (input);

        for (size_t channel = 0; channel < channels; ++channel)
            volumeDry[channel].applyGain (dry.getChannelPointer (channel), (int) n);

        processWet (input, output);

        for (size_t channel = 0; channel < channels; ++channel)
            volumeWet[channel].applyGain (output.getChannelPointer (channel), (int) n);

        // The two gains add up to 1 throughout, for example 0.5 and 0.5 after 1200 of 2400 steps.
        output.add (dry);
        return;
    }

    if (! currentIsBypassed)
        processWet (input, output);

    // Arms the ramps only: this piece keeps its old state, and the fade starts with the next one.
    if (bypassed != currentIsBypassed)
    {
        currentIsBypassed = bypassed;

        for (size_t channel = 0; channel < volumeDry.size(); ++channel)
        {
            // Pinning the start value first makes the ramp run its full length from exactly 0 or
            // 1.
            volumeDry[channel].setCurrentAndTargetValue (bypassed ? 0.0f : 1.0f);
            volumeDry[channel].setTargetValue (bypassed ? 1.0f : 0.0f);
            volumeWet[channel].setCurrentAndTargetValue (bypassed ? 1.0f : 0.0f);
            volumeWet[channel].setTargetValue (bypassed ? 0.0f : 1.0f);
        }
    }
}
} // namespace juce::velk
