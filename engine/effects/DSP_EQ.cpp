#include "DSP_EQ.h"

DSP_EQ::DSP_EQ()
{
    for (auto& on : bandOn)
        on.store (true);
}

void DSP_EQ::prepare (double sampleRate, int maximumBlockSize)
{
    maximumBlockSize = juce::jmax (1, maximumBlockSize);

    for (auto& band : bands)
        band.prepare (sampleRate, maximumBlockSize, 2);

    mix.reset (sampleRate, 0.05);
    outputGain.reset (sampleRate, 0.05);

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maximumBlockSize)
        dryBuffer.setSize (2, maximumBlockSize);

    dryBuffer.clear();
    prepared = true;
}

//==============================================================================
void DSP_EQ::setBandOn (int band, bool shouldBeOn) noexcept
{
    if (isValidBand (band))
        bandOn[(size_t) band].store (shouldBeOn);
}

void DSP_EQ::setBandQ (int band, float q) noexcept
{
    if (isValidBand (band))
        bands[(size_t) band].setQ (q);
}

void DSP_EQ::setBandGain (int band, float gain) noexcept
{
    if (isValidBand (band))
        bands[(size_t) band].setGain (gain);
}

void DSP_EQ::setBandFrequency (int band, float frequency) noexcept
{
    if (isValidBand (band))
        bands[(size_t) band].setCutoff (frequency);
}

void DSP_EQ::setBandType (int band, int filterMode) noexcept
{
    if (isValidBand (band))
        bands[(size_t) band].setMode (filterMode);
}

void DSP_EQ::setMix (float wetProportion) noexcept
{
    mix.setTargetValue (wetProportion);
}

void DSP_EQ::setOutputGain (float gain) noexcept
{
    outputGain.setTargetValue (gain);
}

//==============================================================================
void DSP_EQ::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared)
        return;

    const auto n = juce::jmin (numSamples, buffer.getNumSamples(), dryBuffer.getNumSamples());
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    if (n <= 0 || numChannels <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, n);

    const auto block = juce::dsp::AudioBlock<float> (buffer)
                           .getSubsetChannelBlock (0, (size_t) numChannels)
                           .getSubBlock (0, (size_t) n);

    for (size_t b = 0; b < bands.size(); ++b)
        if (bandOn[b].load())
            bands[b].process (block);

    auto* const* wet = buffer.getArrayOfWritePointers();
    const auto* const* dry = dryBuffer.getArrayOfReadPointers();

    for (int i = 0; i < n; ++i)
    {
        const auto m = mix.getNextValue();
        const auto g = outputGain.getNextValue();

        for (int c = 0; c < numChannels; ++c)
            wet[c][i] = ((1.0f - m) * dry[c][i] + m * wet[c][i]) * g;
    }
}
