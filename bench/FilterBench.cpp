#include "velk/dsp/MultiModeFilter.h"
#include "velk/dsp/StateVariableFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    juce::AudioBuffer<float> makeNoise()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, noise (random));
        return buffer;
    }

    /** A cutoff sweep of one octave up and down, one value per step. */
    float sweptCutoff (int step) { return 1000.0f * std::exp2 (std::abs ((float) (step % 2048) / 1024.0f - 1.0f)); }

    juce::velk::MultiModeFilter makeMultiMode (int mode, bool saturate)
    {
        juce::velk::MultiModeFilter filter;
        filter.setMode (mode);
        filter.setCutoff (1000.0f);
        filter.setQ (1.2f);
        filter.setGain (2.0f);
        filter.setSaturate (saturate);
        filter.prepare (sampleRate, blockSize, 2);
        return filter;
    }

    /** ns per stereo sample frame: the time of one iteration divided by its frames. */
    void reportPerFrame (benchmark::State& state)
    {
        state.counters["per_frame"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                                 | benchmark::Counter::kInvert);
    }

    /** Times stereo blocks of noise through a multi-mode filter's block process,
        with beforeBlock () run ahead of each block. */
    template <typename Change>
    void runBlocks (benchmark::State& state, juce::velk::MultiModeFilter& filter, Change&& beforeBlock)
    {
        const auto input = makeNoise();
        juce::AudioBuffer<float> work (2, blockSize);

        for (auto _ : state)
        {
            beforeBlock();
            work.makeCopyOf (input, true);
            filter.process (juce::dsp::AudioBlock<float> (work));
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }

        reportPerFrame (state);
    }

    /** Times per-sample calls on both channels of a block of noise, with
        beforeFrame () run ahead of each stereo frame. */
    template <typename Filter, typename Change>
    void runPerSample (benchmark::State& state, Filter& filter, Change&& beforeFrame)
    {
        const auto input = makeNoise();

        for (auto _ : state)
        {
            const auto* left = input.getReadPointer (0);
            const auto* right = input.getReadPointer (1);
            for (int i = 0; i < blockSize; ++i)
            {
                beforeFrame();
                benchmark::DoNotOptimize (filter.processSample (0, left[i]));
                benchmark::DoNotOptimize (filter.processSample (1, right[i]));
            }
        }

        reportPerFrame (state);
    }
} // namespace

//==============================================================================
// Stereo block of a bell at rest: the constant-weight path.
static void MultiModeFilter_StereoBlock_Static (benchmark::State& state)
{
    auto filter = makeMultiMode (3, false);
    runBlocks (state, filter, [] {});
}
BENCHMARK (MultiModeFilter_StereoBlock_Static);

// A new cutoff before every block (the EQ's and enhancer's update pattern).
static void MultiModeFilter_StereoBlock_CutoffPerBlock (benchmark::State& state)
{
    auto filter = makeMultiMode (3, false);
    int step = 0;
    runBlocks (state, filter, [&] { filter.setCutoff (sweptCutoff (step++)); });
}
BENCHMARK (MultiModeFilter_StereoBlock_CutoffPerBlock);

// Per-sample calls on both channels, weights at rest and nothing changed.
static void MultiModeFilter_StereoPerSample_Static (benchmark::State& state)
{
    auto filter = makeMultiMode (7, false);
    runPerSample (state, filter, [] {});
}
BENCHMARK (MultiModeFilter_StereoPerSample_Static);

// A new cutoff every sample frame (the phaser's all-pass sweep).
static void MultiModeFilter_StereoPerSample_CutoffPerSample (benchmark::State& state)
{
    auto filter = makeMultiMode (7, false);
    int step = 0;
    runPerSample (state, filter, [&] { filter.setCutoff (sweptCutoff (step++)); });
}
BENCHMARK (MultiModeFilter_StereoPerSample_CutoffPerSample);

// A new gain every sample frame: weights always gliding (the saturation's tilt pair).
static void MultiModeFilter_StereoPerSample_GainPerSample (benchmark::State& state)
{
    auto filter = makeMultiMode (8, false);
    int step = 0;
    runPerSample (state, filter, [&] { filter.setGain (0.5f + (float) (step++ % 1000) * 0.001f); });
}
BENCHMARK (MultiModeFilter_StereoPerSample_GainPerSample);

// Saturated states: two tanh per channel and sample.
static void MultiModeFilter_StereoBlock_Saturated (benchmark::State& state)
{
    auto filter = makeMultiMode (0, true);
    runBlocks (state, filter, [] {});
}
BENCHMARK (MultiModeFilter_StereoBlock_Saturated);

//==============================================================================
// The plain filter with a new cutoff every sample frame (the saturation's smoothed high cut).
static void StateVariableFilter_StereoPerSample_CutoffPerSample (benchmark::State& state)
{
    juce::velk::StateVariableFilter filter;
    filter.prepare (sampleRate, blockSize, 2);
    int step = 0;
    runPerSample (state, filter, [&] { filter.setCutoff (sweptCutoff (step++)); });
}
BENCHMARK (StateVariableFilter_StereoPerSample_CutoffPerSample);
