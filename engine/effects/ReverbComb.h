#pragma once

#include "engine/effects/ModulatedDelay.h"

/**
    A damped feedback comb of the reverb's late field on a modulated delay
    (triangle LFO with its own random rate and phase).

    Users set delay, feedback, damping and the delay's depth directly; feedback
    must stay below 1 and damping within 0 .. 1. Audio thread only; prepare()
    allocates when the delay's length changes.
*/
class ReverbComb
{
public:
    /** Longest block process() takes. */
    static constexpr int maximumBlockSize = 32;

    /** Prepares the delay (bufferLength samples of silence, enough for the
        longest delay plus depth plus 2) and clears the loop state. May allocate. */
    void prepare (double newSampleRate, int bufferLength)
    {
        sampleRate = newSampleRate;
        line.prepare (newSampleRate, bufferLength);
        lastOutput = 0.0f;
        state = 0.0f;
    }

    /** Runs numSamples inputs (at most maximumBlockSize and at most the delay + 1)
        through the comb and adds each output to sum. Per sample:
        u = (1 - damping) x lastOutput + damping x state; state = u; lastOutput =
        the delay's output for the input u x feedback + x. Never allocates. */
    void process (const float* input, float* sum, int numSamples) noexcept
    {
        jassert (numSamples <= maximumBlockSize);
        float delayed[maximumBlockSize], fed[maximumBlockSize];

        // The loop's delay is longer than the block, so every output of the
        // block comes from inputs stored before it.
        line.readBlock (delayed, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto u = (1.0f - damping) * lastOutput + damping * state;
            state = u;
            fed[i] = u * feedback + input[i];
            lastOutput = delayed[i];
            sum[i] += delayed[i];
        }

        line.writeBlock (fed, numSamples);
    }

    ModulatedDelay line;
    float feedback = 0.0f;
    float damping = 0.0f;
    float delayInSamples = 0.0f;
    float lastOutput = 0.0f;
    float state = 0.0f;
    double sampleRate = 44100.0;
};
