#pragma once

#include "engine/effects/ModulatedDelay.h"

/**
    A damped feedback comb of the reverb's late field on a modulated delay
    (triangle LFO with its own random rate and phase).

    Users set delay, feedback, damping and the delay's depth directly; feedback
    must stay below 1 and damping within 0 .. 1. Audio thread only; prepare()
    allocates when the rounded sample rate changes.
*/
class ReverbComb
{
public:
    /** Prepares the delay (one second of silence) and clears the loop state. */
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.prepare (newSampleRate);
        lastOutput = 0.0f;
        state = 0.0f;
    }

    /** One sample through the comb. */
    float processSample (float x) noexcept
    {
        const auto u = (1.0f - damping) * lastOutput + damping * state;
        state = u;
        lastOutput = line.processSample (u * feedback + x);
        return lastOutput;
    }

    ModulatedDelay line;
    float feedback = 0.0f;
    float damping = 0.0f;
    float delayInSamples = 0.0f;
    float lastOutput = 0.0f;
    float state = 0.0f;
    double sampleRate = 44100.0;
};
