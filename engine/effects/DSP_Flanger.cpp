/*
 * Mixes a stereo signal with a copy of itself, read from a ring buffer at a delay that an LFO
 * keeps moving. The setters store ramp targets or pass settings to the LFO, and process() moves
 * the ramps on once per sample, so both channels glide together. Each channel has its own ring and
 * LFO voice, but they share writeIndex. prepare() has to come first, because process() returns at
 * once until the rings have a size.
 */
#include "DSP_Flanger.h"

#include "engine/effects/LfoSettings.h"
#include "engine/effects/RingTap.h"

#include <cmath>

DSP_Flanger::DSP_Flanger()
{
    LfoSettings::initialise (lfo);
}

void DSP_Flanger::prepare (double newSampleRate)
{
    lfo.prepare (newSampleRate, 2);

    // reset() also jumps a ramp to its target, so settings made before prepare() apply without a
    // glide.
    for (auto* ramp : { &feedback, &outputGain, &depth, &mix })
        ramp->reset (newSampleRate, 0.05);

    const auto length = (size_t) juce::jmax (1, juce::roundToInt (newSampleRate));

    for (auto& channel : delayBuffer)
        channel.assign (length, 0.0f);

    writeIndex = 0;
    prepared = true;
    sampleRate = (float) newSampleRate;
}

void DSP_Flanger::setDepth (float newDepth)
{
    if (std::isfinite (newDepth))
        depth.setTargetValue (juce::jlimit (0.0f, 1.0f, newDepth));
}

void DSP_Flanger::setSpeed (float rateInHz)
{
    if (std::isfinite (rateInHz))
        lfo.setRate ((float) juce::jlimit (0.0, LfoSettings::maximumSpeed, (double) rateInHz));
}

void DSP_Flanger::setPhase (float offsetInDegrees)
{
    LfoSettings::setPhaseOffset (lfo, offsetInDegrees);
}

void DSP_Flanger::setWaveform (bool triangle)
{
    lfo.setWaveform (triangle ? 1 : 0);
}

void DSP_Flanger::setFeedback (float amount)
{
    // jlimit lets NaN through, and a NaN written into the ring could keep circulating.
    if (std::isfinite (amount))
        feedback.setTargetValue (juce::jlimit (0.0f, maximumFeedback, amount));
}

void DSP_Flanger::setMix (float proportion)
{
    if (std::isfinite (proportion))
        mix.setTargetValue (juce::jlimit (0.0f, 1.0f, proportion));
}

void DSP_Flanger::setOutputGain (float gain)
{
    if (std::isfinite (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

void DSP_Flanger::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    float* io[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    const auto length = (int) delayBuffer[0].size();

    for (int i = 0; i < numSamples; ++i)
    {
        const float sweep[2] = { lfo.getNextValue (0) * 0.5f + 0.5f, lfo.getNextValue (1) * 0.5f + 0.5f };
        // At depth 0.5, a sweep value of 0.5 and 48 kHz, the swept part of the delay is 5 x 0.5 x
        // 48 = 120 samples.
        const auto maximumMs = depth.getNextValue() * 10.0f;
        float delayed[2];

        for (int c = 0; c < 2; ++c)
        {
            const auto& ring = delayBuffer[(size_t) c];
            // One sample further back than the sweep: the delay is the swept value plus one.
            delayed[c] = RingTap::behind (writeIndex, length, maximumMs * sweep[c] * sampleRate * 0.001f).read (ring);
        }

        const auto fb = feedback.getNextValue();
        const auto wet = mix.getNextValue();
        const auto gain = outputGain.getNextValue();

        for (int c = 0; c < 2; ++c)
        {
            const auto dry = io[c][i];
            // The loop is closed before mix and gain, so neither changes the feedback.
            delayBuffer[(size_t) c][(size_t) writeIndex] = dry - fb * delayed[c];
            io[c][i] = gain * ((1.0f - wet) * dry + wet * delayed[c]);
        }

        // Advances once per sample, after both channels have written their slot.
        if (++writeIndex == length)
            writeIndex = 0;
    }
}

void DSP_Flanger::snapToTargets() noexcept
{
    for (auto* ramp : { &feedback, &outputGain, &depth, &mix })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());

    lfo.snapAmplitudes();
}
