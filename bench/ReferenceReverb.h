/*
 * Declares a stereo reverb built from three small processors: a damped feedback comb, an all-pass
 * and a multi-tap early section. Each keeps its own delay memory and is prepared once, then called
 * sample by sample. The setters and the audio code share atomics and an update flag, so the
 * derived comb and all-pass values are written in one place.
 */
#pragma once

#include "engine/effects/EarlyReflections.h"
#include "engine/effects/ModulatedDelay.h"
#include "velk/dsp/MultiModeFilter.h"
#include "velk/dsp/StateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/**
    The reverb as it was before its late field and early reflections were
    processed in sub-blocks: every delay read is a per-sample call on a
    one-second ModulatedDelay with its own double-precision LFO, and each early
    tap finds its read position with fmod. Kept for the benchmark only, as the
    yardstick the current DSP_Reverb is measured against (cost, memory and
    output); the settings and seeding match DSP_Reverb's.
*/
class ReferenceReverb
{
public:
    ReferenceReverb();

    /* Has to run before process(), which otherwise leaves the buffer as it is. Can be called again
       for a new rate or block size. */
    void prepare (double sampleRate, int maximumBlockSize);

    void setPreDelay (float ms);
    void setDecayTime (float ms);
    void setDamping (float amount);
    void setWidth (float newWidth);
    void setLateLevel (float gain);
    void setEarlyLevel (float gain);
    void setClarity (float gain);
    void setMix (float proportion);
    void setOutputGain (float gain);
    void setLowCut (float frequency);
    void setModulation (float amount);

    /* Works in place on the first two channels and leaves further ones alone. Blocks longer than
       the prepared maximum are split. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    void setRandomSeed (juce::int64 seed);

    static constexpr int numCombs = 12, numAllPasses = 4;

private:
    struct Comb
    {
        void prepare (double newSampleRate)
        {
            line.prepare (newSampleRate);
            lastOutput = 0.0f;
            state = 0.0f;
        }

        float processSample (float x) noexcept
        {
            /* One-pole low-pass in the feedback path. Damping 0.2 takes 0.8 of the last output and
               0.2 of the previous state; 0 passes the output unchanged, and 1 holds the state at
               its cleared value, so nothing is fed back. */
            const auto u = (1.0f - damping) * lastOutput + damping * state;
            state = u;
            lastOutput = line.processSample (u * feedback + x);
            return lastOutput;
        }

        ModulatedDelay line;
        float feedback = 0.0f, damping = 0.0f, delayInSamples = 0.0f, lastOutput = 0.0f, state = 0.0f;
    };

    struct AllPass
    {
        void prepare (double newSampleRate)
        {
            line.prepare (newSampleRate);
            state = 0.0f;
        }

        float processSample (float x) noexcept
        {
            /* Half of the previous output goes back into the line, and half of the input is
               subtracted from what comes out. With a silent line, an input of 1 gives -0.375. */
            const auto delayed = line.processSample (state * 0.5f + x);
            const auto y = (delayed - x * 0.5f) * 0.75f;
            state = y;
            return y;
        }

        ModulatedDelay line;
        float state = 0.0f, delayInSamples = 0.0f;
    };

    struct Early
    {
        void prepare (double sampleRate, const EarlyReflections::TapSet& taps);
        float processSample (float x) noexcept;

        bool prepared = false;
        /* Ring buffer shared by all the taps of one channel; writeIndex marks its oldest sample
           until the new one replaces it. */
        std::vector<float> buffer;
        int writeIndex = 0;
        std::array<float, EarlyReflections::numTaps> tapDelays {}, tapGains {};
        std::array<juce::velk::StateVariableFilter, EarlyReflections::numTaps> filters;
    };

    void updateLateField() noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    std::atomic<float> damping { 0.2f }, width { 1.0f }, modulation { 0.5f }, decayTime { 5000.0f },
        lowCutFrequency { 60.0f };
    bool prepared = false;
    /* Starts true, so the first block picks up settings made before it. */
    std::atomic<bool> needsUpdate { true };

    Early earlyLeft, earlyRight;
    std::array<std::unique_ptr<AllPass>, numAllPasses> allPassesLeft, allPassesRight;
    std::array<std::unique_ptr<Comb>, numCombs> combsLeft, combsRight;
    ModulatedDelay predelay;
    juce::velk::StateVariableFilter lowCutFilter;
    juce::velk::MultiModeFilter inputShelf, clarityShelf;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain, earlyLevel, lateLevel;
    juce::dsp::DryWetMixer<float> mixer;
    /* Stays 0 until prepare(); the prepared check keeps process() from looping with that step. */
    int maximumBlock = 0;
    double sampleRate = 44100.0;
};
