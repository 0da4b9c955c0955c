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
} // namespace

//==============================================================================
// Stereo block of a bell at rest: the constant-weight path.
static void MultiModeFilter_StereoBlock_Static (benchmark::State& state)
{
    auto filter = makeMultiMode (3, false);
    const auto input = makeNoise();
    juce::AudioBuffer<float> work (2, blockSize);

    for (auto _ : state)
    {
        work.makeCopyOf (input, true);
        filter.process (juce::dsp::AudioBlock<float> (work));
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    reportPerFrame (state);
}
BENCHMARK (MultiModeFilter_StereoBlock_Static);

// A new cutoff before every block (the EQ's and enhancer's update pattern).
static void MultiModeFilter_StereoBlock_CutoffPerBlock (benchmark::State& state)
{
    auto filter = makeMultiMode (3, false);
    const auto input = makeNoise();
    juce::AudioBuffer<float> work (2, blockSize);
    int step = 0;

    for (auto _ : state)
    {
        filter.setCutoff (sweptCutoff (step++));
        work.makeCopyOf (input, true);
        filter.process (juce::dsp::AudioBlock<float> (work));
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    reportPerFrame (state);
}
BENCHMARK (MultiModeFilter_StereoBlock_CutoffPerBlock);

// Per-sample calls on both channels, weights at rest and nothing changed.
static void MultiModeFilter_StereoPerSample_Static (benchmark::State& state)
{
    auto filter = makeMultiMode (7, false);
    const auto input = makeNoise();

    for (auto _ : state)
    {
        const auto* left = input.getReadPointer (0);
        const auto* right = input.getReadPointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            benchmark::DoNotOptimize (filter.processSample (0, left[i]));
            benchmark::DoNotOptimize (filter.processSample (1, right[i]));
        }
    }

    reportPerFrame (state);
}
BENCHMARK (MultiModeFilter_StereoPerSample_Static);

// A new cutoff every sample frame (the phaser's all-pass sweep).
static void MultiModeFilter_StereoPerSample_CutoffPerSample (benchmark::State& state)
{
    auto filter = makeMultiMode (7, false);
    const auto input = makeNoise();
    int step = 0;

    for (auto _ : state)
    {
        const auto* left = input.getReadPointer (0);
        const auto* right = input.getReadPointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            filter.setCutoff (sweptCutoff (step++));
            benchmark::DoNotOptimize (filter.processSample (0, left[i]));
            benchmark::DoNotOptimize (filter.processSample (1, right[i]));
        }
    }

    reportPerFrame (state);
}
BENCHMARK (MultiModeFilter_StereoPerSample_CutoffPerSample);

// A new gain every sample frame: weights always gliding (the saturation's tilt pair).
static void MultiModeFilter_StereoPerSample_GainPerSample (benchmark::State& state)
{
    auto filter = makeMultiMode (8, false);
    const auto input = makeNoise();
    int step = 0;

    for (auto _ : state)
    {
        const auto* left = input.getReadPointer (0);
        const auto* right = input.getReadPointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            filter.setGain (0.5f + (float) (step++ % 1000) * 0.001f);
            benchmark::DoNotOptimize (filter.processSample (0, left[i]));
            benchmark::DoNotOptimize (filter.processSample (1, right[i]));
        }
    }

    reportPerFrame (state);
}
BENCHMARK (MultiModeFilter_StereoPerSample_GainPerSample);

// Saturated states: two tanh per channel and sample.
static void MultiModeFilter_StereoBlock_Saturated (benchmark::State& state)
{
    auto filter = makeMultiMode (0, true);
    const auto input = makeNoise();
    juce::AudioBuffer<float> work (2, blockSize);

    for (auto _ : state)
    {
        work.makeCopyOf (input, true);
        filter.process (juce::dsp::AudioBlock<float> (work));
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    reportPerFrame (state);
}
BENCHMARK (MultiModeFilter_StereoBlock_Saturated);

//==============================================================================
// The plain filter with a new cutoff every sample frame (the saturation's smoothed high cut).
static void StateVariableFilter_StereoPerSample_CutoffPerSample (benchmark::State& state)
{
    juce::velk::StateVariableFilter filter;
    filter.prepare (sampleRate, blockSize, 2);
    const auto input = makeNoise();
    int step = 0;

    for (auto _ : state)
    {
        const auto* left = input.getReadPointer (0);
        const auto* right = input.getReadPointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            filter.setCutoff (sweptCutoff (step++));
            benchmark::DoNotOptimize (filter.processSample (0, left[i]));
            benchmark::DoNotOptimize (filter.processSample (1, right[i]));
        }
    }

    reportPerFrame (state);
}
BENCHMARK (StateVariableFilter_StereoPerSample_CutoffPerSample);
