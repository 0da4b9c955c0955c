#pragma once

#include <juce_dsp/juce_dsp.h>

namespace juce::velk::detail
{
/** The block gain shared by the module's ramps: at rest the block is scaled by the
    target (or its reciprocal) at once; while ramping, each sample frame takes one
    value of the ramp for all its channels. A one-channel block is divided by the
    value when the ramp is reciprocal, a wider one multiplied by its reciprocal. */
template <typename Ramp>
void applyRampGain (Ramp& ramp, const dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (ramp.countdown < 1)
    {
        block.multiplyBy (ramp.reciprocal ? 1.0f / ramp.target : ramp.target);
        return;
    }

    if (numChannels == 1)
    {
        auto* samples = block.getChannelPointer (0);

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto v = ramp.getNextValue();
            samples[i] = ramp.reciprocal ? samples[i] / v : samples[i] * v;
        }

        return;
    }

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto v = ramp.getNextValue();
        const auto factor = ramp.reciprocal ? 1.0f / v : v;

        for (size_t c = 0; c < numChannels; ++c)
            block.getChannelPointer (c)[i] *= factor;
    }
}
} // namespace juce::velk::detail
