/*
 * Delays each channel by an amount that its LFO voice sweeps, which bends the pitch, and mixes the
 * delayed signal with the dry one. prepare() sizes and clears one ring per channel; process()
 * reads each ring before writing to it. Depth, mix and output gain are ramped, while speed and X10
 * meet in updateRate().
 */
#include "DSP_Vibrato.h"

#include "engine/effects/LfoSettings.h"
#include "engine/effects/RingTap.h"

#include <cmath>

DSP_Vibrato::DSP_Vibrato()
{
    LfoSettings::initialise (lfo);
}

void DSP_Vibrato::prepare (double newSampleRate)
{
    lfo.prepare (newSampleRate, 2);
    updateRate();

    for (auto* ramp : { &outputGain, &depth, &mix })
        ramp->reset (newSampleRate, 0.05);

    // One second per ring, and at least one sample so that the wrap in process() works. The sweep
    // needs far less: at 48 kHz its 10 ms peak plus one sample is 481 of 48000.
    const auto length = (size_t) juce::jmax (1, juce::roundToInt (newSampleRate));

    for (auto& channel : delayBuffer)
        channel.assign (length, 0.0f);

    writeIndex = 0;
    prepared = true;
    sampleRate = (float) newSampleRate;
}

void DSP_Vibrato::setDepth (float newDepth)
{
    if (std::isfinite (newDepth))
        depth.setTargetValue (juce::jlimit (0.0f, 1.0f, newDepth));
}

void DSP_Vibrato::setSpeed (float rateInHz)
{
    if (! std::isfinite (rateInHz))
        return;

    speed = juce::jlimit (0.0, LfoSettings::maximumSpeed, (double) rateInHz);
    updateRate();
}

void DSP_Vibrato::setPhase (float offsetInDegrees)
{
    // A negative offset is not wrapped upwards: with voice 0 at phase 0, -90 degrees is clamped to
    // 0.
    LfoSettings::setPhaseOffset (lfo, offsetInDegrees);
}

void DSP_Vibrato::setWaveform (bool triangle)
{
    lfo.setWaveform (triangle ? 1 : 0);
}

void DSP_Vibrato::setX10 (bool on)
{
    timesTen = on;
    updateRate();
}

void DSP_Vibrato::updateRate()
{
    lfo.setRate ((float) (speed.load() * (timesTen ? 10.0 : 1.0)));
}

void DSP_Vibrato::setMix (float proportion)
{
    if (std::isfinite (proportion))
        mix.setTargetValue (juce::jlimit (0.0f, 1.0f, proportion));
}

void DSP_Vibrato::setOutputGain (float gain)
{
    if (std::isfinite (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

void DSP_Vibrato::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    float* io[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    const auto length = (int) delayBuffer[0].size();

    for (int i = 0; i < numSamples; ++i)
    {
        const float sweep[2] = { lfo.getNextValue (0) * 0.5f + 0.5f, lfo.getNextValue (1) * 0.5f + 0.5f };
        // Full depth is a 10 ms sweep. At depth 0.5, sweep 0.5 and 48 kHz the tap is set to 2.5 ms
        // = 120 samples, so the output lags by 121.
        const auto maximumMs = depth.getNextValue() * 10.0f;
        const auto wet = mix.getNextValue();
        const auto gain = outputGain.getNextValue();

        for (int c = 0; c < 2; ++c)
        {
            auto& ring = delayBuffer[(size_t) c];
            // One sample further back than the sweep: the delay is the swept value plus one.
            const auto delayed = RingTap::behind (writeIndex, length, maximumMs * sweep[c] * sampleRate * 0.001f).read (ring);

            // Taken before the output overwrites it in place. The ring stores this input, not the
            // mix, so there is no feedback.
            const auto dry = io[c][i];
            ring[(size_t) writeIndex] = dry;
            io[c][i] = gain * ((1.0f - wet) * dry + wet * delayed);
        }

        // Moves on only after both channels, as they share the index; inside the channel loop,
        // left and right would land in different slots.
        if (++writeIndex == length)
            writeIndex = 0;
    }
}

void DSP_Vibrato::snapToTargets() noexcept
{
    for (auto* ramp : { &outputGain, &depth, &mix })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());

    lfo.snapAmplitudes();
}
