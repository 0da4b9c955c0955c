/*
 * Runs up to two channels through the filter bands that are on, in series and in place, then
 * blends the result with a copy of the input and scales it. process() cuts a block into pieces no
 * longer than the dry copy sized by prepare(), and processChunk() takes each piece through copy,
 * bands and blend in that order. Until prepare() has run, process() leaves the buffer untouched.
 */
#include "DSP_EQ.h"

DSP_EQ::DSP_EQ()
{
    for (auto& on : bandOn)
        on.store (true);
}

void DSP_EQ::prepare (double sampleRate, int maximumBlockSize)
{
    // At least one sample, because process() steps through a block by the dry copy's length and a
    // step of 0 would never end.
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
    if (! isValidBand (band))
        return;

    // A new Q acts on the next sample: the band's weights jump with its damping.
    auto& filter = bands[(size_t) band];
    // The getter is compared before and after, so only a Q that really changed in the filter snaps
    // the weights; a needless snap would also cut a gain glide short.
    const auto previous = filter.getQ();
    filter.setQ (q);

    if (filter.getQ() != previous)
        filter.snapWeights();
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
    if (! isValidBand (band))
        return;

    // A new response acts on the next sample, like a new Q.
    auto& filter = bands[(size_t) band];
    const auto previous = filter.getMode();
    filter.setMode (filterMode);

    if (filter.getMode() != previous)
        filter.snapWeights();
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

    const auto total = juce::jmin (numSamples, buffer.getNumSamples());
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    if (total <= 0 || numChannels <= 0)
        return;

    // Longer blocks than prepared for are taken in pieces that fit the dry copy.
    const auto chunk = dryBuffer.getNumSamples();

    for (int start = 0; start < total; start += chunk)
        processChunk (juce::dsp::AudioBlock<float> (buffer)
                          .getSubsetChannelBlock (0, (size_t) numChannels)
                          .getSubBlock ((size_t) start, (size_t) juce::jmin (chunk, total - start)));
}

void DSP_EQ::processChunk (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto numChannels = (int) block.getNumChannels();

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (dryBuffer.getWritePointer (c), block.getChannelPointer ((size_t) c), n);

    // A band that is off is not run at all, so its filter state stands still until it is switched
    // on again.
    for (size_t b = 0; b < bands.size(); ++b)
        if (bandOn[b].load())
            bands[b].process (block);

    const auto* const* dry = dryBuffer.getArrayOfReadPointers();
    // With one channel both pointers name channel 0; the loop below stops at numChannels, so that
    // channel is scaled just once.
    float* wet[2] = { block.getChannelPointer (0), block.getChannelPointer ((size_t) (numChannels - 1)) };

    for (int i = 0; i < n; ++i)
    {
        // One step per sample, shared by the channels: stepping per channel would give them
        // different gains and halve the glide time.
        const auto m = mix.getNextValue();
        const auto g = outputGain.getNextValue();

        // A mix of 0.25 with dry 0.8, wet 0.4 and gain 2 gives (0.6 + 0.1) x 2 = 1.4.
        for (int c = 0; c < numChannels; ++c)
            wet[c][i] = ((1.0f - m) * dry[c][i] + m * wet[c][i]) * g;
    }
}

void DSP_EQ::snapToTargets() noexcept
{
    mix.setCurrentAndTargetValue (mix.getTargetValue());
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());

    for (auto& band : bands)
        band.snapWeights();
}
