/*
 * Builds repeatable test signals and measures plain sample arrays for pitch, energy position,
 * jumps and quiet stretches. No function keeps state between calls, so they can be used in any
 * order. Ranges are half-open and indexed from the start of the array, so a centroid is an
 * absolute position, not an offset from start.
 */
#include "SignalMeasures.h"

#include <cmath>
#include <random>

namespace SignalMeasures
{
    juce::AudioBuffer<float> makeNoise (int numSamples, unsigned seed)
    {
        // The generator's sequence is fixed by the C++ standard but the distribution's mapping is
        // not, so exact values may differ between standard libraries.
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, distribution (generator));

        return buffer;
    }

    juce::AudioBuffer<float> makeSine (int numSamples, double frequency, double sampleRate, float amplitude)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        return buffer;
    }

    double estimateFrequency (const float* x, int start, int end, double sampleRate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;

        // Starting at 1 or later keeps x[i - 1] inside the array; with a later start, the sample
        // just before the range is read too.
        for (int i = juce::jmax (1, start); i < end; ++i)
        {
            // Being strict on one side only counts a sample of exactly zero once, and keeps the
            // divisor below from being zero.
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                // For -0.25 followed by 0.75 this adds 0.25 to the earlier index.
                const auto position = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);

                if (crossings == 0)
                    first = position;

                last = position;
                ++crossings;
            }
        }

        if (crossings < 2)
            return 0.0;

        // Crossings enclose one period fewer than their count: at 10, 110 and 210 with a rate of
        // 48000, 2 * 48000 / 200 gives 480 Hz.
        return (double) (crossings - 1) * sampleRate / (last - first);
    }

    double energyCentroid (const float* x, int start, int end)
    {
        double energy = 0.0, moment = 0.0;

        for (int i = start; i < end; ++i)
        {
            const auto e = (double) x[i] * (double) x[i];
            energy += e;
            moment += e * (double) i;
        }

        return energy > 0.0 ? moment / energy : -1.0;
    }

    float largestStep (const float* x, int start, int end)
    {
        float largest = 0.0f;

        for (int i = juce::jmax (1, start); i < end; ++i)
            largest = juce::jmax (largest, std::abs (x[i] - x[i - 1]));

        return largest;
    }

    int longestQuietRun (const float* x, int start, int end, float threshold)
    {
        int longest = 0, run = 0;

        for (int i = start; i < end; ++i)
        {
            // A sample equal to the threshold ends the run.
            run = std::abs (x[i]) < threshold ? run + 1 : 0;
            longest = juce::jmax (longest, run);
        }

        return longest;
    }

    void addToneBursts (juce::AudioBuffer<float>& buffer, int firstPosition, int spacing, int burstLength,
                        double frequency, double sampleRate, float amplitude)
    {
        // Only bursts that fit whole are added, and spacing must be positive for the loop to
        // advance.
        for (int position = firstPosition; position + burstLength <= buffer.getNumSamples(); position += spacing)
        {
            for (int i = 0; i < burstLength; ++i)
            {
                // The window rises from 0 to 1 at mid-burst, so bursts start without a click.
                const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / burstLength);
                const auto value = (float) (amplitude * window
                                            * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.addSample (ch, position + i, value);
            }
        }
    }

} // namespace SignalMeasures
