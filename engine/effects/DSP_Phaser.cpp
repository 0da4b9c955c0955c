/*
 * Shifts the phase of a stereo signal with a chain of swept all-pass filters and blends the result
 * with the input. updateBands() gives each stage a frequency band, setStageCutoffs() places the
 * cutoffs in those bands from the LFO and derives target coefficients, and processStages() steps
 * the coefficients towards them while filtering. process() ties these together in short
 * sub-blocks. prepare() must run before process(), and setNotches() must have been called for the
 * chain to have any stages, as the count starts at 0.
 */
#include "DSP_Phaser.h"

#include "engine/effects/LfoSettings.h"
#include "velk/dsp/TptStep.h"

#include <cmath>

namespace
{
    // The all-pass weights on the low, band and high outputs are 1, -k and 1.
    constexpr float k = 1.0f / 0.70710677f;

    /** tan (pi cutoff / sampleRate) with the cutoff held within [0, 0.49 x sampleRate]
        and pi cutoff formed in single precision, as the library's filters compute
        it, without calling tan: a [7/6] Pade approximant on [0, pi/4], mirrored
        through tan w = 1 / tan (pi/2 - w) above. Relative error below 1e-12. */
    inline float prewarpedCutoff (float cutoff, double sampleRate) noexcept
    {
        constexpr double quarterPi = 0.78539816339744831, halfPi = 1.5707963267948966;
        // The limit keeps w at or below about 0.49 pi = 1.539, short of pi/2 where tan has no
        // finite value.
        const auto f = juce::jlimit (0.0f, (float) (0.49 * sampleRate), cutoff);
        const auto w = (double) (f * 3.1415927f) / sampleRate;
        // For a cutoff of 16 kHz at 48 kHz, w is pi/3, above pi/4, so v becomes pi/6. The fraction
        // for tan (pi/6) = 0.577 is then turned upside down, giving 1.732 = tan (pi/3) with a
        // single division.
        const auto mirrored = w > quarterPi;
        const auto v = mirrored ? halfPi - w : w;
        const auto v2 = v * v;
        const auto numerator = v * (135135.0 + v2 * (-17325.0 + v2 * (378.0 - v2)));
        const auto denominator = 135135.0 + v2 * (-62370.0 + v2 * (3150.0 - 28.0 * v2));
        return (float) (mirrored ? denominator / numerator : numerator / denominator);
    }
} // namespace

DSP_Phaser::DSP_Phaser()
{
    LfoSettings::initialise (lfo);
}

void DSP_Phaser::prepare (double newSampleRate)
{
    // An unusable rate leaves the previous one in place, 44.1 kHz at first.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    lfo.prepare (sampleRate, 2);

    for (auto* ramp : { &feedback, &outputGain, &mix })
        ramp->reset (sampleRate, 0.05);

    // New stages start as the low-pass (band and high weights 0) and glide to
    // the all-pass; prepared again, they are at rest there.
    weightsGliding = false;

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < (size_t) maximumNotches; ++i)
        {
            auto& band = bandWeights[c][i];
            auto& high = highWeights[c][i];

            if (! stagesCreated)
                band = high = juce::velk::LinearRamp {};

            band.reset (sampleRate, 0.05);
            high.reset (sampleRate, 0.05);
            band.setTarget (-k);
            high.setTarget (1.0f);
            weightsGliding = weightsGliding || band.isSmoothing() || high.isSmoothing();
        }

    stagesCreated = true;
    state1 = {};
    state2 = {};

    feedbackState = {};
    // Has to be set before setStageCutoffs() below, which clamps to it. At 32 kHz the limit is
    // 15680 Hz, so the top band is cut short.
    highestCutoff = 0.49f * (float) sampleRate;
    updateBands();

    // Reading the LFO here gives getStageCutoff() valid figures before the first process() call,
    // provided a notch count is set.
    const auto sweepLeft = lfo.getNextValue (0) * 0.5f + 0.5f;
    const auto sweepRight = lfo.getNextValue (1) * 0.5f + 0.5f;
    setStageCutoffs (sweepLeft, sweepRight, notches.load() - 1);
    g = targetG;
    h = targetH;
    // Makes the first sub-block jump to its own targets instead of stepping there from these
    // values.
    snapCoefficients = true;

    prepared = true;
}

