#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Generated signals and measurements on them, shared by the DSP tests. */
namespace SignalMeasures
{
    /** Two channels of seeded uniform noise in [-0.5, 0.5), channel 0 first. */
    juce::AudioBuffer<float> makeNoise (int numSamples, unsigned seed);

    /** Two identical channels of amplitude x sin (2 pi f n / sampleRate). */
    juce::AudioBuffer<float> makeSine (int numSamples, double frequency, double sampleRate, float amplitude);

    /** Frequency of a steady tone from its rising zero crossings (interpolated
        between samples) over samples [start, end); 0 when fewer than two. */
    double estimateFrequency (const float* samples, int start, int end, double sampleRate);

    /** Energy centroid of samples [start, end) as a sample position; -1 when the
        range holds no energy. */
    double energyCentroid (const float* samples, int start, int end);

    /** Largest |x[i] - x[i - 1]| over samples [start, end). */
    float largestStep (const float* samples, int start, int end);

    /** Longest run of consecutive samples in [start, end) whose magnitude stays
        below a threshold. */
    int longestQuietRun (const float* samples, int start, int end, float threshold);

    /** A Hann-windowed tone burst of the given length added at each of the given
        positions, on every channel. */
    void addToneBursts (juce::AudioBuffer<float>& buffer, int firstPosition, int spacing, int burstLength,
                        double frequency, double sampleRate, float amplitude);

} // namespace SignalMeasures
