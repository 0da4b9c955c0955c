#include "DSP_Saturation.h"

void DSP_Saturation::prepare (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

void DSP_Saturation::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
