/*
 * Swings the gain of each channel with its own LFO voice, then blends the result with the dry
 * input. Speed and X10 are stored separately and combined in updateRate(), which runs after a
 * change of either and in prepare(). Depth, mix and output gain go through ramps that process()
 * steps once per sample.
 */
#include "DSP_Tremolo.h"

#include "engine/effects/LfoSettings.h"

DSP_Tremolo::DSP_Tremolo()
{
    LfoSettings::initialise (lfo);
}

void DSP_Tremolo::prepare (double sampleRate)
{
    lfo.prepare (sampleRate, 2);
    updateRate();

    for (auto* ramp : { &outputGain, &depth, &mix })
        ramp->reset (sampleRate, 0.05);

    prepared = true;
}

void DSP_Tremolo::setDepth (float newDepth)
{
    if (std::isfinite (newDepth))
        depth.setTargetValue (juce::jlimit (0.0f, 1.0f, newDepth));
}

void DSP_Tremolo::setSpeed (float rateInHz)
{
    if (! std::isfinite (rateInHz))
        return;

    speed = juce::jlimit (0.0, LfoSettings::maximumSpeed, (double) rateInHz);
    updateRate();
}

void DSP_Tremolo::setPhase (float offsetInDegrees)
{
    // The offset counts from voice 0's phase at the time of the call: with voice 0 at 180 degrees,
    // 270 gives 450, wrapped to 90. With fewer than two LFO voices the call has no effect.
    LfoSettings::setPhaseOffset (lfo, offsetInDegrees);
}

void DSP_Tremolo::setWaveform (bool triangle)
{
    lfo.setWaveform (triangle ? 1 : 0);
}

void DSP_Tremolo::setX10 (bool on)
{
    timesTen = on;
    updateRate();
}

void DSP_Tremolo::updateRate()
{
    // The 20 Hz limit applies before the factor, so X10 can reach 200 Hz.
    lfo.setRate ((float) (speed.load() * (timesTen ? 10.0 : 1.0)));
}

void DSP_Tremolo::setMix (float proportion)
{
    if (std::isfinite (proportion))
        mix.setTargetValue (juce::jlimit (0.0f, 1.0f, proportion));
}

void DSP_Tremolo::setOutputGain (float gain)
{
    if (std::isfinite (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

void DSP_Tremolo::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a0 = lfo.getNextValue (0) * 0.5f + 0.5f;
        const auto a1 = lfo.getNextValue (1) * 0.5f + 0.5f;

        const auto d = depth.getNextValue();
        const auto wet = mix.getNextValue();
        const auto l = left[i];
        const auto r = right[i];

        // At depth 0.6 the bracket runs from 0.4 (a1 = 0) to 1 (a1 = 1). With wet 0.5 the lowest
        // total is 0.5 + 0.4 x 0.5 = 0.7.
        const auto newRight = (1.0f - wet) * r + r * (d * a1 + 1.0f - d) * wet;
        const auto gain = outputGain.getNextValue();

        left[i] = gain * ((1.0f - wet) * l + l * (d * a0 + 1.0f - d) * wet);
        right[i] = gain * newRight;
    }
}

void DSP_Tremolo::snapToTargets() noexcept
{
    for (auto* ramp : { &outputGain, &depth, &mix })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());

    lfo.snapAmplitudes();
}
