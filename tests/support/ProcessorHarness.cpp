/*
 * Renders test audio through one processor instance the way a host would: the constructor prepares
 * it, the setters write parameter values, and process() cuts the input into blocks, runs them in
 * order and joins the results. The same processor serves every call, so state it carries passes
 * from one render to the next, which is what settle() relies on. The static helpers stand apart
 * from that path and build inputs or inspect a convolution engine.
 */
#include "ProcessorHarness.h"

#include <cmath>

ProcessorHarness::ProcessorHarness (double rate, int size, bool withPlayHead)
    : sampleRate (rate), blockSize (size)
{
    processor.setPlayHead (withPlayHead ? this : nullptr);
    // JUCE's getSampleRate() and getBlockSize() return what this call stores, not the arguments of
    // prepareToPlay, so it comes first.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void ProcessorHarness::setPlain (const juce::String& id, float plainValue)
{
    auto* parameter = processor.findParameter (id);
    // Where assertions are compiled out, an unknown ID fails every cast below and nothing is set.
    jassert (parameter != nullptr);

    // Each type converts through its own range. Int and choice values are truncated first, so 2.9
    // acts as 2; any other type is treated as a switch that is on above 0.5.
    if (auto* f = dynamic_cast<juce::velk::CustomAudioParameterFloat*> (parameter))
        f->setValue (f->getRange().convertTo0to1 (plainValue));
    else if (auto* i = dynamic_cast<juce::velk::CustomAudioParameterInt*> (parameter))
        i->setValue (i->convertTo0to1 ((int) plainValue));
    else if (auto* c = dynamic_cast<juce::velk::CustomAudioParameterChoice*> (parameter))
        c->setValue (c->convertTo0to1 ((int) plainValue));
    else if (auto* d = dynamic_cast<juce::velk::CustomAudioParameterDoubleLog*> (parameter))
        d->setValue ((float) d->convertTo0to1 (plainValue));
    else if (parameter != nullptr)
        parameter->setValue (plainValue > 0.5f ? 1.0f : 0.0f);
}

void ProcessorHarness::setNormalised (const juce::String& id, float normalisedValue)
{
    if (auto* parameter = processor.findParameter (id))
        parameter->setValue (normalisedValue);
}

void ProcessorHarness::setChainRow (ChainHalf half, EffectType type, int row)
{
    // Row -1 maps to 0, row 0 to 1/16 and row 15 to 1; the row is not range-checked.
    processor.getEffectSlot (half, type).index->setValue ((float) (row + 1) / 16.0f);
}

juce::AudioBuffer<float> ProcessorHarness::process (const juce::AudioBuffer<float>& input)
{
    const auto total = input.getNumSamples();
    // The wider of the two counts leaves room for every output channel; those without input start
    // each block silent.
    const auto channels = juce::jmax (input.getNumChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (channels, total);
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488.
        const auto n = juce::jmin (blockSize, total - start);
        block.setSize (channels, n, false, false, true);
        block.clear();

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        processor.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    // A host's message thread hears of a new latency between blocks.
    processor.reportLatencyToHost();
    return output;
}

void ProcessorHarness::settle (int numSamples)
{
    juce::AudioBuffer<float> silence (2, numSamples);
    silence.clear();
    process (silence);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ProcessorHarness::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setIsPlaying (true);
    return info;
}

int ProcessorHarness::storedImpulseLength (KalvoraAudioProcessor& processor, ChainHalf half)
{
    auto& engine = engineOf (processor.getEngines().convolution, half);

    if (! engine.waitForLoader (20000))
        return -1;

    // Holding the locked pointer keeps the queue alive while its builder is read. A missing queue
    // gives the same -1 as a failed wait.
    const auto queue = engine.getConvolution().getState().getEngineQueue().lock();
    return queue != nullptr ? queue->getBuilder().getStoredImpulse().getNumSamples() : -1;
}

juce::AudioBuffer<float> ProcessorHarness::impulse (int numSamples, float height, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, 0, height);

    return buffer;
}

juce::AudioBuffer<float> ProcessorHarness::sine (int numSamples, double frequency, double rate, float amplitude,
                                                 int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    return buffer;
}

juce::AudioBuffer<float> ProcessorHarness::noise (int numSamples, float amplitude, int numChannels, juce::int64 seed)
{
    // One generator runs on from channel to channel, so the channels differ while a seed still
    // repeats exactly.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}
