#pragma once

#include "engine/effects/ModulatedDelay.h"

/**
    A diffusing stage of the reverb's late field on a modulated delay: the
    delay's input is the new sample plus half the stage's previous output, and
    the output is 0.75 x (delayed - half the input). Its loop gain is 0.375, so
    it is stable for any delay.

    Users set delayInSamples and the delay's delay and depth directly. Audio
    thread only; prepare() allocates when the delay's length changes.
*/
class ReverbAllPass
{
public:
    /** Longest block process() takes. */
    static constexpr int maximumBlockSize = 32;

    /** Prepares the delay (bufferLength samples of silence, enough for the
        longest delay plus depth plus 2) and clears the state. May allocate. */
    void prepare (double newSampleRate, int bufferLength)
    {
        sampleRate = newSampleRate;
        line.prepare (newSampleRate, bufferLength);
        state = 0.0f;
    }

    /** Runs numSamples samples in place through the stage (at most
        maximumBlockSize and at most the delay + 1). Never allocates. */
    void process (float* samples, int numSamples) noexcept
    {
        jassert (numSamples <= maximumBlockSize);
        float delayed[maximumBlockSize], fed[maximumBlockSize];

        // The loop's delay is longer than the block, so every output of the
        // block comes from inputs stored before it.
        line.readBlock (delayed, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            fed[i] = state * coefficient + x;
            const auto y = (delayed[i] - x * coefficient) * 0.75f;
            state = y;
            samples[i] = y;
        }

        line.writeBlock (fed, numSamples);
    }

    ModulatedDelay line;
    static constexpr float coefficient = 0.5f;
    float state = 0.0f;
    float delayInSamples = 0.0f;
    double sampleRate = 44100.0;
};
