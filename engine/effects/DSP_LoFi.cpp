/*
 * Coarsens a stereo signal by rounding each sample to a grid and repeating the rounded value for
 * several samples. process() rounds the input, lets a counter shared by both channels decide when
 * the held pair is replaced, then blends that pair with the untouched input. The output gain
 * starts at 0, so nothing is heard until setOutputGain() is called.
 */
#include "DSP_LoFi.h"

#include <cmath>

void DSP_LoFi::prepare (double sampleRate)
{
    heldLeft = heldRight = 0.0f;
    holdCounter = 0;

    bits.reset (sampleRate, 0.05);
    rate.reset (sampleRate, 0.05);
    outputGain.reset (sampleRate, 0.05);
    mix.reset (sampleRate, 0.05);
}

void DSP_LoFi::setBits (int newBits)
{
    bits.setTargetValue (juce::jlimit (minBits, maxBits, newBits));
}

void DSP_LoFi::setRate (int newRate)
{
    rate.setTargetValue (juce::jlimit (minRate, maxRate, newRate));
}

void DSP_LoFi::setMix (float newMix)
{
    if (std::isfinite (newMix))
        mix.setTargetValue (juce::jlimit (0.0f, 1.0f, newMix));
}

void DSP_LoFi::setOutputGain (float newGain)
{
    if (std::isfinite (newGain))
        outputGain.setTargetValue (juce::jmax (0.0f, newGain));
}

void DSP_LoFi::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto inLeft = left[i];
        const auto inRight = right[i];

        // 2^(b - 1) steps per unit: 2 bits give the levels -1, -0.5, 0, 0.5, 1.
        const auto steps = std::exp2 ((float) (bits.getNextValue() - 1));
        // An input of 0.3 becomes round (0.6) / 2 = 0.5 at 2 bits, and round (1.2) / 4 = 0.25 at 3
        // bits.
        const auto quantisedLeft = std::round (steps * inLeft) / steps;
        const auto quantisedRight = std::round (steps * inRight) / steps;

        const auto hold = rate.getNextValue();

        // With a hold of 3 the counter runs 0, 1, 2 and the third sample is taken, so the first
        // two after prepare() play the cleared value. The test is >= because the hold can shrink
        // while counting: a counter at 30 with a new hold of 4 captures at once.
        if (holdCounter >= hold - 1)
        {
            holdCounter = 0;
            heldLeft = quantisedLeft;
            heldRight = quantisedRight;
        }
        else
        {
            ++holdCounter;
        }

        const auto wet = mix.getNextValue();
        const auto gain = outputGain.getNextValue();

        left[i] = gain * ((1.0f - wet) * inLeft + wet * heldLeft);
        right[i] = gain * ((1.0f - wet) * inRight + wet * heldRight);
    }
}

void DSP_LoFi::snapToTargets() noexcept
{
    bits.setCurrentAndTargetValue (bits.getTargetValue());
    rate.setCurrentAndTargetValue (rate.getTargetValue());
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());
    mix.setCurrentAndTargetValue (mix.getTargetValue());
}
