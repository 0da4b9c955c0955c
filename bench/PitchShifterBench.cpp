#include "engine/effects/DSP_PitchShifter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
}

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
    double phase = 0.0;

    const auto fill = [&]
    {
        for (int i = 0; i < blockSize; ++i, phase += 0.0575)
        {
            buffer.setSample (0, i, 0.3f * (float) std::sin (phase));
            buffer.setSample (1, i, 0.2f * (float) std::sin (1.3 * phase));
        }
    };

    // Past the stretcher's start, so the steady state is measured.
    for (int i = 0; i < 100; ++i)
    {
        fill();
        effect.process (buffer, blockSize);
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        fill();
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
