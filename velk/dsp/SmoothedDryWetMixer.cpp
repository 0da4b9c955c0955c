/*
 * Turns one mix value and a rule number into a dry and a wet gain, and applies them to a stored
 * copy of the input and to the processed block before summing the two. Every change of mix or rule
 * runs through update(), which hands the new gains to the linear and the curved ramps alike. The
 * stored copy lives in dryBuffer, which pushDrySamples() fills and mixWetSamples() then scales in
 * place.
 */
#include "SmoothedDryWetMixer.h"

#include <cmath>

namespace juce::velk
{
// Until prepare() sizes dryBuffer it has no channels, so pushDrySamples() copies nothing.
SmoothedDryWetMixer::SmoothedDryWetMixer()
{
    dryCurved.setCurveLevels (1.0e-4f, 1.0e-2f);
    wetCurved.setCurveLevels (1.0e-4f, 1.0e-2f);
    dryDelay.setDelay (0.0f);
    update();
    reset();
}

void SmoothedDryWetMixer::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    // A zero, negative or non-finite rate leaves the previous one in force.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    preparedChannels = jmax (1, numChannels);
    const auto blockSize = jmax (1, maximumBlockSize);

    dryDelay.prepare ({ sampleRate, (uint32) blockSize, (uint32) preparedChannels });
    // The last flag lets a smaller size reuse the memory already held; old contents may remain,
    // hence the clear().
    dryBuffer.setSize (preparedChannels, blockSize, false, false, true);
    dryBuffer.clear();

    // Targets come first, because reset() snaps the ramps to whatever targets they hold.
    update();
    reset();
}

void SmoothedDryWetMixer::setMix (float newMix) noexcept
{
    // jlimit would let a NaN through, since its comparisons with NaN are all false.
    if (std::isnan (newMix))
        return;

    mix = jlimit (0.0f, 1.0f, newMix);
    update();
}

void SmoothedDryWetMixer::setRule (int newRule) noexcept
{
    rule = newRule;
    update();
}

void SmoothedDryWetMixer::setCurvedRamps (bool shouldUseCurvedRamps) noexcept
{
    curvedRamps = shouldUseCurvedRamps;
}

void SmoothedDryWetMixer::update() noexcept
{
    constexpr auto halfPi = MathConstants<float>::halfPi;
    const auto m = mix;
    float dry, wet;

    switch (rule)
    {
        case 0:  dry = 1.0f - m;                                  wet = m;                                   break;
        // With m = 0.25, dry is 1 and wet 0.5; at m = 0.5 both are 1.
        case 1:  dry = 2.0f * jmin (0.5f, 1.0f - m);              wet = 2.0f * jmin (0.5f, m);               break;
        // The squares of the two gains sum to 1; at m = 0.5 each is about 0.707.
        case 2:  dry = std::sin (halfPi * (1.0f - m));            wet = std::sin (halfPi * m);               break;
        case 3:  dry = std::pow (std::sin (halfPi * (1.0f - m)), 1.5f); wet = std::pow (std::sin (halfPi * m), 1.5f); break;
        case 4:  dry = std::pow (std::sin (halfPi * (1.0f - m)), 2.0f); wet = std::pow (std::sin (halfPi * m), 2.0f); break;
        case 5:  dry = std::sqrt (1.0f - m);                      wet = std::sqrt (m);                       break;
        case 6:  dry = std::pow (std::sqrt (1.0f - m), 1.5f);     wet = std::pow (std::sqrt (m), 1.5f);      break;
        default: dry = jmin (0.5f, 1.0f - m);                     wet = jmin (0.5f, m);                      break;
    }

    dryLinear.setTarget (dry);
    dryCurved.setTarget (dry);
    wetLinear.setTarget (wet);
    wetCurved.setTarget (wet);
}

void SmoothedDryWetMixer::reset() noexcept
{
    dryLinear.reset (sampleRate, rampSeconds);
    wetLinear.reset (sampleRate, rampSeconds);
    dryCurved.reset (sampleRate, rampSeconds);
    wetCurved.reset (sampleRate, rampSeconds);
    dryDelay.reset();
}

void SmoothedDryWetMixer::snapToTargets() noexcept
{
    dryLinear.snapToTarget();
    wetLinear.snapToTarget();
    dryCurved.snapToTarget();
    wetCurved.snapToTarget();
}

void SmoothedDryWetMixer::pushDrySamples (const dsp::AudioBlock<const float>& input) noexcept
{
    const auto numChannels = jmin ((int) input.getNumChannels(), dryBuffer.getNumChannels());
    const auto numSamples = jmin ((int) input.getNumSamples(), dryBuffer.getNumSamples());

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* source = input.getChannelPointer ((size_t) c);
        auto* destination = dryBuffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            // Pushing first lets the zero delay return the sample just written.
            dryDelay.pushSample (c, source[i]);
            destination[i] = dryDelay.popSample (c);
        }
    }
}

void SmoothedDryWetMixer::mixWetSamples (const dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = jmin (block.getNumChannels(), (size_t) dryBuffer.getNumChannels());
    const auto numSamples = jmin (block.getNumSamples(), (size_t) dryBuffer.getNumSamples());
    // This block refers to dryBuffer's own memory, so the gain below alters the stored copy; a
    // second mix needs a fresh push.
    const auto dry = dsp::AudioBlock<float> (dryBuffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);

    // Only the chosen pair of ramps advances here.
    if (curvedRamps)
    {
        dryCurved.applyGain (dry);
        wetCurved.applyGain (block);
    }
    else
    {
        dryLinear.applyGain (dry);
        wetLinear.applyGain (block);
    }

    block.getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples).add (dry);
}
} // namespace juce::velk
