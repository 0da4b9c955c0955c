/*
 * Convolves a stereo signal with a loaded impulse response, then delays and filters the result and
 * blends it with the dry input. Each chunk is copied to dryBuffer, convolved in place, and taken
 * sample by sample through pre-delay, high cut, low cut, blend and output gain. Setters only store
 * values or smoother targets, which processChunk() picks up as it runs. prepare() must come before
 * process(), and the cutoffs have to be set after it, since it puts them back to their defaults.
 */
#include "DSP_Convolution.h"

#include <cmath>

namespace
{
    constexpr int headSize = 256;
    constexpr int filterUpdateInterval = 8; // samples between coefficient updates (one tan each)
} // namespace

DSP_Convolution::DSP_Convolution()
    : convolution (std::make_unique<juce::velk::ConvolutionProcessor> (headSize)),
      preDelayLeft (std::make_unique<ModulatedDelay>()),
      preDelayRight (std::make_unique<ModulatedDelay>())
{
    for (auto& channel : filters)
        for (auto& filter : channel)
            filter = std::make_unique<juce::velk::StateVariableFilter>();
}

DSP_Convolution::~DSP_Convolution() = default;

//==============================================================================
void DSP_Convolution::prepare (double newSampleRate, int newMaximumBlockSize)
{
    // An unusable rate is ignored and the one held before stays in force.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    // At least 1, because process() advances by this amount and would never finish with 0.
    maximumBlockSize = juce::jmax (1, newMaximumBlockSize);

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maximumBlockSize)
        dryBuffer.setSize (2, maximumBlockSize);

    dryBuffer.clear();

    for (auto* line : { preDelayLeft.get(), preDelayRight.get() })
    {
        line->prepare (sampleRate);
        // With no modulation depth the line acts as a plain fixed delay.
        line->depth = 0.0f;
    }

    setPreDelay (preDelayMilliseconds); // in samples at the new rate

    for (auto* ramp : { &mix, &outputGain })
    {
        ramp->reset (sampleRate, 0.1);
        // Playback starts at the current settings instead of gliding to them.
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }

    // Cutoffs set earlier are dropped here, whereas pre-delay, mix and output gain keep their
    // values.
    lowCut = 10.0f;
    highCut = 22000.0f;

    for (auto& channel : filters)
    {
        // Slot 0 is the high cut and slot 1 the low cut, an order updateFilterCutoffs() and
        // processChunk() rely on. Each filter is prepared for one channel, hence the channel index
        // 0 on both sides.
        channel[0]->setMode (0);
        channel[1]->setMode (2);

        for (auto& filter : channel)
            filter->prepare (sampleRate, maximumBlockSize, 1);
    }

    // Matches neither cutoff, so both sets of coefficients are worked out again for the new sample
    // rate even if the frequencies are the same.
    filteredLowCut = filteredHighCut = -1.0f;
    updateFilterCutoffs();

    convolution->prepare ({ sampleRate, (juce::uint32) maximumBlockSize, 2 });
    prepared = true;
}

void DSP_Convolution::loadImpulse (const juce::String& path, juce::uint64 requestId)
{
    convolution->loadImpulseResponse (path, requestId);
}

//==============================================================================
void DSP_Convolution::setPreDelay (float milliseconds)
{
    // Only NaN is turned away; an infinite value is clamped to the nearer end of the range.
    if (std::isnan (milliseconds))
        return;

    preDelayMilliseconds = juce::jlimit (0.0f, 250.0f, milliseconds);

    for (auto* line : { preDelayLeft.get(), preDelayRight.get() })
        line->delay = (float) ((double) preDelayMilliseconds * (double) line->sampleRate / 1000.0); // whole samples stay whole
}

void DSP_Convolution::setHighCut (float frequencyHz)
{
    // Takes effect when processChunk() next calls updateFilterCutoffs(), at most 8 samples into
    // the processing that follows.
    if (! std::isnan (frequencyHz))
        highCut = frequencyHz;
}

void DSP_Convolution::setLowCut (float frequencyHz)
{
    if (! std::isnan (frequencyHz))
        lowCut = frequencyHz;
}

void DSP_Convolution::setMix (float amount)
{
    if (! std::isnan (amount))
        mix.setTargetValue (juce::jlimit (0.0f, 2.0f, amount));
}

void DSP_Convolution::setOutputGain (float gain)
{
    if (! std::isnan (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

void DSP_Convolution::updateFilterCutoffs() noexcept
{
    // The cutoffs take effect without a ramp; unchanged values need no new tan().
    if (highCut != filteredHighCut)
    {
        filteredHighCut = highCut;
        filters[0][0]->setCutoff (highCut);
        filters[1][0]->setCutoff (highCut);
    }

    if (lowCut != filteredLowCut)
    {
        filteredLowCut = lowCut;
        filters[0][1]->setCutoff (lowCut);
        filters[1][1]->setCutoff (lowCut);
    }
}

//==============================================================================
void DSP_Convolution::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! prepared || buffer.getNumChannels() < 2)
        return;

    const auto n = juce::jmin (numSamples, buffer.getNumSamples());

    // With a prepared size of 512, 1200 samples run as 512, 512 and 176, so no chunk outgrows
    // dryBuffer.
    for (int start = 0; start < n; start += maximumBlockSize)
        processChunk (buffer, start, juce::jmin (maximumBlockSize, n - start));
}

void DSP_Convolution::processChunk (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    // Has to happen before the convolution, which overwrites the input. The copy starts at index 0
    // whatever start is, matching the pointers below.
    for (int channel = 0; channel < 2; ++channel)
        dryBuffer.copyFrom (channel, 0, buffer, channel, start, n);

    const auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, 2).getSubBlock ((size_t) start,
                                                                                                         (size_t) n);
    convolution->process (block, block, false);

    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getWritePointer (1, start);
    const auto* dryLeft = dryBuffer.getReadPointer (0);
    const auto* dryRight = dryBuffer.getReadPointer (1);

    for (int i = 0; i < n; ++i)
    {
        // The count restarts with each chunk, so a chunk of 20 samples checks the cutoffs at 0, 8
        // and 16.
        if (i % filterUpdateInterval == 0)
            updateFilterCutoffs();

        const auto wetLeft = filters[0][1]->processSample (0, filters[0][0]->processSample (0, preDelayLeft->processSample (left[i])));
        const auto wetRight = filters[1][1]->processSample (0, filters[1][0]->processSample (0, preDelayRight->processSample (right[i])));

        const auto g = mix.getNextValue();
        // Both signals are at full level in the middle of the 0 to 2 range: 0.5 gives half wet and
        // full dry, 1 gives both in full, 1.5 gives full wet and half dry.
        const auto wetWeight = juce::jmin (1.0f, g);
        const auto dryWeight = juce::jmin (1.0f, 2.0f - g);
        const auto t = outputGain.getNextValue();

        // The output gain scales the finished blend, dry signal included.
        left[i] = t * (dryWeight * dryLeft[i] + wetWeight * wetLeft);
        right[i] = t * (dryWeight * dryRight[i] + wetWeight * wetRight);
    }
}

void DSP_Convolution::snapToTargets() noexcept
{
    // Ends both glides at once; the delay lines and filters keep their contents.
    mix.setCurrentAndTargetValue (mix.getTargetValue());
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());
}
