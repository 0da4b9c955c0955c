#include "DSP_Convolution.h"

void DSP_Convolution::prepare (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (sampleRate, maximumBlockSize);
}

void DSP_Convolution::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
