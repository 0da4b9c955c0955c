/*
 * Transposes a one- or two-channel signal in place and blends it with a dry copy that the mixer
 * delays by the engine's latency, so the two stay aligned. Settings go to the engine and mixer as
 * they arrive, and process() then pushes the dry input, transposes and mixes piece by piece. A
 * sample counter runs beside the mixer's hidden glide, so that snapToTargets() can tell whether
 * one is still under way.
 */
#include "DSP_PitchShifter.h"

#include <cmath>

namespace
{
    /** Room for the engine's latency up to 384 kHz. */
    constexpr int maximumWetLatency = 44100;
}

DSP_PitchShifter::DSP_PitchShifter (bool staggered)
    : mixer (std::make_unique<juce::dsp::DryWetMixer<float>> (maximumWetLatency)),
      engine (std::make_unique<PitchShiftEngine> (staggered))
{
    mixer->setMixingRule (juce::dsp::DryWetMixingRule::linear);
    mixer->setWetMixProportion (1.0f);
}

DSP_PitchShifter::~DSP_PitchShifter() = default;

void DSP_PitchShifter::prepare (double sampleRate, int maxBlockSize)
{
    // Unusable arguments return before anything changes, so an earlier preparation stays in force.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxBlockSize < 1)
        return;

    maximumBlockSize = maxBlockSize;
    mixer->prepare ({ sampleRate, (juce::uint32) maxBlockSize, 2 });
    engine->prepare (sampleRate);
    mixer->reset();
    // Read only after the engine is prepared, because its latency depends on the sample rate.
    mixer->setWetLatency (getLatencyInSamples());
    // The mixer's own 50 ms ramp in samples, for example 2400 at 48 kHz.
    mixRampLength = (int) std::floor (sampleRate * 0.05);
    mixGlideSamples = 0;
    prepared = true;
}

void DSP_PitchShifter::reset()
{
    if (! prepared)
        return;

    engine->reset();
    mixer->reset();
    mixGlideSamples = 0;
}

void DSP_PitchShifter::setSemitones (int newSemitones)
{
    semitones = newSemitones;
    retune();
}

void DSP_PitchShifter::setCents (int cents)
{
    centsFraction = (float) cents / 100.0f;
    retune();
}

void DSP_PitchShifter::retune()
{
    // 3 semitones and -50 cents give 2.5.
    totalSemitones = (float) semitones + centsFraction;
    engine->setSemitones (totalSemitones);
    mixer->setWetLatency (getLatencyInSamples());
}

void DSP_PitchShifter::setMix (float proportion)
{
    if (std::isnan (proportion))
        return;

    const auto clamped = juce::jlimit (0.0f, 1.0f, proportion);

    // Only a changed mix restarts the count; repeating a value must not make a finished glide look
    // active.
    if (clamped != mixProportion)
    {
        mixProportion = clamped;
        mixGlideSamples = mixRampLength;
    }

    mixer->setWetMixProportion (clamped);
}

void DSP_PitchShifter::setOutputGain (float linearGain)
{
    if (linearGain >= 0.0f && std::isfinite (linearGain))
        outputGain.setTargetValue (linearGain);
}

void DSP_PitchShifter::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! prepared)
        return;

    const auto channels = (size_t) juce::jmin (2, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (channels == 0 || numSamples < 1)
        return;

    mixer->setWetLatency (getLatencyInSamples());
    const auto whole = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, channels);

    // With a maximum of 512, 1200 samples run as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += maximumBlockSize)
    {
        const auto n = juce::jmin (maximumBlockSize, numSamples - start);
        auto block = whole.getSubBlock ((size_t) start, (size_t) n);

        mixer->pushDrySamples (block);

        // Refers to the same memory as block, so the engine overwrites the input; the dry samples
        // must have been pushed by then.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), (int) channels, start, n);
        engine->process (piece, n);

        mixer->mixWetSamples (block);
        block.multiplyBy (outputGain);
        mixGlideSamples = juce::jmax (0, mixGlideSamples - n);
    }
}

void DSP_PitchShifter::snapToTargets() noexcept
{
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());

    // The framework's mixer ends a glide only by restarting its dry path, which
    // holds the shifter's latency of input: only a mix still gliding pays that.
    if (prepared && mixGlideSamples > 0)
        mixer->reset();

    mixGlideSamples = 0;
}
