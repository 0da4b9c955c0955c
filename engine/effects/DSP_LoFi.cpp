#include "DSP_LoFi.h"

void DSP_LoFi::prepare (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

void DSP_LoFi::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
