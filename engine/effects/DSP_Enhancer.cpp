/*
 * Turns what a low and a high shelf add to a stereo signal into harmonics and blends them with the
 * input. For each sample, process() feeds the same input to both shelves, bends each boost with a
 * biased tanh, sums the two, removes the offset and mixes. The shelf setters only store a value
 * and raise a flag, which the next block answers through applyShelfSettings(). prepare() has to
 * come first, or the buffer is left untouched.
 */
#include "DSP_Enhancer.h"

#include <cmath>

namespace
{
    constexpr int lowShelfMode = 4, highShelfMode = 5, highPassMode = 2;
    constexpr float shelfQ = 0.70710677f;

    /** tanh (0.125) to six digits: a zero boost gives (almost) no output. */
    constexpr float curveBias = 0.125f, curveOffset = 0.124353f;
} // namespace

DSP_Enhancer::DSP_Enhancer()
{
    shelves[0].setMode (lowShelfMode);
    shelves[1].setMode (highShelfMode);

    for (auto& shelf : shelves)
        shelf.setQ (shelfQ);
}

void DSP_Enhancer::prepare (double sampleRate)
{
    drive.reset (sampleRate, 0.05);
    mix.reset (sampleRate, 0.05);
    outputGain.reset (sampleRate, 0.05);

    // Corner frequencies set before prepare() are lost here and have to be set again afterwards;
    // the shelf gains are kept.
    lowFrequency = 200.0f;
    highFrequency = 2000.0f;

    shelves[0].setMode (lowShelfMode);
    shelves[0].prepare (sampleRate, 1, 2);
    shelves[1].setMode (highShelfMode);
    shelves[1].prepare (sampleRate, 1, 2);

    dcBlocker.prepare (sampleRate, 1, 2);
    dcBlocker.setMode (highPassMode);
    dcBlocker.setCutoff (5.0f);

    // Called whatever the flag says, because the corners above were assigned without going through
    // their setters.
    applyShelfSettings();
    // process() recomputes driveGain only when the drive differs from appliedDrive, so the two
    // have to agree from the start. 12 dB gives a factor of about 3.98; -100 dB or less gives
    // exactly 0.
    appliedDrive = drive.getCurrentValue();
    driveGain = appliedDrive > -100.0f ? std::pow (10.0f, appliedDrive / 20.0f) : 0.0f;
    prepared = true;
}

//==============================================================================
void DSP_Enhancer::setDrive (float driveDb) noexcept      { drive.setTargetValue (driveDb); }
void DSP_Enhancer::setMix (float amount) noexcept         { mix.setTargetValue (amount); }
void DSP_Enhancer::setOutputGain (float gain) noexcept    { outputGain.setTargetValue (gain); }
void DSP_Enhancer::setDeEmphasis (bool shouldDeEmphasise) noexcept { deEmphasis.store (shouldDeEmphasise); }

void DSP_Enhancer::setLowGain (float gain) noexcept
{
    // The old flag is kept in the test, so repeating a value cannot cancel a change that still
    // waits for the next block.
    shelfSettingsChanged = shelfSettingsChanged || gain != lowGain;
    lowGain = gain;
}

void DSP_Enhancer::setHighGain (float gain) noexcept
{
    shelfSettingsChanged = shelfSettingsChanged || gain != highGain;
    highGain = gain;
}

void DSP_Enhancer::setLowFrequency (float frequency) noexcept
{
    shelfSettingsChanged = shelfSettingsChanged || frequency != lowFrequency;
    lowFrequency = frequency;
}

void DSP_Enhancer::setHighFrequency (float frequency) noexcept
{
    shelfSettingsChanged = shelfSettingsChanged || frequency != highFrequency;
    highFrequency = frequency;
}

void DSP_Enhancer::applyShelfSettings() noexcept
{
    shelves[0].setCutoff (lowFrequency);
    shelves[0].setGain (lowGain);
    shelves[1].setCutoff (highFrequency);
    shelves[1].setGain (highGain);
    shelfSettingsChanged = false;
}

//==============================================================================
void DSP_Enhancer::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || buffer.getNumChannels() < 2)
        return;

    const auto n = juce::jmin (numSamples, buffer.getNumSamples());
    const auto subtractBoost = deEmphasis.load();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // The shelves take their settings over on 8-sample boundaries counted from
    // the block's start. The setters only run between blocks, so a change is
    // always picked up at sample 0, and unchanged settings would give the same
    // coefficients: one check per block does it all.
    if (shelfSettingsChanged)
        applyShelfSettings();

    for (int i = 0; i < n; ++i)
    {
        const auto a = left[i];
        const auto b = right[i];

        if (const auto d = drive.getNextValue(); d != appliedDrive)
        {
            appliedDrive = d;
            driveGain = d > -100.0f ? std::pow (10.0f, d / 20.0f) : 0.0f;
        }

        const auto e = driveGain;

        auto sumL = 0.0f, sumR = 0.0f;

        for (auto& shelf : shelves)
        {
            const auto boostL = shelf.processSample (0, a) - a;
            const auto boostR = shelf.processSample (1, b) - b;
            // The bias makes the curve lopsided: at a drive gain of 1, a boost of 0.2 gives about
            // 0.190 and one of -0.2 about -0.199.
            auto hL = std::tanh (boostL * e + curveBias) - curveOffset;
            auto hR = std::tanh (boostR * e + curveBias) - curveOffset;

            if (subtractBoost)
            {
                // The boost is subtracted at its undriven level: in the example above, 0.190 - 0.2
                // leaves about -0.010.
                hL -= boostL;
                hR -= boostR;
            }

            sumL += hL;
            sumR += hR;
        }

        // The lopsided curve shifts the average of a signal away from 0; filtering after the sum
        // lets one filter per channel serve both shelves.
        const auto enhancedL = dcBlocker.processSample (0, sumL);
        const auto enhancedR = dcBlocker.processSample (1, sumR);

        const auto l = mix.getNextValue();
        const auto g = outputGain.getNextValue();
        // Each side stays at full level until the mix passes 1 in the other's favour: 0.5 gives
        // wet 0.5 and dry 1, 1.5 gives wet 1 and dry 0.5.
        const auto wet = juce::jmin (1.0f, l);
        const auto dry = juce::jmin (1.0f, 2.0f - l);
        left[i] = (wet * enhancedL + dry * a) * g;
        right[i] = (wet * enhancedR + dry * b) * g;
    }
}

void DSP_Enhancer::snapToTargets() noexcept
{
    // driveGain needs no update here: the next processed sample sees a drive that differs from
    // appliedDrive and recomputes it.
    for (auto* value : { &drive, &mix, &outputGain })
        value->setCurrentAndTargetValue (value->getTargetValue());

    // The shelves take new settings over at the next block: hand them over now,
    // so their weights have their final targets to snap to.
    if (shelfSettingsChanged)
        applyShelfSettings();

    for (auto& shelf : shelves)
        shelf.snapWeights();
}
