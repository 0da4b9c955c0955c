#include "DSP_Tremolo.h"

void DSP_Tremolo::prepare (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

void DSP_Tremolo::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
