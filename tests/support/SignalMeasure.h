#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>

/**
    Small measurements on rendered test signals: level, peak, the complex
    amplitude of one frequency, and block-wise driving of an engine. Everything
    is computed in double precision.
*/
namespace SignalMeasure
{
    inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

    /** RMS of a channel over [start, start + count) in dBFS (a full-scale sine is -3 dB). */
    inline double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
    {
        double sum = 0.0;
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = start; i < start + count; ++i)
            sum += (double) samples[i] * (double) samples[i];

        return toDb (std::sqrt (sum / count));
    }

    /** The energy of the difference of two renders over the energy of the
        second, in dB, over the second's channels and length (the first must
        have at least as many of each). */
    inline double differenceDb (const juce::AudioBuffer<float>& rendered, const juce::AudioBuffer<float>& reference)
    {
        double difference = 0.0, energy = 0.0;

        for (int ch = 0; ch < reference.getNumChannels(); ++ch)
        {
            for (int i = 0; i < reference.getNumSamples(); ++i)
            {
                const auto r = (double) reference.getSample (ch, i);
                const auto d = (double) rendered.getSample (ch, i) - r;
                difference += d * d;
                energy += r * r;
            }
        }

        return 10.0 * std::log10 (std::max (difference, 1.0e-30) / std::max (energy, 1.0e-30));
    }

    /** Largest magnitude of a channel over [start, start + count). */
    inline float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
    {
        return buffer.getMagnitude (channel, start, count);
    }

    /** Mean of a channel over [start, start + count). */
    inline double mean (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
    {
        double sum = 0.0;
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = start; i < start + count; ++i)
            sum += samples[i];

        return sum / count;
    }

    /** The complex amplitude of frequency f in a channel over [start, start + count),
        normalised so that a sin (2 pi f n / rate) gives magnitude a. Exact for a
        count holding whole periods. */
    inline std::complex<double> tone (const juce::AudioBuffer<float>& buffer, int channel, int start, int count,
                                      double frequency, double sampleRate)
    {
        std::complex<double> sum;
        const auto* samples = buffer.getReadPointer (channel);
        const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;

        for (int i = start; i < start + count; ++i)
            sum += (double) samples[i] * std::polar (1.0, -w * i);

        return sum * (2.0 / count);
    }

    /** The same analysis on a plain array (an impulse response: the frequency response). */
    inline std::complex<double> dft (const float* samples, int count, double frequency, double sampleRate)
    {
        std::complex<double> sum;
        const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;

        for (int i = 0; i < count; ++i)
            sum += (double) samples[i] * std::polar (1.0, -w * i);

        return sum;
    }

    /** Runs process (buffer, n) over a copy of the input, block by block with the
        given block sizes repeated cyclically, and returns the output. */
    template <typename Process>
    juce::AudioBuffer<float> processInBlocks (const juce::AudioBuffer<float>& input, std::initializer_list<int> blockSizes,
                                              Process&& process)
    {
        juce::AudioBuffer<float> output (input);
        const auto maximum = *std::max_element (blockSizes.begin(), blockSizes.end());
        juce::AudioBuffer<float> block (input.getNumChannels(), maximum);
        auto size = blockSizes.begin();

        for (int start = 0; start < input.getNumSamples();)
        {
            const auto n = juce::jmin (*size, input.getNumSamples() - start);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, output, ch, start, n);

            process (block, n);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                output.copyFrom (ch, start, block, ch, 0, n);

            start += n;

            if (++size == blockSizes.end())
                size = blockSizes.begin();
        }

        return output;
    }

    /** processInBlocks with one block size, driving an engine's process (buffer, n). */
    template <typename Engine>
    juce::AudioBuffer<float> runInBlocks (Engine& engine, const juce::AudioBuffer<float>& input, int blockSize)
    {
        return processInBlocks (input, { blockSize },
                                [&engine] (juce::AudioBuffer<float>& block, int n) { engine.process (block, n); });
    }
} // namespace SignalMeasure
