#include "DSP_Compressor.h"

void DSP_Compressor::prepare (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (sampleRate, maximumBlockSize);
}

void DSP_Compressor::process (const juce::dsp::AudioBlock<float>& block, int numSamples)
{
    juce::ignoreUnused (block, numSamples);
}
