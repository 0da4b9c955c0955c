#include "EarlyReflections.h"

#include <cmath>

const EarlyReflections::TapSet EarlyReflections::left {
    { 2.63946f, 6.86801f, 12.622f, 16.8486f, 45.2319f, 67.0587f, 79.9896f, 218.187f },
    { -0.982481f, 0.954737f, -0.917624f, 0.89083f, 0.721186f, -0.602907f, 0.537829f, -0.0743707f },
    { 7854.97f, 7628.0f, 7329.0f, 7118.0f, 5846.0f, 5026.0f, 4595.0f, 1763.0f }
};

const EarlyReflections::TapSet EarlyReflections::right {
    { 0.256252f, 28.8801f, 68.5852f, 93.1274f, 122.937f, 204.3f, 239.322f, 293.727f },
    { 0.998292f, -0.816733f, 0.595031f, -0.475514f, 0.348349f, -0.101761f, 0.0409091f, -0.000437212f },
    { 7985.0f, 6548.0f, 4973.0f, 4195.0f, 3412.0f, 1941.0f, 1522.0f, 1044.0f }
};

void EarlyReflections::prepare (double newSampleRate, const TapSet& taps)
{
    sampleRate = newSampleRate;
    buffer.assign ((size_t) juce::jmax (1, juce::roundToInt (newSampleRate)), 0.0f);
    writeIndex = 0;

    for (int k = 0; k < numTaps; ++k)
    {
        const auto tap = (size_t) k;
        tapDelays[tap] = (float) newSampleRate * taps.delaysMs[tap] * 0.001f;
        tapGains[tap] = taps.gains[tap];
        filters[tap].prepare (newSampleRate, 1, 1);
        filters[tap].setMode (0);
        // Held below half the sample rate, where the filter would turn unstable.
        filters[tap].setCutoff (juce::jmin (taps.cutoffs[tap], 0.49f * (float) newSampleRate));
    }

    prepared = true;
}

float EarlyReflections::processSample (float x) noexcept
{
    if (! prepared)
        return x;

    const auto length = (int) buffer.size();
    const auto lengthAsFloat = (float) length;
    const auto w = (float) writeIndex;
    float sum = 0.0f;

    for (size_t k = 0; k < (size_t) numTaps; ++k)
    {
        const auto position = std::fmod (w - tapDelays[k] + lengthAsFloat, lengthAsFloat);
        const auto index = juce::jlimit (0, length - 1, (int) position);
        const auto fraction = position - (float) index;
        const auto value = (1.0f - fraction) * buffer[(size_t) ((index - 1 + length) % length)]
                         + fraction * buffer[(size_t) index];
        sum += filters[k].processSample (0, value * tapGains[k]);
    }

    buffer[(size_t) writeIndex] = x;

    if (++writeIndex == length)
        writeIndex = 0;

    return sum;
}
