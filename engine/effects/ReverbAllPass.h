#pragma once

#include "engine/effects/ModulatedDelay.h"

/**
    A diffusing stage of the reverb's late field on a modulated delay: the
    delay's input is the new sample plus half the stage's previous output, and
    the output is 0.75 x (delayed - half the input). Its loop gain is 0.375, so
    it is stable for any delay.

    Users set delayInSamples and the delay's delay and depth directly. Audio
    thread only; prepare() allocates when the rounded sample rate changes.
*/
class ReverbAllPass
{
public:
    /** Prepares the delay (one second of silence) and clears the state. */
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        line.prepare (newSampleRate);
        state = 0.0f;
    }

    /** One sample through the stage. */
    float processSample (float x) noexcept
    {
        const auto delayed = line.processSample (state * coefficient + x);
        const auto y = (delayed - x * coefficient) * 0.75f;
        state = y;
        return y;
    }

    ModulatedDelay line;
    static constexpr float coefficient = 0.5f;
    float state = 0.0f;
    float delayInSamples = 0.0f;
    double sampleRate = 44100.0;
};
