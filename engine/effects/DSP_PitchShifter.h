#pragma once

#include "PitchShiftEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

/**
    The Pitch Shifter effect: transposes its chain's signal by -12 to +12 semitones
    plus -100 to +100 cents, blends it with the dry signal delayed by the same
    latency, and applies an output gain.

    The processor holds one per chain half, sets it in its update pass and runs it
    in place on the chain buffer. Its latency (getLatencyInSamples) is constant for
    a sample rate: the transposed and the dry signal both leave it that much later.

    Threads: prepare() on the host's control thread (allocates); the setters and
    process() on the audio thread, lock- and allocation-free. The setters are safe
    before prepare(): their values are kept and take effect once it has run.
*/
class DSP_PitchShifter
{
public:
    /** staggered: as PitchShiftEngine's; the sustain instance is, the attack one is not. */
    explicit DSP_PitchShifter (bool staggered = false);
    ~DSP_PitchShifter();

    /** Prepares the mixer for (rate, block size, 2 channels) and the engine for the
        rate (which keeps its stretcher when the rate is unchanged), clears both and
        starts the mixer's gains at their targets. Control thread; allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Whole semitones, -12 .. 12 from the processor; the total with the cents is
        clamped to +-13. Audio thread. */
    void setSemitones (int newSemitones);

    /** Cents, -100 .. 100 from the processor, added to the semitones. Audio thread. */
    void setCents (int cents);

    /** Clears the stretcher, the engine's history and the mixer's dry delay and
        starts the mixer's gains at their targets, as after prepare(); output is
        silent for the latency. Audio thread, no allocation. */
    void reset();

    /** Wet proportion 0 .. 1 (clamped; NaN ignored); the mixer's dry and wet gains
        glide to 1 - mix and mix over 50 ms. Audio thread. */
    void setMix (float proportion);

    /** Linear output gain, taken at once (no ramp); NaN and negative values are
        ignored. Audio thread. */
    void setOutputGain (float linearGain);

    /** Transposes, mixes and scales the first numSamples samples of a one- or
        two-channel buffer in place; blocks longer than the prepared maximum are
        processed in pieces. Does nothing before prepare(). Audio thread. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course; the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    /** Delay from input to output of both the transposed and the dry signal, in
        samples; 0 before prepare(). Any thread. */
    float getLatencyInSamples() const noexcept { return engine->getLatencyInSamples(); }

    /** Semitones plus cents / 100, as handed to the engine (before its clamp). */
    float getTotalSemitones() const noexcept { return totalSemitones; }

    const PitchShiftEngine& getEngine() const noexcept { return *engine; }

private:
    void retune();

    bool prepared = false;
    int semitones = 0;
    float totalSemitones = 0.0f;
    float centsFraction = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };
    std::unique_ptr<juce::dsp::DryWetMixer<float>> mixer;
    std::unique_ptr<PitchShiftEngine> engine;
    int maximumBlockSize = 0;
    // The framework's mixer keeps its glide to itself: the mix it was last given
    // and the samples its glide to that mix has left.
    float mixProportion = 1.0f;
    int mixGlideSamples = 0, mixRampLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_PitchShifter)
};
