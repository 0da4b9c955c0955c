#include "ModulatedDelay.h"

#include "RingTap.h"

#include <algorithm>
#include <cmath>

ModulatedDelay::ModulatedDelay()
{
    random.setSeedRandomly();
    random.setSeedRandomly();
}

void ModulatedDelay::prepare (double newSampleRate)
{
    prepare (newSampleRate, juce::roundToInt (newSampleRate));
}

void ModulatedDelay::prepare (double newSampleRate, int bufferLength)
{
    sampleRate = (float) newSampleRate;
    const auto length = juce::jmax (2, bufferLength);

    if (buffer.getNumChannels() != 1 || buffer.getNumSamples() != length)
        buffer.setSize (1, length);

    buffer.clear();
    writeIndex = 0;

    rate = (double) random.nextFloat() * juce::MathConstants<double>::pi * 0.5;
    phase = juce::jlimit (0.0, juce::MathConstants<double>::twoPi,
                          (double) random.nextFloat() * juce::MathConstants<double>::pi * 2.0);
    phaseIncrement = rate * juce::MathConstants<double>::twoPi / sampleRate;
}

inline float ModulatedDelay::nextModulation() noexcept
{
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

    return modulation;
}

inline float ModulatedDelay::read (int position, float modulation) const noexcept
{
    // Keep the read inside the buffer whatever the caller set: the tap holds the
    // delay inside [0, length - 2].
    return RingTap::behind (position, buffer.getNumSamples(), modulation + delay).read (buffer.getReadPointer (0));
}

float ModulatedDelay::processSample (float x) noexcept
{
    const auto length = buffer.getNumSamples();

    if (length == 0)
        return 0.0f;

    const auto y = read (writeIndex, nextModulation());

    buffer.getWritePointer (0)[writeIndex] = x;
    if (++writeIndex == length)
        writeIndex = 0;

    return y;
}

void ModulatedDelay::process (float* samples, int numSamples) noexcept
{
    for (int k = 0; k < numSamples; ++k)
        samples[k] = processSample (samples[k]);
}

void ModulatedDelay::readBlock (float* destination, int numSamples) noexcept
{
    const auto length = buffer.getNumSamples();

    if (length == 0)
    {
        std::fill (destination, destination + juce::jmax (0, numSamples), 0.0f);
        return;
    }

    jassert (numSamples <= (int) delay + 1);
    auto position = writeIndex;

    if (triangle == 0)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            destination[k] = read (position, nextModulation());

            if (++position == length)
                position = 0;
        }

        return;
    }

    // The triangle is linear in the phase: in half-cycles u = phase / pi the
    // modulation is depth x u on the way up and depth x (2 - u) on the way down,
    // so the block needs no per-sample division or double precision. The
    // delays are formed first, in a loop without memory access, then read.
    constexpr auto pi = juce::MathConstants<double>::pi;
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;
    const auto start = (float) (phase / pi);
    const auto step = (float) (phaseIncrement / pi);
    jassert ((float) numSamples * step < 1.0f);

    const auto modulationDepth = depth, baseDelay = delay;
    const auto* samples = buffer.getReadPointer (0);
    constexpr int chunk = 32;
    float delays[chunk];

    for (int done = 0; done < numSamples; done += chunk)
    {
        const auto count = juce::jmin (chunk, numSamples - done);

        // The delays first, in a loop of plain arithmetic that runs on vectors:
        // for u in [0, 4) the triangle is 1 - ||u - 2| - 1|. (Any comparison of
        // floats in it, for the clamp or the wraps, would keep it scalar.)
        for (int k = 0; k < count; ++k)
        {
            const auto u = start + (float) (done + k) * step;
            delays[k] = modulationDepth * (1.0f - std::abs (std::abs (u - 2.0f) - 1.0f)) + baseDelay;
        }

        // Then the reads, each at its own write position.
        for (int k = 0; k < count; ++k)
        {
            auto at = position + k;
            at -= at >= length ? length : 0;
            destination[done + k] = RingTap::behind (at, length, delays[k]).read (samples);
        }

        position += count;
        if (position >= length)
            position -= length;
    }

    phase += phaseIncrement * numSamples;
    while (phase >= twoPi)
        phase -= twoPi;
}

void ModulatedDelay::writeBlock (const float* source, int numSamples) noexcept
{
    const auto length = buffer.getNumSamples();

    if (length == 0)
        return;

    auto* samples = buffer.getWritePointer (0);

    for (int k = 0; k < numSamples; ++k)
    {
        samples[writeIndex] = source[k];
        if (++writeIndex == length)
            writeIndex = 0;
    }
}
