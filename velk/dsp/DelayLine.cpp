/*
 * Delays each channel through a circular buffer whose write and read indices both walk downwards,
 * so older samples lie at higher slots, wrapping at the end. Indices and filter state belong to a
 * channel, while the delay and its whole and fractional parts are shared by all channels. One push
 * followed by one advancing pop per sample keeps a channel's two indices in step.
 */
#include "DelayLine.h"

#include <cmath>

namespace juce::velk
{
template <typename SampleType, typename InterpolationType>
DelayLine<SampleType, InterpolationType>::DelayLine (int ringLength)
    : ringSize (jmax (1, ringLength))
{
}

template <typename SampleType, typename InterpolationType>
DelayLine<SampleType, InterpolationType>::~DelayLine() = default;

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::prepare (double newSampleRate, int, int numChannels)
{
    const auto channels = jmax (0, numChannels);
    // Old contents are not preserved and new storage is not cleared here, so reset() has to
    // follow.
    ring.setSize (channels, ringSize, false, false, true);
    writeIndex.resize ((size_t) channels);
    readIndex.resize ((size_t) channels);
    allpassState.resize ((size_t) channels);

    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    reset();
}

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::reset()
{
    std::fill (writeIndex.begin(), writeIndex.end(), 0);
    std::fill (readIndex.begin(), readIndex.end(), 0);
    std::fill (allpassState.begin(), allpassState.end(), SampleType (0));
    ring.clear();
}

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::setDelay (float newDelayInSamples) noexcept
{
    if (std::isnan (newDelayInSamples))
        return;

    const auto upper = (float) (ringSize - 1);
    delaySamples = newDelayInSamples < 0.0f ? 0.0f : jmin (newDelayInSamples, upper);
    // A delay of 3.25 splits into 3 and 0.25. popSample() may later move one sample between the
    // parts, but their sum stays the delay.
    wholeDelay = (int) std::floor (delaySamples);
    fraction = delaySamples - (float) wholeDelay;
}

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::pushSample (int channel, SampleType sample)
{
    if (! isPositiveAndBelow (channel, (int) writeIndex.size()))
        return;

    auto& position = writeIndex[(size_t) channel];
    ring.getWritePointer (channel)[position] = sample;
    // Adding ringSize - 1 steps down without a negative operand for %: with 8 slots, 0 goes to 7.
    position = (position + ringSize - 1) % ringSize;
}

template <typename SampleType, typename InterpolationType>
SampleType DelayLine<SampleType, InterpolationType>::popSample (int channel, float delayInSamples, bool updateReadPointer)
{
    if (! isPositiveAndBelow (channel, (int) readIndex.size()))
        return SampleType (0);

    if (delayInSamples >= 0.0f)
        setDelay (delayInSamples);

    // Borrow one whole sample for small fractions; a second read finds the fraction
    // already at 1 or more and leaves it.
    if (fraction < 0.618f && wholeDelay >= 1)
    {
        --wholeDelay;
        fraction += 1.0f;
    }

    // After the borrow, 3.25 is 2 + 1.25 and gives -0.25 / 2.25, about -0.11. A delay of 0.25 has
    // nothing to borrow and gives 0.75 / 1.25 = 0.6.
    allpassCoefficient = (1.0f - fraction) / (1.0f + fraction);

    auto& position = readIndex[(size_t) channel];
    auto index1 = position + wholeDelay;
    auto index2 = index1 + 1;

    if (index2 >= ringSize)
    {
        index1 %= ringSize;
        index2 %= ringSize;
    }

    const auto* samples = ring.getReadPointer (channel);
    const auto value1 = samples[index1];
    const auto value2 = samples[index2];
    auto& state = allpassState[(size_t) channel];

    // The fraction is still 0 here only for a delay of 0. Other whole delays arrive with fraction
    // 1 and coefficient 0, which yields exactly value2.
    const auto output = fraction == 0.0f ? value1 : value2 + (SampleType) allpassCoefficient * (value1 - state);
    state = output;

    if (updateReadPointer)
        position = (position + ringSize - 1) % ringSize;

    return output;
}

template <typename SampleType, typename InterpolationType>
void DelayLine<SampleType, InterpolationType>::process (const dsp::AudioBlock<SampleType>& block)
{
    const auto numChannels = jmin (block.getNumChannels(), readIndex.size());
    const auto numSamples = block.getNumSamples();

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // Pushing first lets a delay of 0 find the new sample; the -1 below keeps the current
            // delay.
            pushSample ((int) c, samples[i]);
            samples[i] = popSample ((int) c, -1.0f, true);
        }
    }
}

// The templates are defined in this file, so another sample type needs an instantiation here to
// link.
template class DelayLine<float, DelayLineInterpolationTypes::Thiran>;
} // namespace juce::velk
