#include "engine/KalvoraAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** A host with a fixed tempo around one prepared processor. */
    struct Host : juce::AudioPlayHead
    {
        KalvoraAudioProcessor processor;

        explicit Host (bool everyEffectInBothChains)
        {
            processor.setPlayHead (this);
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);

            if (everyEffectInBothChains)
                for (int i = 0; i < numEffectTypes; ++i)
                    for (auto half : { ChainHalf::attack, ChainHalf::sustain })
                        processor.getEffectSlot (half, static_cast<EffectType> (i)).index->setValue ((float) (i + 1) / 16.0f);
        }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            return info;
        }
    };

    juce::AudioBuffer<float> noiseBlock()
    {
        juce::Random random (3);
        juce::AudioBuffer<float> block (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        return block;
    }
} // namespace

/** One update pass with all 32 effects in their chains (synced delays included). */
static void BM_UpdatePassAllEffectsInChains (benchmark::State& state)
{
    Host host (true);

    for (auto _ : state)
        host.processor.updateParameters();

    state.SetLabel ("per pass");
}
BENCHMARK (BM_UpdatePassAllEffectsInChains);

/** One 512-sample stereo block at 48 kHz with both chains empty: the classifier,
    alignment, output gain, mix, displays and clamp. */
static void BM_ProcessBlockEmptyChains (benchmark::State& state)
{
    Host host (false);
    const auto input = noiseBlock();
    auto block = input;
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        host.processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel ("per 512-sample block, items = stereo samples");
}
BENCHMARK (BM_ProcessBlockEmptyChains);

/** The same block with a parameter change before it, so the update pass runs too. */
static void BM_ProcessBlockWithUpdatePass (benchmark::State& state)
{
    Host host (true);
    const auto input = noiseBlock();
    auto block = input;
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        host.processor.paramsDirty = true;
        block.makeCopyOf (input, true);
        host.processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessBlockWithUpdatePass);
