/*
 * Splits audio by a gate that opens at onsets and then closes linearly. Setters and parameter
 * callbacks store values and raise parametersChanged; process or snapToTargets takes that flag and
 * lets updateParameters derive the per-sample quantities. For each sample, process compresses the
 * input peak, runs envelopes over it, compares onset strength with decay depth, moves the gate and
 * divides the sample by the smoothed result. prepareToPlay has to come first, since the
 * coefficients depend on the sample rate.
 */
#include "TransientClassificator.h"

#include <cmath>

TransientClassificator::TransientClassificator()
{
    name = "TransientClassificator";

    // Only raises a flag, so a parameter change does no calculation of its own.
    const auto markChanged = [this] { parametersChanged = true; };
    unusedAttack = new juce::velk::CustomAudioParameterFloat ("ATT", "Attack", -100.0f, 100.0f, 0.0f, 0.0f,
                                                              markChanged, "%");
    addParameter (unusedAttack);
    sensitivity = new juce::velk::CustomAudioParameterFloat ("SUS", "Sustain", -100.0f, 100.0f, 0.001f, 0.001f,
                                                             markChanged, "%");
    addParameter (sensitivity);

    displayDetector = std::make_unique<juce::velk::LevelDetector>();
    gateFilter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    parametersChanged = true;
}

TransientClassificator::~TransientClassificator() = default;

//==============================================================================
void TransientClassificator::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    AbstractEffectProcessor::prepareToPlay (newSampleRate, maximumBlockSize);
    sampleRate = newSampleRate;
    // Reads the sampleRate member, so it has to follow the assignment above.
    computeCoefficients();

    onsetWeight.reset (sampleRate, 0.05);
    threshold.reset (sampleRate, 0.05);
    attackGain.reset (sampleRate, 0.05);
    sustainGain.reset (sampleRate, 0.05);

    displayDetector->levelMode = 0;
    displayDetector->scaleMode = 0;
    displayDetector->attackTime = 0.00001f;
    displayDetector->releaseTime = 100.0f;
    displayDetector->prepare (sampleRate);

    // One channel is enough, because only the gate runs through this filter and both audio
    // channels share it.
    gateFilter.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 1 });

    // Has to precede reset, which fills holdCounter from the holdSamples worked out here for the
    // new rate.
    updateParameters();
    reset();
    prepared = true;
}

void TransientClassificator::releaseResources()
{
    // From here process returns without writing to its outputs until the next prepareToPlay.
    prepared = false;
}

void TransientClassificator::computeCoefficients() noexcept
{
    const auto fs = (float) sampleRate;

    // The envelope and body values are divisors for follow, in samples: at 44.1 kHz slowRise is
    // about 422, so each sample closes 1/422 of the gap, while fastRise is about 1.15. The onset
    // and peak values instead scale the denominator in smoothAdaptively.
    envelopeFall = fs * 0.0957f;
    fastRise = fs * 2.6000002e-5f;
    slowRise = fs * 0.00957f;
    onsetRise = fs * 4.3540003e-6f;
    onsetFall = fs * 0.0017687071f;
    peakRise = fs * 2.7350002e-6f;
    peakFall = fs * 1.8375051f;
    bodyRise = fs * 0.00062f;
    bodyFall = fs * 0.088020004f;
    // This is 1000 pi over the rate, so dividing it by den gives pi * cutoff / rate.
    smootherScale = 3141.5928f / fs;
}

void TransientClassificator::reset()
{
    if (! (sampleRate > 0.0))
        return;

    fastEnvelope = slowEnvelope = bodyEnvelope = 0.0f;
    onsetState = peakState = 0.0f;
    onsetWeight.reset (sampleRate, 0.05);
    threshold.reset (sampleRate, 0.05);
    // A full counter means ready, so the first onset after a reset can fire at once; 0 would block
    // it for a whole hold.
    holdCounter = holdSamples;
    gate = 0.0f;
    wasAbove = false;
    gateFilter.reset();
}

void TransientClassificator::snapToTargets() noexcept
{
    // The threshold's target follows the sensitivity only once the settings are
    // taken over, which process() otherwise does at its next block.
    if (prepared && parametersChanged.exchange (false))
        updateParameters();

    onsetWeight.snapToTarget();
    threshold.snapToTarget();
    attackGain.setCurrentAndTargetValue (attackGain.getTargetValue());
    sustainGain.setCurrentAndTargetValue (sustainGain.getTargetValue());
}

//==============================================================================
void TransientClassificator::setHoldTime (float seconds) noexcept
{
    // Kept in seconds, because the length in samples depends on the rate and is worked out in
    // updateParameters.
    holdTime = seconds;
    parametersChanged = true;
}

void TransientClassificator::setDecayTime (float seconds) noexcept
{
    decayTime = seconds;
    parametersChanged = true;
}

