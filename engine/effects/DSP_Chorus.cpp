/*
 * Turns a stereo signal into a chorus by running it through four delay voices and blending their
 * outputs with the dry input. Setters either write to the voices or give a smoother a new target,
 * and process() works through the result one sample at a time. prepare() has to come first,
 * because it sets the sample rate that delays and LFO steps are counted in; until then process()
 * leaves the buffer as it is.
 */
#include "DSP_Chorus.h"

#include <cmath>

namespace
{
    constexpr float baseDelaysMs[] = { 20.0f, 35.0f, 30.0f, 25.0f };
    constexpr double maximumDepthInSamples = 100.0;
    constexpr double maximumRateInHz = 20.0;
} // namespace

DSP_Chorus::DSP_Chorus()
{
    for (auto& voice : voices)
        voice = std::make_unique<ModulatedDelay>();
}

void DSP_Chorus::prepare (double sampleRate)
{
    // Only these two get a ramp length. stereo has none, so its new targets apply at once.
    outputGain.reset (sampleRate, 0.05);
    mix.reset (sampleRate, 0.05);

    constexpr auto halfPi = juce::MathConstants<double>::halfPi;

    for (size_t v = 0; v < voices.size(); ++v)
    {
        auto& voice = *voices[v];
        voice.prepare (sampleRate);
        // Formed in double and rounded once, so a whole number of samples
        // (960 for 20 ms at 48 kHz) stays whole: the voices read fractions exactly.
        voice.delay = (float) ((double) voice.sampleRate * (double) baseDelaysMs[v] / 1000.0);
        // Phases of 0, 90, 180 and 270 degrees, written after voice.prepare() so that they replace
        // the phase drawn there.
        voice.phase = halfPi * (double) v;
    }

    prepared = true;
}

void DSP_Chorus::setDepth (float depthInSamples)
{
    // A NaN would pass straight through jlimit, whose comparisons are all false for it.
    if (! std::isfinite (depthInSamples))
        return;

    for (auto& voice : voices)
        voice->depth = juce::jlimit (0.0f, (float) maximumDepthInSamples, depthInSamples);
}

void DSP_Chorus::setSpeed (float rateInHz)
{
    if (! std::isfinite (rateInHz))
        return;

    const auto rate = juce::jlimit (0.0, maximumRateInHz, (double) rateInHz);

    for (auto& voice : voices)
    {
        voice->rate = rate;
        // Radians per sample, formed with the rate the voice holds now, so prepare() must come
        // first. 1 Hz at 48 kHz gives about 0.00013.
        voice->phaseIncrement = rate * juce::MathConstants<double>::twoPi / voice->sampleRate;
    }
}

void DSP_Chorus::setWaveform (bool triangle)
{
    for (auto& voice : voices)
        voice->triangle = triangle ? 1 : 0;
}

void DSP_Chorus::setStereo (float width)
{
    if (std::isfinite (width))
        stereo.setTargetValue (juce::jlimit (0.0f, 1.0f, width));
}

void DSP_Chorus::setMix (float proportion)
{
    if (std::isfinite (proportion))
        mix.setTargetValue (juce::jlimit (0.0f, 1.0f, proportion));
}

void DSP_Chorus::setOutputGain (float gain)
{
    if (std::isfinite (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

void DSP_Chorus::setRandomSeed (juce::int64 seed)
{
    for (size_t v = 0; v < voices.size(); ++v)
        voices[v]->setRandomSeed (seed + (juce::int64) v);
}

void DSP_Chorus::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // Both inputs are read before either output is written: the buffer is processed in place,
        // and the blends and the dry signal need the originals.
        const auto l = left[i];
        const auto r = right[i];

        const auto y1 = voices[0]->processSample (l);
        const auto y2 = voices[1]->processSample (0.33f * r + 0.66f * l);
        const auto y3 = voices[2]->processSample (0.66f * r + 0.33f * l);
        const auto y4 = voices[3]->processSample (r);

        const auto width = stereo.getNextValue();
        // With width 0.5 and only y1 = 1, mean is 0.125, wetLeft 0.375 and wetRight 0.125.
        const auto mean = (y2 + y1 + y3 + y4) * 0.25f * (1.0f - width);
        const auto wetLeft = ((width * y2 + mean) + (width * y1 + mean)) * 0.5f;
        const auto wetRight = ((width * y4 + mean) + (width * y3 + mean)) * 0.5f;

        const auto wet = mix.getNextValue();
        const auto gain = outputGain.getNextValue();

        left[i] = gain * ((1.0f - wet) * l + wet * wetLeft);
        right[i] = gain * ((1.0f - wet) * r + wet * wetRight);
    }
}

void DSP_Chorus::snapToTargets() noexcept
{
    // Setting current and target together also ends a glide in progress.
    for (auto* value : { &outputGain, &mix, &stereo })
        value->setCurrentAndTargetValue (value->getTargetValue());
}
