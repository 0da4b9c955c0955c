// Stereo convolution with impulses of 0.1, 1, 3 and 10 s at 48 kHz, in host
// blocks of 64, 256, 512 and 1024 samples and in an uneven sequence (seeded
// lengths of 1 .. 512): our MultichannelConvolutionEngine (head 256, distributed
// tail, as the plug-in builds it) against juce::dsp::Convolution with the same
// head size. Reported per block: the average time, the worst time ("worst_us")
// and the 99th percentile ("p99_us"), both in thread CPU time so that a
// preempted block on a busy machine does not count as a slow one, and, for ours,
// the memory the engine holds ("memory_MB"). On a virtual machine the worst
// block also catches the host's hiccups; the percentile does not.

#include "velk/dsp/MultichannelConvolutionEngine.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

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

    double threadMicroseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec * 1.0e-3;
    }

    /** Runs one host block per iteration and records the worst block. */
    template <typename Process>
    void timeBlocks (benchmark::State& state, const std::vector<int>& lengths, int maxBlockSize, Process&& process)
    {
        juce::AudioBuffer<float> io (2, maxBlockSize);
        std::mt19937 random (37);
        std::uniform_real_distribution<float> value (-0.5f, 0.5f);
        std::vector<double> times;
        times.reserve (1 << 22);
        size_t index = 0;

        for (auto _ : state)
        {
            const int length = lengths[index++ % lengths.size()];
            for (int channel = 0; channel < 2; ++channel)
                io.setSample (channel, 0, value (random));

            juce::dsp::AudioBlock<float> block (io.getArrayOfWritePointers(), 2, (size_t) length);
            const auto start = threadMicroseconds();
            process (block);
            const auto elapsed = threadMicroseconds() - start;
            if (times.size() < times.capacity())
                times.push_back (elapsed);
            benchmark::DoNotOptimize (io.getReadPointer (0));
        }

        if (times.empty())
            return;

        std::sort (times.begin(), times.end());
        state.counters["worst_us"] = times.back();
        state.counters["p99_us"] = times[(times.size() * 99) / 100];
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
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

    const bool registered = []
    {
        for (const double seconds : { 0.1, 1.0, 3.0, 10.0 })
        {
            for (const int blockSize : { 64, 256, 512, 1024, 0 })
            {
                const auto suffix = (seconds < 1.0 ? std::string ("0.1") : std::to_string ((int) seconds)) + "s/"
                                    + (blockSize > 0 ? std::to_string (blockSize) : std::string ("uneven"));

                benchmark::RegisterBenchmark (("Convolution/ours/" + suffix).c_str(), ours, seconds, blockSize)
                    ->Unit (benchmark::kMicrosecond);
                benchmark::RegisterBenchmark (("Convolution/JUCE/" + suffix).c_str(), juceConvolution, seconds, blockSize)
                    ->Unit (benchmark::kMicrosecond);
            }
        }

        return true;
    }();
} // namespace
