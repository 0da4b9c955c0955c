#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <vector>

/** Small signal helpers shared by the effect-engine tests. */
namespace EffectTestHelpers
{
    /** Runs an engine over silence, so its ramps (which rise from 0 after the
        first prepare) reach their targets before a measurement starts. */
    template <typename Engine>
    void settle (Engine& engine, int numSamples, int blockSize = 512)
    {
        juce::AudioBuffer<float> silence (2, blockSize);

        for (int done = 0; done < numSamples; done += blockSize)
        {
            silence.clear();
            engine.process (silence, juce::jmin (blockSize, numSamples - done));
        }
    }

    /** Runs an engine over the whole buffer in place, in blocks of the given size. */
    template <typename Engine>
    void processInBlocks (Engine& engine, juce::AudioBuffer<float>& buffer, int blockSize = 512)
    {
        const auto total = buffer.getNumSamples();

        for (int start = 0; start < total; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, total - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            engine.process (block, n);
        }
    }

    /** A two-channel buffer whose samples come from a function of (channel, index). */
    inline juce::AudioBuffer<float> makeSignal (int numSamples, const std::function<float (int, int)>& sample)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, sample (c, i));

        return buffer;
    }

    /** Seeded uniform white noise in [-amplitude, amplitude), independent per channel. */
    inline juce::AudioBuffer<float> noise (int numSamples, float amplitude, juce::int64 seed = 1)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    inline double rms (const float* samples, int numSamples)
    {
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            sum += (double) samples[i] * samples[i];

        return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
    }

    inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
    {
        return rms (buffer.getReadPointer (channel, start), numSamples);
    }

    inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

    /** True when every sample is finite and no larger than the limit in magnitude. */
    inline bool finiteAndBounded (const juce::AudioBuffer<float>& buffer, float limit)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = buffer.getSample (c, i);

                if (! std::isfinite (x) || std::abs (x) > limit)
                    return false;
            }

        return true;
    }

    /** Level of the difference between two buffers of one size relative to the
        first one's level, in dB over all channels; -400 when they are equal. */
    inline double residualDecibels (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other)
    {
        double signal = 0.0, difference = 0.0;

        for (int c = 0; c < reference.getNumChannels(); ++c)
            for (int i = 0; i < reference.getNumSamples(); ++i)
            {
                const auto x = (double) reference.getSample (c, i);
                const auto d = (double) other.getSample (c, i) - x;
                signal += x * x;
                difference += d * d;
            }

        return difference > 0.0 ? 10.0 * std::log10 (difference / signal) : -400.0;
    }

    /** Runs an engine over the given number of samples of silence, then over a
        copy of the input in blocks, and returns what it made of the input. */
    template <typename Engine>
    juce::AudioBuffer<float> renderAfterSilence (Engine& engine, int silentSamples, const juce::AudioBuffer<float>& input,
                                                 int blockSize = 512)
    {
        settle (engine, silentSamples, blockSize);
        auto output = input;
        processInBlocks (engine, output, blockSize);
        return output;
    }

    /** Index of the largest magnitude in [start, end). */
    inline int peakIndex (const float* samples, int start, int end)
    {
        auto best = start;

        for (int i = start; i < end; ++i)
            if (std::abs (samples[i]) > std::abs (samples[best]))
                best = i;

        return best;
    }
} // namespace EffectTestHelpers
