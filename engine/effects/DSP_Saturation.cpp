/*
 * Drives a stereo signal into a selectable curve and scales it back by the inverse gain, with
 * opposite tilt filters around the curve and a filtered feedback path into it. Setters only move
 * targets; process() advances the ramps sample by sample and passes a value to the filters only
 * when it differs from the last one applied. Those remembered values are shared by prepare(),
 * process() and snapToTargets(), so code that changes a filter setting must update them too.
 */
#include "DSP_Saturation.h"

#include <cmath>

namespace
{
    constexpr int lowPassMode = 0, highPassMode = 2, tiltMode = 8;
    constexpr float tiltFrequency = 700.0f, tiltQ = 0.3f;

    /** 10^(dB / 20), or 0 at -100 dB and below. */
    inline float decibelsToGain (float dB) noexcept
    {
        // The cutoff makes -100 dB true silence instead of a gain of 0.00001.
        return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    }

    void configureTilt (juce::velk::MultiModeFilter& filter)
    {
        filter.setMode (tiltMode);
        filter.setCutoff (tiltFrequency);
        filter.setQ (tiltQ);
    }
} // namespace

DSP_Saturation::DSP_Saturation()
{
    // Configured before the first prepare() so that its weights start settled
    // instead of gliding in from the default low-pass.
    for (size_t c = 0; c < 2; ++c)
    {
        configureTilt (preTilt[c]);
        configureTilt (postTilt[c]);
    }
}

float DSP_Saturation::shape (int curveIndex, float x) noexcept
{
    switch (curveIndex)
    {
        case 0: return std::tanh (x);
        // The shift makes the curve asymmetric; subtracting tanh (0.25) brings silence back to an
        // output of about 0.
        case 1: return std::tanh (x + 0.25f) - 0.2449186f;
        case 2: return juce::jlimit (-0.75f, 0.75f, x);
        case 3: return std::abs (x);
        case 4: return x > 0.0f ? x : 0.0f;
        default: return x;
    }
}

void DSP_Saturation::prepare (double sampleRate)
{
    // Resetting sets the ramp length and also jumps to the current target, so settings made before
    // prepare() do not glide in.
    for (auto* value : { &dynamic, &character, &mix, &highCut, &outputGain, &drive })
        value->reset (sampleRate, 0.05);

    // One channel and a block of one sample suffice, because each side has its own filters and
    // they run sample by sample.
    const juce::dsp::ProcessSpec mono { sampleRate, 1, 1 };

    for (size_t c = 0; c < 2; ++c)
    {
        highCutFilters[c].prepare (sampleRate, 1, 1);
        highCutFilters[c].setMode (lowPassMode);

        feedbackFilters[c].prepare (mono);
        feedbackFilters[c].setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
        feedbackFilters[c].setCutoffFrequency (500.0f);
        feedbackFilters[c].reset (0.0f);

        dcBlockers[c].prepare (sampleRate, 1, 1);
        dcBlockers[c].setMode (highPassMode);
        dcBlockers[c].setCutoff (5.0f);

        preTilt[c].prepare (sampleRate, 1, 1);
        postTilt[c].prepare (sampleRate, 1, 1);
        configureTilt (preTilt[c]);
        configureTilt (postTilt[c]);
    }

    setHighCutFilters (22000.0f);
    feedback.fill (0.0f);

    // Force the first sample to hand its values to the filters and gains.
    appliedHighCut = -1.0f;
    // No character from 0 to 1 equals -1, so the first sample is sure to set the tilt gains.
    appliedCharacter = -1.0f;
    // Drive needs no such forcing, as its two gains are computed right here.
    appliedDrive = drive.getCurrentValue();
    driveGain = decibelsToGain (appliedDrive);
    compensation = decibelsToGain (-appliedDrive);

    prepared = true;
}

//==============================================================================
void DSP_Saturation::setDrive (float driveDb) noexcept        { drive.setTargetValue (driveDb); }
void DSP_Saturation::setHighCut (float frequency) noexcept    { highCut.setTargetValue (frequency); }
void DSP_Saturation::setCharacter (float amount) noexcept     { character.setTargetValue (amount); }
void DSP_Saturation::setDynamic (float amount) noexcept       { dynamic.setTargetValue (amount); }
void DSP_Saturation::setMix (float wetProportion) noexcept    { mix.setTargetValue (wetProportion); }
void DSP_Saturation::setOutputGain (float gain) noexcept      { outputGain.setTargetValue (gain); }
void DSP_Saturation::setCurve (int curveIndex) noexcept       { curve.store (curveIndex); }

