#include "DSP_Delay.h"

#include "RingTap.h"

#include <cmath>

DSP_Delay::DSP_Delay()
{
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
}

void DSP_Delay::prepare (double newSampleRate, int maximumBlockSize)
{
    outputGain.reset (newSampleRate, 0.05);

    // Two seconds, plus the sample that every read takes behind its position and
    // one more for the interpolation: the longest time never reaches the write index.
    const auto length = (size_t) juce::roundToInt (2.0 * newSampleRate) + 2;

    for (auto& channel : delayBuffer)
        channel.assign (length, 0.0f);

    lowCutFilter.prepare (newSampleRate, maximumBlockSize, 2);
    lowCutFilter.setMode (2);
    highCutFilter.prepare (newSampleRate, maximumBlockSize, 2);
    highCutFilter.setMode (0);
    timeSmoother.prepare (newSampleRate);

    maximumBlock = juce::jmax (1, maximumBlockSize);
    mixer.prepare ({ newSampleRate, (juce::uint32) maximumBlock, 2 });

    writeIndex = 0;
    prepared = true;
    sampleRate = (float) newSampleRate;
}

void DSP_Delay::TimeGlide::prepare (double sampleRate) noexcept
{
    constexpr double cutoff = 10.0, damping = 1.4142135623730951; // 1 / resonance 0.7071
    g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    r2PlusG = damping + g;
    h = 1.0 / (r2PlusG * g + 1.0);

    for (int c = 0; c < 2; ++c)
        s1[c] = s2[c] = 0.0;
}

double DSP_Delay::TimeGlide::processSample (int channel, double target) noexcept
{
    const auto high = (target - s1[channel] * r2PlusG - s2[channel]) * h;
    const auto band = s1[channel] + g * high;
    s1[channel] = band + g * high;
    const auto low = g * band + s2[channel];
    s2[channel] = low + g * band;
    return low;
}

void DSP_Delay::TimeGlide::settleAt (int channel, double value) noexcept
{
    // At rest the band state is 0 and the low state holds the output.
    s1[channel] = 0.0;
    s2[channel] = value;
}

void DSP_Delay::setTimes (float leftMs, float rightMs)
{
    if (std::isfinite (leftMs))
        timeLeft.setTargetValue (juce::jlimit (0.0f, maximumTimeMs, leftMs));

    if (std::isfinite (rightMs))
        timeRight.setTargetValue (juce::jlimit (0.0f, maximumTimeMs, rightMs));
}

void DSP_Delay::setPingPong (float amount)
{
    if (std::isfinite (amount))
        pingPong.setTargetValue (juce::jlimit (0.0f, 1.0f, amount));
}

void DSP_Delay::setMix (float proportion)
{
    if (std::isfinite (proportion))
        mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, proportion));
}

void DSP_Delay::setOutputGain (float gain)
{
    if (std::isfinite (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

void DSP_Delay::setFeedback (float amount)
{
    if (std::isfinite (amount))
        feedback.setTargetValue (juce::jlimit (0.0f, 1.0f, amount));
}

void DSP_Delay::setLowCut (double frequency)
{
    if (std::isfinite (frequency))
        lowCut.setTargetValue (frequency);
}

void DSP_Delay::setHighCut (double frequency)
{
    if (std::isfinite (frequency))
        highCut.setTargetValue (frequency);
}

void DSP_Delay::updateFilters() noexcept
{
    // A cutoff at or above half the sample rate would turn the filter unstable
    // (sample rates below 44.1 kHz meet the top of the parameter ranges).
    const auto highest = 0.49 * sampleRate;
    lowCutFilter.setCutoff ((float) juce::jlimit (1.0, highest, lowCut.getNextValue()));
    highCutFilter.setCutoff ((float) juce::jlimit (1.0, highest, highCut.getNextValue()));
}

void DSP_Delay::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    updateFilters();

    for (int start = 0; start < numSamples; start += maximumBlock)
        processChunk (buffer, start, juce::jmin (maximumBlock, numSamples - start));
}

void DSP_Delay::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, 2)
                                                      .getSubBlock ((size_t) start, (size_t) numSamples);
    mixer.pushDrySamples (block);

    const auto isLinked = linked.load() != 0.0;
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto length = (int) delayBuffer[0].size();
    auto& ringLeft = delayBuffer[0];
    auto& ringRight = delayBuffer[1];
    const auto fs = (double) sampleRate;
    constexpr auto maximumMs = (double) maximumTimeMs;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];

        // The smoother overshoots a step by a few per cent: hold the glided time
        // inside the ring so the longest setting reads the oldest sample, not the newest.
        const auto msLeft = juce::jlimit (0.0, maximumMs, timeSmoother.processSample (0, timeLeft.getTargetValue()));
        const auto msRight = isLinked ? msLeft
                                      : juce::jlimit (0.0, maximumMs, timeSmoother.processSample (1, timeRight.getTargetValue()));

        // One sample further back than the time: the delay is the time plus one
        // sample. (A division, so a time of a whole number of samples stays whole.)
        const auto readLeft = RingTap::behind (writeIndex, length, fs * msLeft / 1000.0).read (ringLeft);
        const auto readRight = RingTap::behind (writeIndex, length, fs * msRight / 1000.0).read (ringRight);

        const auto wetLeft = highCutFilter.processSample (0, lowCutFilter.processSample (0, readLeft));
        const auto wetRight = highCutFilter.processSample (1, lowCutFilter.processSample (1, readRight));

        const auto fb = feedback.getNextValue();
        const auto pp = pingPong.getNextValue();

        ringLeft[(size_t) writeIndex] = (fb * wetLeft + l) * (1.0f - pp) + (fb * wetRight + l) * pp;
        ringRight[(size_t) writeIndex] = (fb * wetRight + r) * (1.0f - pp) + pp * wetLeft;

        left[i] = wetLeft;
        right[i] = wetRight;

        if (++writeIndex == length)
            writeIndex = 0;
    }

    mixer.mixWetSamples (block);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = outputGain.getNextValue();
        left[i] *= gain;
        right[i] *= gain;
    }
}

void DSP_Delay::snapToTargets() noexcept
{
    for (auto* ramp : { &outputGain, &pingPong, &feedback, &timeLeft, &timeRight })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());

    lowCut.setCurrentAndTargetValue (lowCut.getTargetValue());
    highCut.setCurrentAndTargetValue (highCut.getTargetValue());

    // The times glide through a low-pass: at rest its output is its input.
    timeSmoother.settleAt (0, timeLeft.getTargetValue());
    timeSmoother.settleAt (1, timeRight.getTargetValue());

    // With no wet latency the mixer's dry path holds nothing between blocks, so
    // its reset only ends the glide of the mix.
    mixer.reset();
}