void DSP_Phaser::setSpeed (float rateInHz)
{
    if (std::isfinite (rateInHz))
        lfo.setRate ((float) juce::jlimit (0.0, LfoSettings::maximumSpeed, (double) rateInHz));
}

void DSP_Phaser::setFeedback (float amount)
{
    // All-pass stages keep the level of a steady tone, so this amount is the loop gain. At 0.95 a
    // tone that returns in phase is raised by at most 1 / (1 - 0.95) = 20.
    if (std::isfinite (amount))
        feedback.setTargetValue (juce::jlimit (0.0f, maximumFeedback, amount));
}

void DSP_Phaser::setPhase (float offsetInDegrees)
{
    LfoSettings::setPhaseOffset (lfo, offsetInDegrees);
}

void DSP_Phaser::setNotches (int count)
{
    // Stored first because updateBands() reads it back.
    notches = juce::jlimit (2, maximumNotches, count);
    updateBands();
}

void DSP_Phaser::setWaveform (bool triangle)
{
    lfo.setWaveform (triangle ? 1 : 0);
}

void DSP_Phaser::setMix (float proportion)
{
    if (std::isfinite (proportion))
        mix.setTargetValue (juce::jlimit (0.0f, 1.0f, proportion));
}

void DSP_Phaser::setOutputGain (float gain)
{
    if (std::isfinite (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

float DSP_Phaser::getStageCutoff (int channel, int stage) const noexcept
{
    // A stage within the array but beyond the current chain returns the last cutoff written for
    // it, or 0 if there was none.
    if (! juce::isPositiveAndBelow (stage, maximumNotches))
        return 0.0f;

    return cutoffs[channel == 0 ? 0 : 1][(size_t) stage];
}

void DSP_Phaser::updateBands() noexcept
{
    const auto count = notches.load();

    // Catches the initial count of 0, which would give -1 stages and, cast to size_t, a huge loop
    // bound.
    if (count < 2)
        return;

    const auto stages = count - 1;
    // The stages split three decades evenly: 4 notches make 3 stages, so the spacing is 10 and the
    // bands are 20 to 200, 200 to 2000 and 2000 to 20000 Hz.
    const auto spacing = std::pow (10.0f, 3.0f / (float) stages);
    auto edge = 20.0f;

    for (size_t i = 0; i < (size_t) stages; ++i)
    {
        bandLow[i] = juce::jlimit (10.0f, 20000.0f, edge);
        edge *= spacing;
        bandHigh[i] = juce::jlimit (10.0f, 20000.0f, edge);
    }
}

void DSP_Phaser::setStageCutoffs (float sweepLeft, float sweepRight, int numStages) noexcept
{
    const float sweeps[] = { sweepLeft, sweepRight };

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < (size_t) juce::jmax (0, numStages); ++i)
        {
            const auto span = bandHigh[i] - bandLow[i];
            // The sweep is linear in Hz within a band: halfway through 200 to 2000 Hz is 1100 Hz.
            cutoffs[c][i] = juce::jmin (highestCutoff, bandLow[i] + span * sweeps[c]);
            const auto gain = prewarpedCutoff (cutoffs[c][i], sampleRate);
            targetG[c][i] = gain;
            // At a quarter of the sample rate g is 1, so h = 1 / (1.414 + 1 + 1), about 0.293.
            targetH[c][i] = 1.0f / (gain * k + 1.0f + gain * gain);
        }
}

void DSP_Phaser::processStages (float& xLeft, float& xRight, int numStages) noexcept
{
    float x[] = { xLeft, xRight };

    for (size_t i = 0; i < (size_t) juce::jmax (0, numStages); ++i)
        for (size_t c = 0; c < 2; ++c)
        {
            auto& s1 = state1[c][i];
            auto& s2 = state2[c][i];
            // The step is added before the coefficient is used, so the sub-block's last sample,
            // not the one after it, runs at the target.
            const auto gain = g[c][i] += gStep[c][i];
            const auto norm = h[c][i] += hStep[c][i];

            const auto [hp, bp, lp] = juce::velk::detail::tptStep (x[c], gain, k + gain, norm, s1, s2);

            if (weightsGliding)
                x[c] = 1.0f * lp + bandWeights[c][i].getNextValue() * bp + highWeights[c][i].getNextValue() * hp;
            else
                x[c] = lp + -k * bp + hp;
        }

    xLeft = x[0];
    xRight = x[1];
}

void DSP_Phaser::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    // Read once, so the number of stages cannot change within a call.
    const auto numStages = notches.load() - 1;

    if (weightsGliding)
    {
        weightsGliding = false;

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < (size_t) maximumNotches; ++i)
                weightsGliding = weightsGliding || bandWeights[c][i].isSmoothing() || highWeights[c][i].isSmoothing();
    }

    // Stages that were idle hold old coefficients, so after a change of count they must jump
    // rather than glide.
    if (numStages != stagesInUse)
    {
        stagesInUse = numStages;
        snapCoefficients = true;
    }

    for (int start = 0; start < numSamples; start += coefficientBlockSize)
    {
        // 20 samples are split into 8, 8 and 4. In the last sub-block the LFO skips 3 samples, is
        // read at the fourth, and each step is a quarter of the distance.
        const auto length = juce::jmin (coefficientBlockSize, numSamples - start);

        // The coefficients are exact at the sub-block's last sample and move
        // there in equal steps, so the LFO is read there only.
        lfo.advance (length - 1);

        const auto sweepLeft = lfo.getNextValue (0) * 0.5f + 0.5f;
        const auto sweepRight = lfo.getNextValue (1) * 0.5f + 0.5f;

        setStageCutoffs (sweepLeft, sweepRight, numStages);

        if (snapCoefficients)
        {
            g = targetG;
            h = targetH;
            gStep = {};
            hStep = {};
            snapCoefficients = false;
        }
        else
        {
            const auto reciprocal = 1.0f / (float) length;

            for (size_t c = 0; c < 2; ++c)
                for (size_t s = 0; s < (size_t) juce::jmax (0, numStages); ++s)
                {
                    gStep[c][s] = (targetG[c][s] - g[c][s]) * reciprocal;
                    hStep[c][s] = (targetH[c][s] - h[c][s]) * reciprocal;
                }
        }

        for (int i = start; i < start + length; ++i)
        {
            const auto l = left[i];
            const auto r = right[i];
            const auto fb = feedback.getNextValue();

            // The fed-back value is the chain's output for the previous sample, taken before mix
            // and gain, so those two do not affect the loop.
            auto xRight = fb * feedbackState[1] + r;
            auto xLeft = fb * feedbackState[0] + l;

            processStages (xLeft, xRight, numStages);

            feedbackState[0] = xLeft;
            feedbackState[1] = xRight;

            const auto wet = mix.getNextValue();
            const auto gain = outputGain.getNextValue();

            left[i] = (wet * xLeft + (1.0f - wet) * l) * gain;
            right[i] = (wet * xRight + (1.0f - wet) * r) * gain;
        }

        // Land exactly on the targets, whatever the steps summed to.
        g = targetG;
        h = targetH;
        gStep = {};
        hStep = {};
    }
}

void DSP_Phaser::snapToTargets() noexcept
{
    for (auto* ramp : { &feedback, &outputGain, &mix })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());

    lfo.snapAmplitudes();

    for (auto* weights : { &bandWeights, &highWeights })
        for (auto& channel : *weights)
            for (auto& weight : channel)
                weight.snapToTarget();

    // The weights now stand at -k and 1, the constants processStages() uses when this flag is off.
    weightsGliding = false;
}
