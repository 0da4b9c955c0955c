#include "ModulatedDelay.h"

#include <cmath>

ModulatedDelay::ModulatedDelay()
{
    random.setSeedRandomly();
    random.setSeedRandomly();
}

void ModulatedDelay::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    const auto length = juce::roundToInt (newSampleRate);

    if (buffer.getNumChannels() != 1 || buffer.getNumSamples() != length)
        buffer.setSize (1, length);

    buffer.clear();
    writeIndex = 0;

    rate = (double) random.nextFloat() * juce::MathConstants<double>::pi * 0.5;
    phase = juce::jlimit (0.0, juce::MathConstants<double>::twoPi,
                          (double) random.nextFloat() * juce::MathConstants<double>::pi * 2.0);
    phaseIncrement = rate * juce::MathConstants<double>::twoPi / sampleRate;
}

float ModulatedDelay::processSample (float x) noexcept
{
    const auto length = buffer.getNumSamples();

    if (length == 0)
        return 0.0f;

    constexpr auto pi = juce::MathConstants<double>::pi;
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    float modulation = 0.0f;

    if (depth != 0.0f)
    {
        double lfo;

        if (triangle != 0)
        {
            const auto q = 2.0 * phase / pi;
            lfo = phase < pi ? q - 1.0 : 3.0 - q;
        }
        else
        {
            lfo = -std::cos (phase);
        }

        modulation = (float) (lfo * 0.5 + 0.5) * depth;
    }

    phase += phaseIncrement;
    while (phase >= twoPi)
        phase -= twoPi;

    // Keep the read position inside the buffer whatever the caller set.
    const auto maximumDelay = (float) (length - 2);
    auto readPosition = (float) writeIndex - juce::jlimit (0.0f, maximumDelay, modulation + delay) + (float) length;

    if (readPosition >= (float) length)
        readPosition -= (float) length;

    auto i = (int) readPosition;
    const auto fraction = readPosition - (float) i;
    i = juce::jmin (i, length - 1);
    const auto j = i == 0 ? length - 1 : i - 1;

    auto* samples = buffer.getWritePointer (0);
    const auto y = samples[j] + (samples[i] - samples[j]) * fraction;

    samples[writeIndex] = x;
    if (++writeIndex == length)
        writeIndex = 0;

    return y;
}
