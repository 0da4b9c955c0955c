#include "DSP_StereoTools.h"

void DSP_StereoTools::prepare (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

void DSP_StereoTools::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
