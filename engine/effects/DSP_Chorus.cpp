#include "DSP_Chorus.h"

void DSP_Chorus::prepare (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

void DSP_Chorus::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
