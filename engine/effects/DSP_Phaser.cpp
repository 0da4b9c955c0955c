#include "DSP_Phaser.h"

void DSP_Phaser::prepare (double sampleRate)
{
    juce::ignoreUnused (sampleRate);
}

void DSP_Phaser::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    juce::ignoreUnused (buffer, numSamples);
}