void DSP_Saturation::setHighCutFilters (float frequency) noexcept
{
    appliedHighCut = frequency;

    for (auto& filter : highCutFilters)
        filter.setCutoff (frequency);
}

// The two gains are reciprocal, so the tilts cancel when the curve leaves the signal alone: an
// amount of 0.5 gives +12 dB (about 3.98) after the curve and -12 dB (about 0.251) before it.
void DSP_Saturation::applyCharacter (float amount) noexcept
{
    appliedCharacter = amount;
    const auto post = decibelsToGain (24.0f * amount);
    const auto pre = decibelsToGain (-24.0f * amount);

    for (size_t c = 0; c < 2; ++c)
    {
        preTilt[c].setGain (pre);
        postTilt[c].setGain (post);
    }
}

//==============================================================================
void DSP_Saturation::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || buffer.getNumChannels() < 2)
        return;

    const auto n = juce::jmin (numSamples, buffer.getNumSamples());
    // Read once per call, so a change of curve cannot fall inside a block.
    const auto curveIndex = curve.load();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        // The dry samples are kept for the blend below, since left and right are overwritten in
        // place.
        const auto a = left[i];
        const auto b = right[i];

        if (const auto hc = highCut.getNextValue(); hc != appliedHighCut)
            setHighCutFilters (hc);

        if (const auto u = character.getNextValue(); u != appliedCharacter)
            applyCharacter (u);

        // Both gains change together, so quiet input keeps its level during a drive glide. A drive
        // of 24 dB gives about 15.85 and 0.063.
        if (const auto d = drive.getNextValue(); d != appliedDrive)
        {
            appliedDrive = d;
            driveGain = decibelsToGain (d);
            compensation = decibelsToGain (-d);
        }

        auto xL = preTilt[0].processSample (0, driveGain * a);
        auto xR = preTilt[1].processSample (0, driveGain * b);

        const auto k = dynamic.getNextValue();
        // The feedback comes from the previous sample, because this one's shaped value does not
        // exist yet. A dynamic of 0 removes it from the input, though its filter keeps running.
        xL = shape (curveIndex, xL - k * feedback[0]);
        xR = shape (curveIndex, xR - k * feedback[1]);

        feedback[0] = feedbackFilters[0].processSample (0, xL);
        feedback[1] = feedbackFilters[1].processSample (0, xR);

        const auto yL = postTilt[0].processSample (0, xL) * compensation;
        const auto yR = postTilt[1].processSample (0, xR) * compensation;

        // A second step of the same ramp within one sample: at 48 kHz its 2400 steps are used up
        // in 1200 samples. Dropping either read would double the glide time.
        if (const auto hc = highCut.getNextValue(); hc != appliedHighCut)
            setHighCutFilters (hc);

        // The DC blocker comes after the curve because the rectifiers and the shifted tanh add an
        // offset to the signal.
        const auto zL = dcBlockers[0].processSample (0, highCutFilters[0].processSample (0, yL));
        const auto zR = dcBlockers[1].processSample (0, highCutFilters[1].processSample (0, yR));

        const auto m = mix.getNextValue();
        const auto g = outputGain.getNextValue();
        // With m 0.25, zL 0.8, a 0.4 and g 0.5 the blend is 0.2 + 0.3, and the output 0.25. The
        // gain scales dry and wet alike.
        left[i] = (m * zL + (1.0f - m) * a) * g;
        right[i] = (m * zR + (1.0f - m) * b) * g;
    }
}

void DSP_Saturation::snapToTargets() noexcept
{
    for (auto* value : { &dynamic, &character, &mix, &highCut, &outputGain, &drive })
        value->setCurrentAndTargetValue (value->getTargetValue());

    // Before prepare() only the ramps are snapped; the filters receive their values later.
    if (! prepared)
        return;

    // The filters take their settings from the values sample by sample: hand the
    // targets over now, so the tilt weights have their final targets to snap to.
    setHighCutFilters (highCut.getTargetValue());
    // Both calls also record the values as applied, so the next process() does not set them again.
    // Drive is left to process(), which computes its gains at the first sample without a glide.
    applyCharacter (character.getTargetValue());

    for (size_t c = 0; c < 2; ++c)
    {
        // The weights are snapped only after the new gains are in, otherwise they would settle on
        // the old ones.
        preTilt[c].snapWeights();
        postTilt[c].snapWeights();
    }
}
