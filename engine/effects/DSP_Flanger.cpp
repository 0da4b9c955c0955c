#include "DSP_Flanger.h"

void DSP_Flanger::prepare (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

void DSP_Flanger::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
