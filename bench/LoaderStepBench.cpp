// How long each loader step works between two looks at its stop, and how much
// heap it holds, on the largest inputs a load meets: a minute at 8 kHz
// resampled to 384 kHz (and to 768 kHz, a rate some hosts run at), the
// largest file (5,760,000 frames) trimmed and resampled down to 8 kHz, the
// result normalised, the longest channels the minimum-phase step transforms
// (2^21 points), and engines for a minute at 192, 384 and 768 kHz.
//
// Counters per run: worst_gap_ms, the longest stretch without a look (from the
// start to the first look, between looks, from the last look to the end), over
// all iterations; looks, per iteration; peak_MB, the most heap in use at a look
// above what was in use before the step (glibc's mallinfo2, so a transient
// peak between two looks is missed); in_MB and out_MB, the sizes of the
// step's input and output; free_ms, the longest time freeing the output took
// afterwards (what a loader pays when it deletes a replaced engine).

#include "velk/dsp/FFT.h"
#include "velk/dsp/ImpulsePreparation.h"
#include "velk/dsp/MultichannelConvolutionEngine.h"
#include "tests/support/StopLookRecorder.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
    using juce::velk::ImpulsePreparation;

    double heapInUseMegabytes()
    {
        const auto info = mallinfo2();
        return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    }

    double megabytesOf (const juce::AudioBuffer<float>& buffer)
    {
        return (double) buffer.getNumChannels() * buffer.getNumSamples() * sizeof (float) / (1024.0 * 1024.0);
    }

    juce::AudioBuffer<float> decayingNoise (int numChannels, int length, double timeConstant)
    {
        juce::AudioBuffer<float> buffer (numChannels, length);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < length; ++i)
                buffer.setSample (channel, i, value (random) * (float) std::exp (-i / timeConstant));

        return buffer;
    }

    /** Times step over the iterations and sets the counters. step returns the
        size of its output in MB and keeps the output alive; release frees it,
        after the step's timing ends. */
    void measureStep (benchmark::State& state, double inputMegabytes, const std::function<double()>& step,
                      const std::function<void()>& release = {})
    {
        double worstGap = 0.0, peak = 0.0, output = 0.0, worstFree = 0.0;
        int looks = 0;

        for (auto _ : state)
        {
            double baseline = 0.0, peakHere = 0.0;
            StopLookRecorder recorder (0, [&] { peakHere = std::max (peakHere, heapInUseMegabytes() - baseline); });
            baseline = heapInUseMegabytes();
            output = step();
            recorder.finish();

            worstGap = std::max (worstGap, recorder.getLongestGapMilliseconds());
            peak = std::max (peak, peakHere);
            looks = recorder.getLooks();

            if (release)
            {
                const auto start = StopLookRecorder::Clock::now();
                release();
                worstFree = std::max (worstFree, std::chrono::duration<double, std::milli> (
                                                     StopLookRecorder::Clock::now() - start)
                                                     .count());
            }
        }

        state.counters["worst_gap_ms"] = worstGap;
        state.counters["looks"] = looks;
        state.counters["peak_MB"] = peak;
        state.counters["in_MB"] = inputMegabytes;
        state.counters["out_MB"] = output;
        state.counters["free_ms"] = worstFree;
    }

    //==============================================================================
    void trimLargestFile (benchmark::State& state)
    {
        // Sound only in the middle: both ends scanned over half the length.
        juce::AudioBuffer<float> impulse (2, 5760000);
        impulse.clear();
        impulse.setSample (0, 2880000, 0.5f);

        juce::AudioBuffer<float> result;
        measureStep (
            state, megabytesOf (impulse),
            [&] { return megabytesOf (result = ImpulsePreparation::trimImpulseResponse (impulse)); },
            [&] { result = {}; });
    }

    void resampleMinute (benchmark::State& state)
    {
        const auto sourceRate = (double) state.range (0), targetRate = (double) state.range (1);
        const auto impulse = decayingNoise (2, (int) std::min (60.0 * sourceRate, 5760000.0), sourceRate * 3.0);

        juce::AudioBuffer<float> result;
        measureStep (
            state, megabytesOf (impulse),
            [&] { return megabytesOf (result = ImpulsePreparation::resampleImpulseResponse (impulse, sourceRate, targetRate)); },
            [&] { result = {}; });
    }

    void normaliseMinuteAt384k (benchmark::State& state)
    {
        auto impulse = decayingNoise (2, 60 * 384000, 384000.0 * 3.0);

        measureStep (state, megabytesOf (impulse), [&]
        {
            ImpulsePreparation::normaliseImpulseResponse (impulse);
            return megabytesOf (impulse);
        });
    }

    /** range (0) = 1: a new instance each time, which builds the transform's
        tables and its scratch (the first load at a size); 0: one instance
        whose transform and scratch later loads reuse. */
    void minimumPhaseLongestChannels (benchmark::State& state)
    {
        const auto impulse = decayingNoise (2, ImpulsePreparation::maximumMinimumPhaseSize, 40000.0);
        const bool firstUse = state.range (0) != 0;
        auto preparation = std::make_unique<ImpulsePreparation>();
        juce::AudioBuffer<float> warmUp (impulse);
        preparation->makeMinimumPhase (warmUp);

        // The working copy is made before the step, as the builder's
        // resampling step makes it.
        juce::AudioBuffer<float> working;
        double worstGap = 0.0, worstPeak = 0.0;

        for (auto _ : state)
        {
            working = impulse;
            if (firstUse)
                preparation = std::make_unique<ImpulsePreparation>();

            double baseline = 0.0, peak = 0.0;
            StopLookRecorder recorder (0, [&] { peak = std::max (peak, heapInUseMegabytes() - baseline); });
            baseline = heapInUseMegabytes();
            preparation->makeMinimumPhase (working);
            recorder.finish();

            worstGap = std::max (worstGap, recorder.getLongestGapMilliseconds());
            worstPeak = std::max (worstPeak, peak);
            state.counters["looks"] = recorder.getLooks();
        }

        state.counters["worst_gap_ms"] = worstGap;
        state.counters["peak_MB"] = worstPeak;
        state.counters["in_MB"] = megabytesOf (impulse);
        state.counters["out_MB"] = megabytesOf (working);
    }

    void largestTransform (benchmark::State& state)
    {
        // One of the minimum-phase step's four transforms, which runs between
        // two looks.
        const int order = 21, size = 1 << order;
        juce::velk::FFT fft (order);
        std::vector<std::complex<float>> input ((size_t) size), output ((size_t) size);
        std::mt19937 random (9);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        for (auto& x : input)
            x = { value (random), 0.0f };

        for (auto _ : state)
        {
            fft.perform (input.data(), output.data(), false);
            benchmark::DoNotOptimize (output.data());
        }
    }

    void engineForMinute (benchmark::State& state)
    {
        const auto rate = (int) state.range (0);
        const auto impulse = decayingNoise (2, 60 * rate, rate * 3.0);

        std::unique_ptr<juce::velk::MultichannelConvolutionEngine> engine;

        measureStep (
            state, megabytesOf (impulse),
            [&]
            {
                // The engine's spectra are its output: what it holds once built.
                const auto before = heapInUseMegabytes();
                engine = std::make_unique<juce::velk::MultichannelConvolutionEngine> (impulse, 512, 512, 2, 256, true);
                benchmark::DoNotOptimize (engine->isComplete());
                return heapInUseMegabytes() - before;
            },
            [&] { engine.reset(); });
    }
} // namespace

BENCHMARK (trimLargestFile)->Name ("LoaderStep/trim/5760000frames")->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (resampleMinute)
    ->Name ("LoaderStep/resample")
    ->Args ({ 8000, 384000 })
    ->Args ({ 8000, 768000 })
    ->Args ({ 384000, 8000 })
    ->Args ({ 44100, 48000 })
    ->Iterations (2)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (normaliseMinuteAt384k)->Name ("LoaderStep/normalise/minuteAt384k")->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (minimumPhaseLongestChannels)
    ->Name ("LoaderStep/minimumPhase/2x2097152/firstUse")
    ->Arg (1)
    ->Arg (0)
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (largestTransform)->Name ("LoaderStep/fft/complex2097152")->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (engineForMinute)
    ->Name ("LoaderStep/engine/minute")
    ->Arg (192000)
    ->Arg (384000)
    ->Arg (768000)
    ->Iterations (2)
    ->Unit (benchmark::kMillisecond);
