// Stereo convolution at 48 kHz with impulses of 0.1 to 60 s, in host blocks of
// 64, 256, 512 and 1024 samples and in an uneven sequence (seeded lengths of
// 1 .. 512): our MultichannelConvolutionEngine (head 256, distributed tail, as
// the plug-in builds it) against juce::dsp::Convolution with the same head size
// and, when it was found at configure time, zita-convolver (fixed blocks only:
// its quantum is fixed), all in the same run.
//
// Reported per block: the average time, the worst time ("worst_us") and the
// 99th percentile ("p99_us"), in the calling thread's CPU time so that a
// preempted block on a busy machine does not count as a slow one, and the
// 99th percentile of each block's time as a share of its real-time duration
// ("p99_share", 1 = the whole block). "core_share" is the whole process's CPU
// time (every thread, so zita's background threads count too) over the audio
// time processed: the share of a core the convolution takes. For ours, the
// memory the engine holds ("memory_MB").
//
// Convolution/load/60s measures, in wall-clock time, how long a 60 s stereo
// impulse file takes from the load request to the first wet output of it that
// a ConvolutionProcessor running 512-sample blocks plays (at 48 kHz, and at
// 44.1 kHz, where the impulse is resampled too).

#include "velk/dsp/ConvolutionProcessor.h"
#include "velk/dsp/MultichannelConvolutionEngine.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#if KALVORA_HAVE_ZITA
    #include <sched.h>
    #include <zita-convolver.h>
