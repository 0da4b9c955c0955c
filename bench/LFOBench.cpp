#include "velk/dsp/LFO.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int blockSize = 512;
}

// Two voices (left and right), one value each per sample frame, as the modulation
// effects use it. Arguments: waveform, shape x 100.
static void LFO_TwoVoices (benchmark::State& state)
{
    juce::velk::LFO lfo;
    lfo.setWaveform ((int) state.range (0));
    lfo.setShape ((float) state.range (1) / 100.0f);
    lfo.setRate (3.7f);
    lfo.prepare (48000.0, 2);
    lfo.setPhase (1, 1.0);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            benchmark::DoNotOptimize (lfo.getNextValue (0));
            benchmark::DoNotOptimize (lfo.getNextValue (1));
        }
    }

    state.counters["per_frame"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                              | benchmark::Counter::kInvert);
}
BENCHMARK (LFO_TwoVoices)
    ->ArgNames ({ "waveform", "shape%" })
    ->Args ({ 0, 50 })
    ->Args ({ 1, 50 })
    ->Args ({ 0, 25 })
    ->Args ({ 1, 25 })
    ->Args ({ 2, 50 })
    ->Args ({ 3, 50 });
