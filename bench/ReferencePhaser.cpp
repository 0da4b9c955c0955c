/*
 * Runs each channel through a chain of filter stages in series, with cutoffs that a two-voice LFO
 * moves on every sample, then blends the result with the dry input. Each chain's output is kept
 * for one sample and fed back into its input. Setters clamp their values and leave the ramps to
 * smooth them. The notch count sets both the number of stages and the way the spectrum is shared
 * out between them. prepare() has to run before process() does anything.
 */
#include "ReferencePhaser.h"

#include "engine/effects/LfoSettings.h"

#include <cmath>

namespace
{
    constexpr int allPassMode = 7;
}

ReferencePhaser::ReferencePhaser()
{
    LfoSettings::initialise (lfo);

    // Every slot is filled up front, so a later change of the notch count allocates nothing.
    for (auto* stages : { &leftStages, &rightStages })
        for (auto& stage : *stages)
            stage = std::make_unique<juce::velk::MultiModeFilter>();
}

void ReferencePhaser::prepare (double sampleRate)
{
    lfo.prepare (sampleRate, 2);

    // reset() also jumps to the current target, so values set before prepare() apply from the
    // first sample. Later changes take 2400 samples at 48 kHz.
    for (auto* ramp : { &feedback, &outputGain, &mix })
        ramp->reset (sampleRate, 0.05);

    for (auto* stages : { &leftStages, &rightStages })
        for (auto& stage : *stages)
        {
            stage->prepare (sampleRate, 1, 1);
            stage->setMode (allPassMode);
            stage->setBiquadMode (false);
        }

    feedbackState = {};
    // Only bites at low rates: 23520 Hz at 48 kHz lies above the top band edge, but 15680 Hz at 32
    // kHz does not.
    highestCutoff = 0.49f * (float) sampleRate;
    updateBands();

    const auto sweepLeft = lfo.getNextValue (0) * 0.5f + 0.5f;
    const auto sweepRight = lfo.getNextValue (1) * 0.5f + 0.5f;
    setStageCutoffs (sweepLeft, sweepRight, notches.load() - 1);

    prepared = true;
}

void ReferencePhaser::setSpeed (float rateInHz)
{
    // The finite check comes first because jlimit lets a NaN through.
    if (std::isfinite (rateInHz))
        lfo.setRate ((float) juce::jlimit (0.0, LfoSettings::maximumSpeed, (double) rateInHz));
}

void ReferencePhaser::setFeedback (float amount)
{
    if (std::isfinite (amount))
        feedback.setTargetValue (juce::jlimit (0.0f, maximumFeedback, amount));
}

void ReferencePhaser::setPhase (float offsetInDegrees)
{
    LfoSettings::setPhaseOffset (lfo, offsetInDegrees);
}

void ReferencePhaser::setNotches (int count)
{
    // Stored before updateBands(), which reads the count back. The lower limit of 2 leaves at
    // least one stage.
    notches = juce::jlimit (2, maximumNotches, count);
    updateBands();
}

void ReferencePhaser::setWaveform (bool triangle)
{
    lfo.setWaveform (triangle ? 1 : 0);
}

void ReferencePhaser::setMix (float proportion)
{
    if (std::isfinite (proportion))
        mix.setTargetValue (juce::jlimit (0.0f, 1.0f, proportion));
}

void ReferencePhaser::setOutputGain (float gain)
{
    if (std::isfinite (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

float ReferencePhaser::getStageCutoff (int channel, int stage) const noexcept
{
    if (! juce::isPositiveAndBelow (stage, maximumNotches))
        return 0.0f;

    return (channel == 0 ? cutoffsLeft : cutoffsRight)[(size_t) stage];
}

// Splits 20 Hz to 20 kHz, three decades, into one band per stage with equal frequency ratios. Four
// notches give three stages and a spacing of 10: 20-200, 200-2000 and 2000-20000 Hz.
void ReferencePhaser::updateBands() noexcept
{
    const auto count = notches.load();

    // The count is 0 until setNotches() is called; going on would turn a negative stage count into
    // a huge loop limit.
    if (count < 2)
        return;

    const auto stages = count - 1;
    const auto spacing = std::pow (10.0f, 3.0f / (float) stages);
    auto edge = 20.0f;

    for (size_t i = 0; i < (size_t) stages; ++i)
    {
        bandLow[i] = juce::jlimit (10.0f, 20000.0f, edge);
        edge *= spacing;
        bandHigh[i] = juce::jlimit (10.0f, 20000.0f, edge);
    }
}

void ReferencePhaser::setStageCutoffs (float sweepLeft, float sweepRight, int numStages) noexcept
{
    for (size_t i = 0; i < (size_t) juce::jmax (0, numStages); ++i)
    {
        const auto span = bandHigh[i] - bandLow[i];
        // The sweep is linear in Hz within the band: 0.5 in a 200-2000 Hz band gives 1100 Hz.
        cutoffsLeft[i] = juce::jmin (highestCutoff, bandLow[i] + span * sweepLeft);
        cutoffsRight[i] = juce::jmin (highestCutoff, bandLow[i] + span * sweepRight);
        leftStages[i]->setCutoff (cutoffsLeft[i]);
        rightStages[i]->setCutoff (cutoffsRight[i]);
    }
}

void ReferencePhaser::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    // Read once, so the number of stages cannot change in the middle of a block.
    const auto numStages = notches.load() - 1;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        const auto fb = feedback.getNextValue();

        auto xRight = fb * feedbackState[1] + r;
        auto xLeft = fb * feedbackState[0] + l;

        const auto sweepLeft = lfo.getNextValue (0) * 0.5f + 0.5f;
        const auto sweepRight = lfo.getNextValue (1) * 0.5f + 0.5f;
        setStageCutoffs (sweepLeft, sweepRight, numStages);

        for (size_t s = 0; s < (size_t) juce::jmax (0, numStages); ++s)
            xLeft = leftStages[s]->processSample (0, xLeft);

        for (size_t s = 0; s < (size_t) juce::jmax (0, numStages); ++s)
            xRight = rightStages[s]->processSample (0, xRight);

        // Taken before mix and gain, so neither setting alters the feedback loop.
        feedbackState[0] = xLeft;
        feedbackState[1] = xRight;

        const auto wet = mix.getNextValue();
        const auto gain = outputGain.getNextValue();

        left[i] = (wet * xLeft + (1.0f - wet) * l) * gain;
        right[i] = (wet * xRight + (1.0f - wet) * r) * gain;
    }
}
