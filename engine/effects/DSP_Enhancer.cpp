#include "DSP_Enhancer.h"

void DSP_Enhancer::prepare (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

void DSP_Enhancer::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
