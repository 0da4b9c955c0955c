#include "engine/effects/DSP_PitchShifter.h"

#include <rubberband/RubberBandStretcher.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** A stereo test tone, continued from block to block. */
    struct Tone
    {
        double phase = 0.0;

        void fill (juce::AudioBuffer<float>& buffer, int n)
        {
            for (int i = 0; i < n; ++i, phase += 0.0575)
            {
                buffer.setSample (0, i, 0.3f * (float) std::sin (phase));
                buffer.setSample (1, i, 0.2f * (float) std::sin (1.3 * phase));
            }
        }
    };

    /** CPU time of the calling thread, in seconds: on a shared machine the wall
        clock also counts the time other programs hold the core. */
    double threadSeconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    /** Runs one second of 64-sample host blocks per iteration through process
        and reports the share of a core it takes (core%) and the share a block
        in the worst 1 % of blocks takes of its own duration (worst1%), both
        from the thread's CPU time. */
    template <typename Process>
    void runHostBlocks (benchmark::State& state, Process&& process)
    {
        constexpr int hostBlock = 64;
        const auto blocksPerSecond = (int) sampleRate / hostBlock;
        const auto blockSeconds = hostBlock / sampleRate;
        juce::AudioBuffer<float> buffer (2, hostBlock);
        std::vector<double> seconds;
        seconds.reserve ((size_t) blocksPerSecond * 64);
        Tone tone;

        // Past the stretcher's start, so the steady state is measured.
        for (int i = 0; i < blocksPerSecond; ++i)
        {
            tone.fill (buffer, hostBlock);
            process (buffer, hostBlock);
        }

        for (auto _ : state)
        {
            for (int i = 0; i < blocksPerSecond; ++i)
            {
                tone.fill (buffer, hostBlock);
                const auto start = threadSeconds();
                process (buffer, hostBlock);
                seconds.push_back (threadSeconds() - start);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        }

        double total = 0.0;

        for (const auto s : seconds)
            total += s;

        const auto worst = seconds.begin() + (std::ptrdiff_t) ((double) seconds.size() * 0.99);
        std::nth_element (seconds.begin(), worst, seconds.end());

        state.counters["core%"] = 100.0 * total / ((double) seconds.size() * blockSeconds);
        state.counters["worst1%"] = 100.0 * *worst / blockSeconds;
    }
} // namespace

// The whole effect (stretcher, read-out, mixer, gain) on a stereo signal at
// 48 kHz, in blocks of 512. Arguments: semitones, mix in percent. per_frame is
// the time per stereo sample frame.
static void PitchShifter_Stereo48k (benchmark::State& state)
{
    DSP_PitchShifter effect;
    effect.setSemitones ((int) state.range (0));
    effect.setCents (0);
    effect.setMix ((float) state.range (1) / 100.0f);
    effect.setOutputGain (1.0f);
    effect.prepare (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    Tone tone;

    // Past the stretcher's start, so the steady state is measured.
    for (int i = 0; i < 100; ++i)
    {
        tone.fill (buffer, blockSize);
        effect.process (buffer, blockSize);
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        tone.fill (buffer, blockSize);
        state.ResumeTiming();

        effect.process (buffer, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_frame"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                              | benchmark::Counter::kInvert);
}
BENCHMARK (PitchShifter_Stereo48k)
    ->ArgNames ({ "semitones", "mix%" })
    ->Args ({ 0, 100 })
    ->Args ({ 7, 100 })
    ->Args ({ -12, 100 })
    ->Args ({ 7, 50 })
    ->Unit (benchmark::kMicrosecond);

// The engine alone in 64-sample host blocks at 48 kHz. Argument: semitones.
static void PitchShiftEngine_Blocks64 (benchmark::State& state)
{
    PitchShiftEngine engine;
    engine.prepare (sampleRate);
    engine.setSemitones ((float) state.range (0));
    runHostBlocks (state, [&engine] (juce::AudioBuffer<float>& buffer, int n) { engine.process (buffer, n); });
}
BENCHMARK (PitchShiftEngine_Blocks64)->ArgName ("semitones")->Arg (0)->Arg (7)->Arg (12)->Arg (-12)->Unit (benchmark::kMillisecond);

// The yardstick for the engine above: a bare stretcher with the engine's
// options, fed the same 64-sample chunks, everything it has retrieved at once.
// Arguments: semitones, and 1 to build it with the standard window instead of
// the engine's short one (the engine's former setting).
static void BareStretcher_Blocks64 (benchmark::State& state)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    auto options = PitchShiftEngine::getStretcherOptions();

    if (state.range (1) != 0)
        options &= ~(int) Stretcher::OptionWindowShort;

    Stretcher stretcher ((size_t) sampleRate, 2, options, 1.0, std::pow (2.0, (double) state.range (0) / 12.0));
    stretcher.setMaxProcessSize (64);
    juce::AudioBuffer<float> output (2, 4096);

    runHostBlocks (state,
                   [&] (juce::AudioBuffer<float>& buffer, int n)
                   {
                       stretcher.process (buffer.getArrayOfReadPointers(), (size_t) n, false);

                       for (auto ready = stretcher.available(); ready > 0; ready = stretcher.available())
                           stretcher.retrieve (output.getArrayOfWritePointers(), (size_t) juce::jmin (ready, output.getNumSamples()));
                   });
}
BENCHMARK (BareStretcher_Blocks64)
    ->ArgNames ({ "semitones", "standardWindow" })
    ->Args ({ 7, 0 })
    ->Args ({ 12, 0 })
    ->Args ({ -12, 0 })
    ->Args ({ 7, 1 })
    ->Args ({ 0, 1 })
    ->Unit (benchmark::kMillisecond);
