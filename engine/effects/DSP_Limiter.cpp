#include "DSP_Limiter.h"

void DSP_Limiter::prepare (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (sampleRate, maximumBlockSize);
}

void DSP_Limiter::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
