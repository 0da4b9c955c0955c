#pragma once

#include "velk/dsp/LevelDetector.h"
#include "velk/dsp/LinearRamp.h"
#include "velk/processing/AbstractEffectProcessor.h"
#include "velk/processing/CustomAudioParameterFloat.h"

#include <atomic>
#include <memory>

/**
    Splits every stereo block into an attack and a sustain signal.

    A detector follows the input level; when an onset measure rises above a
    level-dependent threshold, a gate jumps to 1 and falls linearly to 0 over the
    decay time. The gate, smoothed by a one-pole low-pass and shaped, is the share
    of each sample that goes to the attack signal; the rest goes to the sustain
    signal, so at unity volumes the two always add up to the input. A four-channel
    display block carries onset markers (channel 0) and the attack and sustain
    levels (channels 2 and 3).

    Lives inside the processor and is never handed to a host. prepareToPlay runs
    on the host's message or control thread; process, updateParameters and the
    setters run on the audio thread and neither lock nor allocate.
*/
class TransientClassificator : public juce::velk::AbstractEffectProcessor
{
public:
    TransientClassificator();
    ~TransientClassificator() override;

    //==============================================================================
    /** Computes the coefficients for the rate, snaps the ramps, prepares the
        display detector and the gate filter, then updates and resets. May allocate. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    /** Clears the detector, gate and filter state (not the volume ramps). */
    void reset() override;
    void cleanUp() override {}
    float getLatencyInSamples() override { return 0.0f; }
    /** Derives the gate step, threshold, filter coefficient and hold length from
        the settings. Audio thread. */
    void updateParameters() override;

    /** Splits input into the first samples of attack and sustain (two channels
        each) and writes display channels 0, 2 and 3. With one input channel the
        left channel serves as both. Does nothing before prepareToPlay. The output
        buffers must hold at least as many samples as the input; longer inputs are
        cut to fit. Audio thread; no allocation. */
    void process (const juce::dsp::AudioBlock<const float>& input, juce::AudioBuffer<float>& attack,
                  juce::AudioBuffer<float>& sustain, juce::AudioBuffer<float>& display, int numInputChannels) noexcept;

    //==============================================================================
    /** Applies settings still waiting for the next block, then puts the
        threshold, onset weight and both volumes at their targets at once; the
        detector, gate and filter state are kept. Audio thread or the preparing
        thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    /** Linear gain of the attack signal; ramps over 50 ms. */
    void setAttackGain (float gain) noexcept { attackGain.setTargetValue (gain); }
    /** Linear gain of the sustain signal; ramps over 50 ms. */
    void setSustainGain (float gain) noexcept { sustainGain.setTargetValue (gain); }
    /** Exponent applied to the smoothed gate, at least 0.01. Any thread. */
    void setShapeExponent (float exponent) noexcept { shapeExponent = juce::jmax (0.01f, exponent); }
    /** Minimum spacing of onsets in seconds. */
    void setHoldTime (float seconds) noexcept;
    /** Time in seconds in which the gate falls from 1 to 0. */
    void setDecayTime (float seconds) noexcept;
    /** Time of the gate smoothing in seconds; the cutoff follows as 1.5151515 / t,
        at most 20 kHz (20 kHz for 0). */
    void setSmoothingTime (float seconds) noexcept;
    /** Sets the smoothing time and cutoff as given, without deriving one from the other. */
    void setSmoothing (float seconds, float cutoffHz) noexcept;
    /** The sensitivity in percent (-100 .. 100, clamped): 100 gives the lowest
        threshold. Stored in the "SUS" parameter. Any thread. */
    void setSensitivity (float percent);

    //==============================================================================
    float getSmoothingTime() const noexcept { return smoothingTime; }
    float getSmoothingCutoff() const noexcept { return smoothingCutoff; }
    /** The cutoff the gate filter really uses: the smoothing cutoff, kept below half
        the sample rate (below 44.1 kHz it keeps the ratio that 20 kHz has to 44.1 kHz). */
    float getEffectiveSmoothingCutoff() const noexcept;
    float getDecayTime() const noexcept { return decayTime; }
    float getHoldTime() const noexcept { return holdTime; }
    int getHoldSamples() const noexcept { return holdSamples; }
    float getShapeExponent() const noexcept { return shapeExponent.load(); }
    float getGateStep() const noexcept { return gateStep.load(); }
    float getThresholdTarget() const noexcept { return threshold.target; }
    float getOnsetWeightTarget() const noexcept { return onsetWeight.target; }
    float getAttackGainTarget() const noexcept { return attackGain.getTargetValue(); }
    float getSustainGainTarget() const noexcept { return sustainGain.getTargetValue(); }
    const juce::velk::CustomAudioParameterFloat& getSensitivityParameter() const noexcept { return *sensitivity; }

private:
    //==============================================================================
    static float follow (float& state, float x, float riseDivisor, float fallDivisor) noexcept;
    float smoothAdaptively (float& state, float x, float rise, float fall) const noexcept;
    void computeCoefficients() noexcept;
    void updateGateFilterCutoff() noexcept;

    //==============================================================================
    juce::velk::CustomAudioParameterFloat* unusedAttack = nullptr;
    juce::velk::CustomAudioParameterFloat* sensitivity = nullptr;

    double sampleRate = 44100.0;
    float smoothingTime = 0.005f;
    float smoothingCutoff = 303.0303f;
    float holdTime = 0.0f;
    float decayTime = 0.05f;
    std::atomic<float> shapeExponent { 0.0f };
    std::atomic<float> gateStep { 1.0f };
    int holdSamples = 0;

    float envelopeFall = 0.0f, fastRise = 0.0f, slowRise = 0.0f;
    float onsetRise = 0.0f, onsetFall = 0.0f, peakRise = 0.0f, peakFall = 0.0f;
    float bodyRise = 0.0f, bodyFall = 0.0f, smootherScale = 0.0f;

    float fastEnvelope = 0.0f, slowEnvelope = 0.0f, bodyEnvelope = 0.0f;
    float onsetState = 0.0f, peakState = 0.0f;
    float gate = 0.0f;
    int holdCounter = 0;
    bool wasAbove = false;

    juce::velk::LinearRamp onsetWeight, threshold;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> attackGain { 1.0f }, sustainGain { 1.0f };

    juce::dsp::FirstOrderTPTFilter<float> gateFilter;
    std::unique_ptr<juce::velk::LevelDetector> displayDetector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientClassificator)
};
