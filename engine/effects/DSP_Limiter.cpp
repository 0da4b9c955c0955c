/*
 * Holds a signal under a ceiling by passing it through two compressors in series and then clipping
 * what they let through. process() works in place in a fixed order: input gain, removal of
 * non-finite samples, both stages, clip, output gain. setCeiling() ties the clip level and both
 * thresholds together. Input gain and ceiling start at 0, so the output is silent until both have
 * been set.
 */
#include "DSP_Limiter.h"

#include <cmath>

DSP_Limiter::DSP_Limiter()
    : firstStage (std::make_unique<DSP_Compressor>()),
      secondStage (std::make_unique<DSP_Compressor>())
{
    // Input gain and ceiling jump; only the output gain glides.
    inputGain.reset (0);
    ceiling.reset (0);
}

void DSP_Limiter::prepare (double sampleRate, int maximumBlockSize)
{
    outputGain.reset (sampleRate, 0.05);

    firstStage->prepare (sampleRate, maximumBlockSize);
    firstStage->setRatio (4.0f);
    firstStage->setAttack (0.1f);
    firstStage->setRelease (0.05f);

    secondStage->prepare (sampleRate, maximumBlockSize);
    secondStage->setRatio (100.0f);
    secondStage->setAttack (1.0000001e-5f);
    secondStage->setRelease (0.05f);

    prepared = true;
}

void DSP_Limiter::setInputGain (float gain) noexcept
{
    inputGain.setTargetValue (gain);
}

void DSP_Limiter::setOutputGain (float gain) noexcept
{
    outputGain.setTargetValue (gain);
}

void DSP_Limiter::setCeiling (float ceilingDb) noexcept
{
    // The clip works on linear samples: -3 dB gives 10^(-3/20), about 0.708, while both thresholds
    // go to -4 dB.
    ceiling.setTargetValue (ceilingDb > -100.0f ? std::pow (10.0f, ceilingDb / 20.0f) : 0.0f);

    firstStage->setThreshold (ceilingDb - 1.0f);
    secondStage->setThreshold (ceilingDb - 1.0f);
}

void DSP_Limiter::setLookahead (bool shouldLookahead) noexcept
{
    firstStage->setLookahead (false);
    secondStage->setLookahead (shouldLookahead);
}

int DSP_Limiter::getLatencyInSamples() const noexcept
{
    // setLookahead() keeps the first stage's look-ahead off, so the second stage's delay is the
    // one to report.
    return secondStage->getLatencyInSamples();
}

void DSP_Limiter::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared)
        return;

    const auto n = juce::jmin (numSamples, buffer.getNumSamples());
    const auto numChannels = buffer.getNumChannels();

    if (n <= 0 || numChannels <= 0)
        return;

    inputGain.applyGain (buffer, n);

    // Samples that are not numbers (or overflowed the input gain) become
    // silence here, before they can reach the stages' followers.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    // The block refers to the buffer's own samples, so both stages change them in place.
    const auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) n);
    firstStage->process (block, n);
    secondStage->process (block, n);

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < n; ++i)
    {
        const auto limit = ceiling.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = channels[c][i];
            // jlimit passes NaN through, hence the separate test; an infinite sample is simply
            // clamped to the limit.
            channels[c][i] = std::isnan (x) ? 0.0f : juce::jlimit (-limit, limit, x);
        }
    }

    // Applied after the clip, so a gain of 2 with a ceiling of 1 allows peaks up to 2.
    outputGain.applyGain (buffer, n);
}

void DSP_Limiter::snapToTargets() noexcept
{
    for (auto* value : { &inputGain, &ceiling, &outputGain })
        value->setCurrentAndTargetValue (value->getTargetValue());

    firstStage->snapToTargets();
    secondStage->snapToTargets();
}
