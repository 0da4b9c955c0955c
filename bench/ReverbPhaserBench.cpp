// The Reverb and Phaser engines side by side with the implementations they
// replaced (ReferenceReverb, ReferencePhaser, kept in bench/ only), under the
// same settings, seeds and input: 48 kHz, blocks of 512 stereo samples of
// seeded noise.
//
// The runs are named ".../ours/..." and ".../reference/...", so the summary
// prints their ratio. Counters: "per_sample" is the mean cost of one stereo sample; "core_share"
// the share of one core the engine takes in real time; "worst_1pc" the cost of
// the slowest 1 % of blocks as a share of the block's duration; "heap_bytes" the
// heap the engine holds after prepare() (construction included). The
// BM_*Agreement runs time nothing useful: they report how far the current
// engine's output lies from the reference's over four seconds, as the level of
// the difference against the reference's own level ("difference_dB").

#include "ReferencePhaser.h"
#include "ReferenceReverb.h"
#include "engine/effects/DSP_Phaser.h"
#include "engine/effects/DSP_Reverb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    juce::AudioBuffer<float> makeNoise (int numSamples, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

        return buffer;
    }

    template <typename Reverb>
    void setUpReverb (Reverb& reverb)
    {
        reverb.setRandomSeed (1);
        reverb.setDecayTime (1500.0f);
        reverb.setDamping (0.0f);
        reverb.setWidth (0.85f);
        reverb.setLateLevel (1.0f);
        reverb.setEarlyLevel (1.0f);
        reverb.setClarity (1.0f);
        reverb.setMix (1.0f);
        reverb.setOutputGain (1.0f);
        reverb.setLowCut (60.0f);
        reverb.setModulation (0.2f);
        reverb.prepare (sampleRate, blockSize);
        reverb.setPreDelay (25.0f);
    }

    template <typename Phaser>
    void setUpPhaser (Phaser& phaser, int notches)
    {
        phaser.setNotches (notches);
        phaser.setFeedback (0.5f);
        phaser.setMix (1.0f);
        phaser.setOutputGain (1.0f);
        phaser.prepare (sampleRate);
        phaser.setSpeed (0.5f);
        phaser.setPhase (90.0f);
    }

    size_t heapInUse()
    {
        return mallinfo2().uordblks;
    }

    /** Builds an engine on the heap, sets it up and returns it with the heap it took. */
    template <typename Engine, typename SetUp>
    std::unique_ptr<Engine> makeEngine (SetUp&& setUp, size_t& heapBytes)
    {
        const auto before = heapInUse();
        auto engine = std::make_unique<Engine>();
        setUp (*engine);
        heapBytes = heapInUse() - before;
        return engine;
    }

    /** Times process() on blocks of noise, each block timed on its own as well. */
    template <typename Engine>
    void runEngine (benchmark::State& state, Engine& engine, size_t heapBytes)
    {
        const auto input = makeNoise (blockSize, 1);
        auto buffer = input;
        std::vector<double> blockSeconds;
        blockSeconds.reserve (1 << 16);

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);

            const auto start = std::chrono::steady_clock::now();
            engine.process (buffer, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
            const auto end = std::chrono::steady_clock::now();

            if (blockSeconds.size() < blockSeconds.capacity())
                blockSeconds.push_back (std::chrono::duration<double> (end - start).count());
        }

        const auto blockDuration = blockSize / sampleRate;
        double total = 0.0;
        for (auto s : blockSeconds)
            total += s;

        std::sort (blockSeconds.begin(), blockSeconds.end());
        const auto worst = blockSeconds.empty() ? 0.0 : blockSeconds[blockSeconds.size() * 99 / 100];

        state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["core_share"] = blockSeconds.empty() ? 0.0 : total / (double) blockSeconds.size() / blockDuration;
        state.counters["worst_1pc"] = worst / blockDuration;
        state.counters["heap_bytes"] = (double) heapBytes;
    }

    /** Level of (current - reference) against the reference's level, in dB, over
        four seconds of noise in blocks of 512. */
    template <typename Current, typename Reference>
    double differenceInDecibels (Current& current, Reference& reference)
    {
        double difference = 0.0, level = 0.0;

        for (int block = 0; block < (int) (4 * sampleRate) / blockSize; ++block)
        {
            auto a = makeNoise (blockSize, 100 + block);
            auto b = a;
            current.process (a, blockSize);
            reference.process (b, blockSize);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto d = (double) a.getSample (c, i) - (double) b.getSample (c, i);
                    difference += d * d;
                    level += (double) b.getSample (c, i) * (double) b.getSample (c, i);
                }
        }

        return 10.0 * std::log10 (juce::jmax (1.0e-30, difference) / level);
    }
} // namespace

static void BM_ReverbReference (benchmark::State& state)
{
    size_t heap = 0;
    auto reverb = makeEngine<ReferenceReverb> ([] (auto& r) { setUpReverb (r); }, heap);
    runEngine (state, *reverb, heap);
}
BENCHMARK (BM_ReverbReference)->Name ("Reverb/reference/block512")->Unit (benchmark::kMicrosecond);

static void BM_ReverbCurrent (benchmark::State& state)
{
    size_t heap = 0;
    auto reverb = makeEngine<DSP_Reverb> ([] (auto& r) { setUpReverb (r); }, heap);
    runEngine (state, *reverb, heap);
}
BENCHMARK (BM_ReverbCurrent)->Name ("Reverb/ours/block512")->Unit (benchmark::kMicrosecond);

/** The argument is the NOTCHES setting. */
static void BM_PhaserReference (benchmark::State& state)
{
    size_t heap = 0;
    const auto notches = (int) state.range (0);
    auto phaser = makeEngine<ReferencePhaser> ([notches] (auto& p) { setUpPhaser (p, notches); }, heap);
    runEngine (state, *phaser, heap);
}
BENCHMARK (BM_PhaserReference)->Name ("Phaser/reference")->Arg (2)->Arg (8)->Arg (12)->Unit (benchmark::kMicrosecond);

static void BM_PhaserCurrent (benchmark::State& state)
{
    size_t heap = 0;
    const auto notches = (int) state.range (0);
    auto phaser = makeEngine<DSP_Phaser> ([notches] (auto& p) { setUpPhaser (p, notches); }, heap);
    runEngine (state, *phaser, heap);
}
BENCHMARK (BM_PhaserCurrent)->Name ("Phaser/ours")->Arg (2)->Arg (8)->Arg (12)->Unit (benchmark::kMicrosecond);

/** Runs nothing timed: reports how far the two engines' outputs lie apart. */
template <typename Current, typename Reference, typename SetUp>
void reportAgreement (benchmark::State& state, SetUp&& setUp)
{
    Current current;
    Reference reference;
    setUp (current);
    setUp (reference);
    const auto decibels = differenceInDecibels (current, reference);

    for (auto _ : state)
        benchmark::DoNotOptimize (decibels);

    state.counters["difference_dB"] = decibels;
}

static void BM_ReverbAgreement (benchmark::State& state)
{
    reportAgreement<DSP_Reverb, ReferenceReverb> (state, [] (auto& r) { setUpReverb (r); });
}
BENCHMARK (BM_ReverbAgreement)->Iterations (1);

static void BM_PhaserAgreement (benchmark::State& state)
{
    const auto notches = (int) state.range (0);
    reportAgreement<DSP_Phaser, ReferencePhaser> (state, [notches] (auto& p) { setUpPhaser (p, notches); });
}
BENCHMARK (BM_PhaserAgreement)->Arg (2)->Arg (12)->Iterations (1);