void TransientClassificator::setSmoothingTime (float seconds) noexcept
{
    smoothingTime = seconds;
    // 5 ms gives 303 Hz, and times below about 76 microseconds reach the cap. Zero has its own
    // branch to avoid the division.
    smoothingCutoff = seconds == 0.0f ? 20000.0f : juce::jmin (1.5151515f / seconds, 20000.0f);
    parametersChanged = true;
}

void TransientClassificator::setSmoothing (float seconds, float cutoffHz) noexcept
{
    smoothingTime = seconds;
    smoothingCutoff = cutoffHz;
    parametersChanged = true;
}

void TransientClassificator::setSensitivity (float percent)
{
    sensitivity->setPlainValue (percent);
}

float TransientClassificator::getEffectiveSmoothingCutoff() const noexcept
{
    // A one-pole TPT low-pass turns unstable at half the sample rate. Cap the
    // cutoff at the fraction of the rate that 20 kHz is of 44.1 kHz, so the
    // fastest mode behaves below 44.1 kHz as it does there and stays unchanged above.
    constexpr double highestRatio = 20000.0 / 44100.0;
    // At 22.05 kHz the cap is 10 kHz; at 48 kHz it is about 21.8 kHz, above anything
    // setSmoothingTime produces.
    return (float) juce::jmin ((double) smoothingCutoff, sampleRate * highestRatio);
}

void TransientClassificator::updateGateFilterCutoff() noexcept
{
    gateFilter.setCutoffFrequency (getEffectiveSmoothingCutoff());
}

void TransientClassificator::updateParameters()
{
    const auto decaySamples = (float) sampleRate * decayTime;
    // A decay of 0.05 s at 44.1 kHz is 2205 samples, so the gate loses 1/2205 per sample. With no
    // decay, or one shorter than a sample, the step is 1 and the gate closes on the sample after
    // the onset.
    gateStep = decaySamples == 0.0f ? 1.0f : juce::jmin (1.0f / decaySamples, 1.0f);

    const auto p = sensitivity->getValue();
    const auto inverse = 1.0f - p;
    // The cube gives finer control near the sensitive end: p = 0.5 yields 0.125 and p = 0.8 yields
    // 0.008.
    auto t = inverse * inverse * inverse;

    // The floor keeps decay depth in play at full sensitivity. Written as a negation, the test
    // also catches NaN.
    if (! (t > 0.001f))
        t = 0.001f;

    threshold.setTarget (t);
    onsetWeight.setTarget (0.2f);
    updateGateFilterCutoff();
    // The count stops at the hold: one standing there means "no onset for at
    // least the hold", which stays true under a longer hold. Raising it to the new
    // hold keeps a classifier that is ready for an onset ready, rather than
    // making it wait as if one had just fired.
    const auto ready = holdCounter >= holdSamples;
    holdSamples = (int) std::nearbyint ((double) holdTime * sampleRate);

    // When the hold grows from 100 to 200 samples, a counter at 100 moves to 200, while one at 40
    // stays and has 160 to go.
    if (ready)
        holdCounter = holdSamples;
}

//==============================================================================
float TransientClassificator::follow (float& state, float x, float riseDivisor, float fallDivisor) noexcept
{
    // A larger divisor reacts more slowly: from 0 towards 1 with a divisor of 4, the state goes to
    // 0.25, then 0.4375.
    state += (x - state) / (x > state ? riseDivisor : fallDivisor);
    return state;
}

float TransientClassificator::smoothAdaptively (float& state, float x, float rise, float fall) const noexcept
{
    // A trapezoidal one-pole low-pass whose cutoff (1000 / den Hz) is higher while
    // rising and depends on its own state.
    const auto e = x - state;
    // While falling, a high state shortens the lag: den is fall + 10 at state 0 but 0.1 * fall +
    // 10 at state 1.
    const auto den = e >= 0.0f ? (1.0f - 0.999f * state) * rise + 1.0f : (1.0f - 0.9f * state) * fall + 10.0f;
    const auto g = smootherScale / den;
    const auto v = e * g / (g + 1.0f);
    const auto y = state + v;
    // The state moves by 2v while the result is the midpoint: from 0 with x = 1 and g = 1, y is
    // 0.5 and the state becomes 1. Callers must therefore use the returned value, not the state.
    state = y + v;
    return y;
}