#endif

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int headSize = 256;
    constexpr int unevenMaximum = 512;

    juce::AudioBuffer<float> makeImpulse (int length)
    {
        juce::AudioBuffer<float> impulse (2, length);
        std::mt19937 random (29);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                impulse.setSample (channel, i, value (random) * std::exp (-3.0f * (float) i / (float) length));

        return impulse;
    }

    /** The host's block lengths, cycled: a fixed size, or the uneven sequence. */
    std::vector<int> blockLengths (int blockSize)
    {
        if (blockSize > 0)
            return { blockSize };

        std::mt19937 random (31);
        std::uniform_int_distribution<int> length (1, unevenMaximum);
        std::vector<int> lengths (997);
        for (auto& l : lengths)
            l = length (random);
        return lengths;
    }

    size_t heapInUse()
    {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

    double cpuMicroseconds (clockid_t clock)
    {
        timespec now {};
        clock_gettime (clock, &now);
        return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec * 1.0e-3;
    }

    /** Runs one host block per iteration and records per-block times and shares. */
    template <typename Process>
    void timeBlocks (benchmark::State& state, const std::vector<int>& lengths, int maxBlockSize, Process&& process)
    {
        juce::AudioBuffer<float> io (2, maxBlockSize);
        std::mt19937 random (37);
        std::uniform_real_distribution<float> value (-0.5f, 0.5f);
        std::vector<double> times, shares;
        times.reserve (1 << 22);
        shares.reserve (1 << 22);
        size_t index = 0;
        double audioMicroseconds = 0.0;
        const auto processStart = cpuMicroseconds (CLOCK_PROCESS_CPUTIME_ID);

        for (auto _ : state)
        {
            const int length = lengths[index++ % lengths.size()];
            for (int channel = 0; channel < 2; ++channel)
                io.setSample (channel, 0, value (random));

            juce::dsp::AudioBlock<float> block (io.getArrayOfWritePointers(), 2, (size_t) length);
            const auto start = cpuMicroseconds (CLOCK_THREAD_CPUTIME_ID);
            process (block);
            const auto elapsed = cpuMicroseconds (CLOCK_THREAD_CPUTIME_ID) - start;
            const auto duration = (double) length * 1.0e6 / sampleRate;
            audioMicroseconds += duration;
            if (times.size() < times.capacity())
            {
                times.push_back (elapsed);
                shares.push_back (elapsed / duration);
            }
            benchmark::DoNotOptimize (io.getReadPointer (0));
        }

        if (times.empty())
            return;

        state.counters["core_share"] = (cpuMicroseconds (CLOCK_PROCESS_CPUTIME_ID) - processStart) / audioMicroseconds;

        std::sort (times.begin(), times.end());
        std::sort (shares.begin(), shares.end());
        state.counters["worst_us"] = times.back();
        state.counters["p99_us"] = times[(times.size() * 99) / 100];
        state.counters["p99_share"] = shares[(shares.size() * 99) / 100];
    }

    void ours (benchmark::State& state, double seconds, int blockSize)
    {
        const auto impulse = makeImpulse (juce::roundToInt (seconds * sampleRate));
        const auto lengths = blockLengths (blockSize);
        const int maxBlockSize = blockSize > 0 ? blockSize : unevenMaximum;

        const auto before = heapInUse();
        auto engine = std::make_unique<juce::velk::MultichannelConvolutionEngine> (impulse, maxBlockSize, maxBlockSize, 2,
                                                                                     headSize, true);
        const auto memory = (double) (heapInUse() - before);

        timeBlocks (state, lengths, maxBlockSize, [&] (juce::dsp::AudioBlock<float>& block)
                    { engine->processSamples (block, block); });

        state.counters["memory_MB"] = memory / (1024.0 * 1024.0);
    }

    void juceConvolution (benchmark::State& state, double seconds, int blockSize)
    {
        const int length = juce::roundToInt (seconds * sampleRate);
        const auto lengths = blockLengths (blockSize);
        const int maxBlockSize = blockSize > 0 ? blockSize : unevenMaximum;

        juce::dsp::Convolution convolution (juce::dsp::Convolution::NonUniform { headSize });
        convolution.prepare ({ sampleRate, (juce::uint32) maxBlockSize, 2 });
        convolution.loadImpulseResponse (makeImpulse (length), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        // The impulse is installed from a background thread and cross-faded in:
        // wait for it, then let the fade finish before timing.
        juce::AudioBuffer<float> silence (2, maxBlockSize);
        juce::dsp::AudioBlock<float> block (silence);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (convolution.getCurrentIRSize() != length && std::chrono::steady_clock::now() < deadline)
        {
            silence.clear();
            convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        for (int i = 0; i < (int) sampleRate / maxBlockSize; ++i)
            convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

        if (convolution.getCurrentIRSize() != length)
        {
            state.SkipWithError ("the impulse did not load");
            return;
        }

        timeBlocks (state, lengths, maxBlockSize, [&] (juce::dsp::AudioBlock<float>& b)
                    { convolution.process (juce::dsp::ProcessContextReplacing<float> (b)); });
    }

#if KALVORA_HAVE_ZITA
    void zita (benchmark::State& state, double seconds, int blockSize)
    {
        const auto impulse = makeImpulse (juce::roundToInt (seconds * sampleRate));
        const auto length = (uint32_t) impulse.getNumSamples();

        // Its smallest partition is the block (at least 64), its largest the
        // largest it allows; the later partitions run on its own threads. The
        // blocks come much faster than real time here, so each call waits for
        // those threads (sync mode) instead of letting them fall behind and skip.
        Convproc convolver;
        const auto partition = (uint32_t) std::max (blockSize, (int) Convproc::MINPART);
        if (convolver.configure (2, 2, length, (uint32_t) blockSize, partition, Convproc::MAXPART, 0.0f) != 0)
        {
            state.SkipWithError ("zita-convolver refused the configuration");
            return;
        }

        for (int channel = 0; channel < 2; ++channel)
            convolver.impdata_create ((uint32_t) channel, (uint32_t) channel, 1,
                                      const_cast<float*> (impulse.getReadPointer (channel)), 0, (int32_t) length);

        if (convolver.start_process (0, SCHED_OTHER) != 0)
        {
            state.SkipWithError ("zita-convolver did not start");
            return;
        }

        timeBlocks (state, { blockSize }, blockSize, [&] (juce::dsp::AudioBlock<float>& block)
                    {
                        for (int channel = 0; channel < 2; ++channel)
                            std::copy_n (block.getChannelPointer ((size_t) channel), blockSize,
                                         convolver.inpdata ((uint32_t) channel));
                        convolver.process (true);
                        for (int channel = 0; channel < 2; ++channel)
                            std::copy_n (convolver.outdata ((uint32_t) channel), blockSize,
                                         block.getChannelPointer ((size_t) channel));
                    });

        // Its threads finish their current work before they go, which on a busy
        // machine can take a while; freeing it before they have would leave them
        // working in freed memory.
        convolver.stop_process();
        while (! convolver.check_stop())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        convolver.cleanup();
    }
#endif

    /** A 60 s stereo impulse file at 48 kHz, written once. */
    juce::File longImpulseFile()
    {
        static const juce::File file = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvora-bench-60s.wav");
            const auto impulse = makeImpulse (juce::roundToInt (60.0 * sampleRate));
            f.deleteFile();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (f), sampleRate, 2, 24, {}, 0));
            if (writer != nullptr)
                writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
            return f;
        }();
        return file;
    }

    void loadLongImpulse (benchmark::State& state, double processingRate)
    {
        const auto file = longImpulseFile();
        constexpr int block = 512;
        juce::AudioBuffer<float> input (2, block), output (2, block);
        std::mt19937 random (41);
        std::uniform_real_distribution<float> value (-0.5f, 0.5f);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block; ++i)
                input.setSample (channel, i, value (random));

        for (auto _ : state)
        {
            juce::velk::ConvolutionProcessor processor (headSize);
            processor.prepare ({ processingRate, (juce::uint32) block, 2 });

            // Until a load it passes the input through, so the same input block
            // gives the same output block over and over: the new impulse is
            // heard from the first block that departs from it.
            juce::dsp::AudioBlock<const float> in (input);
            juce::dsp::AudioBlock<float> out (output);
            for (int i = 0; i < 10; ++i)
                processor.process (in, out, false);

            juce::AudioBuffer<float> before (output);
            const auto unchanged = [&]
            {
                float departure = 0.0f;
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < block; ++i)
                        departure = std::max (departure,
                                              std::abs (output.getSample (channel, i) - before.getSample (channel, i)));
                return departure < 1.0e-5f;
            };

            const auto start = std::chrono::steady_clock::now();
            processor.loadImpulseResponse (file.getFullPathName());
            const auto deadline = start + std::chrono::seconds (30);

            for (;;)
            {
                processor.process (in, out, false);
                if (! unchanged() || std::chrono::steady_clock::now() > deadline)
                    break;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            state.SetIterationTime (elapsed.count());
            if (unchanged())
                state.SkipWithError ("the impulse was not heard within 30 s");
        }
    }

    const bool registered = []
    {
        for (const double seconds : { 0.1, 0.5, 1.0, 2.0, 3.0, 10.0, 60.0 })
        {
            for (const int blockSize : { 64, 256, 512, 1024, 0 })
            {
                const auto name = seconds < 1.0 ? juce::String (seconds, 1) : juce::String ((int) seconds);
                const auto suffix = name.toStdString() + "s/"
                                    + (blockSize > 0 ? std::to_string (blockSize) : std::string ("uneven"));

                benchmark::RegisterBenchmark (("Convolution/ours/" + suffix).c_str(), ours, seconds, blockSize)
                    ->Unit (benchmark::kMicrosecond);
                benchmark::RegisterBenchmark (("Convolution/JUCE/" + suffix).c_str(), juceConvolution, seconds, blockSize)
                    ->Unit (benchmark::kMicrosecond);
#if KALVORA_HAVE_ZITA
                if (blockSize > 0)
                    benchmark::RegisterBenchmark (("Convolution/zita/" + suffix).c_str(), zita, seconds, blockSize)
                        ->Unit (benchmark::kMicrosecond);
#endif
            }
        }

        for (const double rate : { 48000.0, 44100.0 })
            benchmark::RegisterBenchmark (("Convolution/load/60s/" + std::to_string ((int) rate)).c_str(),
                                          loadLongImpulse, rate)
                ->UseManualTime()
                ->Iterations (3)
                ->Unit (benchmark::kMillisecond);

        return true;
    }();
} // namespace
