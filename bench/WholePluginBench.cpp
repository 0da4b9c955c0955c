// The whole plug-in at 48 kHz, in 512- and 64-sample blocks, with both chains
// empty ("empty_chains") and with all sixteen effects active in both chains
// ("full_chains": 2 s impulses in both convolutions, a 5 s reverb, a
// +7 semitone pitch shift and a 12-notch phaser). The input is steady noise,
// in which the classifier finds no onsets, so the attack half is silent (its
// Pitch Shifter sleeps); "full_chains_hits" plays a decaying noise hit every
// 250 ms instead, which keeps both halves busy.
//
// Counters, over 16 s of audio after a second of warm-up:
// - "core_share": the audio thread's CPU time over the audio's duration, the
//   share of one core the plug-in needs (1 = a whole core);
// - "p99_block_share", "worst_block_share": the 99th percentile and the largest
//   wall-clock time of one block over the block's duration; above 1 a block
//   came out later than a real-time host needs it; on a shared machine these
//   include time the thread spent preempted;
// - "p99_block_cpu_share": the 99th percentile of one block's CPU time over the
//   block's duration, what the block itself costs even when preempted;
// - "realtime_factor": seconds of audio per CPU second (1 / core_share).

#include "engine/KalvoraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double timedSeconds = 16.0;
    constexpr double warmUpSeconds = 1.0;
    constexpr double impulseSeconds = 2.0;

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

        Host (bool fullChains, int blockSize)
        {
            processor.setPlayHead (this);
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);

            if (! fullChains)
                return;

            folder.createDirectory();
            processor.loadAttackImpulse (writeImpulse (folder, "attack", impulseSeconds, 1));
            processor.loadSustainImpulse (writeImpulse (folder, "sustain", impulseSeconds, 2));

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

    enum class Input
    {
        steadyNoise, // the classifier finds no onsets: the attack half is silent
        hits         // a decaying noise hit every 250 ms: both halves are busy
    };

    /** One second of input, played in a loop. */
    juce::AudioBuffer<float> makeInput (Input kind)
    {
        juce::Random random (3);
        const auto length = (int) sampleRate;
        const auto hitSpacing = length / 4;
        juce::AudioBuffer<float> input (2, length);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < length; ++i)
            {
                const auto envelope = kind == Input::hits ? std::exp (-(float) (i % hitSpacing) / (0.05f * (float) sampleRate)) : 1.0f;
                input.setSample (channel, i, 0.5f * envelope * (random.nextFloat() * 2.0f - 1.0f));
            }
        }

        return input;
    }

    void wholePlugin (benchmark::State& state, bool fullChains, Input kind)
    {
        const auto blockSize = (int) state.range (0);
        Host host (fullChains, blockSize);

        const auto input = makeInput (kind);
        juce::AudioBuffer<float> block (2, blockSize);
        int position = 0;

        juce::MidiBuffer midi;
        const auto processOneBlock = [&]
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (channel, i, input.getSample (channel, (position + i) % input.getNumSamples()));

            position = (position + blockSize) % input.getNumSamples();
            host.processor.processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        };

        // Past the update pass and the impulses' fades before timing.
        for (int i = 0; i < (int) (warmUpSeconds * sampleRate) / blockSize; ++i)
            processOneBlock();

        std::vector<double> blockSeconds, blockCpuSeconds;
        blockSeconds.reserve ((size_t) state.max_iterations);
        blockCpuSeconds.reserve ((size_t) state.max_iterations);

        const auto start = threadSeconds();
        for (auto _ : state)
        {
            const auto blockStart = std::chrono::steady_clock::now();
            const auto blockCpuStart = threadSeconds();
            processOneBlock();
            blockCpuSeconds.push_back (threadSeconds() - blockCpuStart);
            blockSeconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - blockStart).count());
        }
        const auto cpuSeconds = threadSeconds() - start;

        const auto blockDuration = blockSize / sampleRate;
        const auto audioSeconds = (double) state.iterations() * blockDuration;
        const auto percentile99 = [] (std::vector<double>& seconds)
        {
            std::sort (seconds.begin(), seconds.end());
            return seconds[(size_t) ((double) (seconds.size() - 1) * 0.99)];
        };
        const auto p99 = percentile99 (blockSeconds);
        const auto p99Cpu = percentile99 (blockCpuSeconds);

        state.counters["core_share"] = cpuSeconds / audioSeconds;
        state.counters["p99_block_share"] = p99 / blockDuration;
        state.counters["worst_block_share"] = blockSeconds.back() / blockDuration;
        state.counters["p99_block_cpu_share"] = p99Cpu / blockDuration;
        state.counters["realtime_factor"] = audioSeconds / cpuSeconds;
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    constexpr benchmark::IterationCount blocksFor (int blockSize)
    {
        return (benchmark::IterationCount) (timedSeconds * sampleRate) / blockSize;
    }
} // namespace

BENCHMARK_CAPTURE (wholePlugin, full_chains, true, Input::steadyNoise)->Arg (512)->Iterations (blocksFor (512))->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (wholePlugin, full_chains, true, Input::steadyNoise)->Arg (64)->Iterations (blocksFor (64))->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (wholePlugin, full_chains_hits, true, Input::hits)->Arg (512)->Iterations (blocksFor (512))->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (wholePlugin, full_chains_hits, true, Input::hits)->Arg (64)->Iterations (blocksFor (64))->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (wholePlugin, empty_chains, false, Input::steadyNoise)->Arg (512)->Iterations (blocksFor (512))->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (wholePlugin, empty_chains, false, Input::steadyNoise)->Arg (64)->Iterations (blocksFor (64))->Unit (benchmark::kMicrosecond);