void TransientClassificator::process (const juce::dsp::AudioBlock<const float>& input,
                                      juce::AudioBuffer<float>& attack, juce::AudioBuffer<float>& sustain,
                                      juce::AudioBuffer<float>& display, int numInputChannels) noexcept
{
    if (! prepared || input.getNumChannels() < 1 || attack.getNumChannels() < 2 || sustain.getNumChannels() < 2
        || display.getNumChannels() < 4)
        return;

    // The flag is cleared before the update, so a change arriving meanwhile raises it again for
    // the next block.
    if (parametersChanged.exchange (false))
        updateParameters();

    const auto n = juce::jmin ((int) input.getNumSamples(), attack.getNumSamples(), sustain.getNumSamples(),
                               display.getNumSamples());

    const auto* left = input.getChannelPointer (0);
    // The caller's count can force mono even when the block has two channels; right then aliases
    // left and both outputs match.
    const auto* right = numInputChannels > 1 && input.getNumChannels() > 1 ? input.getChannelPointer (1) : left;

    // Loaded after updateParameters, which may just have replaced gateStep, and held for the whole
    // block.
    const auto step = gateStep.load();
    const auto exponent = shapeExponent.load();
    updateGateFilterCutoff();

    // r is 1 at 44.1 kHz, where the constants below apply as written, and about 1.088 at 48 kHz.
    const auto r = (float) sampleRate / 44100.0f;
    const auto detectorExponent = 0.1717f * r;
    const auto detectorScale = 0.51814f * r;
    const auto onsetOffset = 0.0594f * r;
    const auto onsetCeiling = 0.124f * r;
    const auto depthOffset = 0.001612f * r;
    const auto depthScale = 1.182f * r;

    auto* attackLeft = attack.getWritePointer (0);
    auto* attackRight = attack.getWritePointer (1);
    auto* sustainLeft = sustain.getWritePointer (0);
    auto* sustainRight = sustain.getWritePointer (1);
    auto* markers = display.getWritePointer (0);
    auto* attackLevel = display.getWritePointer (2);
    auto* sustainLevel = display.getWritePointer (3);

    for (int i = 0; i < n; ++i)
    {
        const auto l = left[i];
        const auto rr = right[i];

        // The small exponent lifts quiet input: at 44.1 kHz a peak of 1 gives 0.518 and a peak of
        // 0.01 still gives about 0.235.
        const auto x = std::pow (juce::jmax (std::abs (l), std::abs (rr)), detectorExponent) * detectorScale;
        // Both envelopes fall at the same rate and differ only in their rise, so a gap opens
        // between them when the level jumps.
        follow (fastEnvelope, x, fastRise, envelopeFall);
        follow (slowEnvelope, x, slowRise, envelopeFall);

        // At 44.1 kHz a gap up to 0.0594 counts as nothing, and one of 0.1834 or more gives the
        // full 0.124.
        const auto u = juce::jlimit (0.0f, onsetCeiling, fastEnvelope - slowEnvelope - onsetOffset);
        const auto onsetStrength = smoothAdaptively (onsetState, u, onsetRise, onsetFall);
        const auto peak = smoothAdaptively (peakState, x, peakRise, peakFall);
        follow (bodyEnvelope, x, bodyRise, bodyFall);
        // Measures how far the body lags behind the peak; a larger value raises the bar for the
        // next onset.
        const auto decayDepth = juce::jmax (0.0f, (peak - bodyEnvelope - depthOffset) * depthScale);

        const auto weight = onsetWeight.getNextValue();
        const auto limit = threshold.getNextValue();

        // Strictly greater: after silence both sides are 0, and an onset must not
        // fire there (nor be swallowed when the first real hit follows).
        const auto above = weight * 124.0f * onsetStrength > limit * 92.0f * decayDepth;

        // Fires on a rising edge only. A crossing during the hold still sets wasAbove below, so it
        // does not fire late when the hold ends; the measure has to drop first.
        if (above && ! wasAbove && holdCounter >= holdSamples)
        {
            wasAbove = true;
            gate = 1.0f;
            markers[i] = 1.0f;
            holdCounter = 0;
        }
        else
        {
            if (holdCounter < holdSamples)
                ++holdCounter;

            wasAbove = above;
            gate -= step;

            if (! (gate > 0.0f))
                gate = 0.0f;

            markers[i] = 0.0f;
        }

        const auto smoothed = gateFilter.processSample (0, gate);
        // Keeps the base of the power from going negative and both shares within 0 to 1.
        const auto clamped = juce::jlimit (0.0f, 1.0f, smoothed);
        const auto share = exponent == 1.0f ? clamped : std::pow (clamped, exponent); // x^1 is x exactly

        // Each ramp advances once per sample, outside the channel writes, so left and right get
        // the same gain.
        const auto gainA = attackGain.getNextValue();
        const auto gainS = sustainGain.getNextValue();

        attackLeft[i] = gainA * share * l;
        attackRight[i] = gainA * share * rr;
        sustainLeft[i] = (1.0f - share) * gainS * l;
        sustainRight[i] = (1.0f - share) * gainS * rr;

        attackLevel[i] = juce::jmax (std::abs (attackRight[i]), std::abs (attackLeft[i]));
        // The detector carries state from sample to sample, so it takes each one once, in order;
        // the attack level above is the bare peak.
        sustainLevel[i] = displayDetector->processSample (juce::jmax (std::abs (sustainRight[i]),
                                                                      std::abs (sustainLeft[i])));
    }
}
