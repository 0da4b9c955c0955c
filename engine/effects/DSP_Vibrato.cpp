#include "DSP_Vibrato.h"

void DSP_Vibrato::prepare (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

void DSP_Vibrato::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
