// The whole plug-in at 48 kHz in 512-sample blocks, as a real-time factor:
// seconds of audio processed per second of the audio thread's CPU time (one
// core). "full_chains" puts all sixteen effects, active, in both chains, with
// long impulses (3 s attack, 10 s sustain), a 5 s reverb, a +7 semitone pitch
// shift and a 12-notch phaser; "empty_chains" leaves both chains empty.

#include "engine/KalvoraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int timedBlocks = 1500; // 16 s of audio

    double threadSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    /** A stereo impulse of decaying noise written as a WAV file. */
    juce::File writeImpulse (const juce::File& folder, const juce::String& name, double seconds, juce::int64 seed)
    {
        const auto length = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> impulse (2, length);
        juce::Random random (seed);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                impulse.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-6.9f * (float) i / (float) length));

        const auto file = folder.getChildFile (name + ".wav");
        auto stream = file.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (impulse, 0, length);
        return file;
    }

    struct Host : juce::AudioPlayHead
    {
        KalvoraAudioProcessor processor;
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("kalvora-bench-impulses", "", false);

        explicit Host (bool fullChains)
        {
            processor.setPlayHead (this);
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);

            if (! fullChains)
                return;

            folder.createDirectory();
            processor.loadAttackImpulse (writeImpulse (folder, "attack", 3.0, 1));
            processor.loadSustainImpulse (writeImpulse (folder, "sustain", 10.0, 2));

            for (auto half : { ChainHalf::attack, ChainHalf::sustain })
            {
                auto& chain = processor.getChainParameters (half);

                for (int i = 0; i < numEffectTypes; ++i)
                {
                    const auto& slot = processor.getEffectSlot (half, static_cast<EffectType> (i));
                    slot.index->setValue ((float) (i + 1) / 16.0f);
                    slot.active->setValue (1.0f);
                }

                chain.reverb.time->setPlainValue (5000.0f);
                chain.pitchShifter.semitones->setValue (chain.pitchShifter.semitones->convertTo0to1 (7));
                chain.phaser.notches->setValue (chain.phaser.notches->convertTo0to1 (12));

                engineOf (processor.getEngines().convolution, half).waitForLoader (60000);
            }
        }

        ~Host() override { folder.deleteRecursively(); }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            return info;
        }
    };
} // namespace

static void BM_WholePlugin (benchmark::State& state, bool fullChains)
{
    Host host (fullChains);

    juce::Random random (3);
    juce::AudioBuffer<float> input (2, blockSize), block (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    const auto processOneBlock = [&]
    {
        block.makeCopyOf (input, true);
        host.processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    };

    // Past the update pass and the impulses' fades before timing.
    for (int i = 0; i < 200; ++i)
        processOneBlock();

    const auto start = threadSeconds();
    for (auto _ : state)
        processOneBlock();
    const auto cpuSeconds = threadSeconds() - start;

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_factor"] = audioSeconds / cpuSeconds;
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK_CAPTURE (BM_WholePlugin, full_chains, true)->Iterations (timedBlocks)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_WholePlugin, empty_chains, false)->Iterations (timedBlocks)->Unit (benchmark::kMicrosecond);
