// Cost of the modulation and time effect engines, reported per stereo sample
// at 48 kHz in the "per_sample" counter (seconds, shown with an SI prefix).
// The Phaser and the Reverb are timed in ReverbPhaserBench, beside their
// former implementations.

#include "engine/effects/DSP_Chorus.h"
#include "engine/effects/DSP_Delay.h"
#include "engine/effects/DSP_Flanger.h"
#include "engine/effects/DSP_LoFi.h"
#include "engine/effects/DSP_StereoTools.h"
#include "engine/effects/DSP_Tremolo.h"
#include "engine/effects/DSP_Vibrato.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    // Also the divisor behind per_sample: a larger block spreads any per-block setup of an engine
    // over more samples.
    constexpr int blockSize = 512;

    juce::AudioBuffer<float> makeNoise()
    {
        // The fixed seed gives each engine the same noise on each run, so timings stay comparable.
        // nextFloat() is below 1, so samples lie between -0.25 and 0.25: a draw of 0.9 becomes
        // 0.2.
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

        return buffer;
    }

    /** Times process() on blocks of noise. Restoring the input is timed too: a
        copy of 1024 floats, small next to any engine. */
    template <typename Engine>
    void runEngine (benchmark::State& state, Engine& engine)
    {
        // Copying an AudioBuffer duplicates its samples, so input stays intact while process()
        // works on buffer.
        const auto input = makeNoise();
        auto buffer = input;

        for (auto _ : state)
        {
            // Without this the engine would be fed its own last output, and its gain would pile up
            // from block to block. Passing true reuses the memory already held.
            buffer.makeCopyOf (input, true);

            engine.process (buffer, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // Set after the loop, when iterations() holds the full count. kIsRate divides the samples
        // by the measured time and kInvert turns that over: 1000 iterations in 5 ms are 512000
        // samples, so about 9.8 ns each.
        state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

static void BM_LoFi (benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count;
    // each call starts with a fresh engine. Nothing before the loop in runEngine() is timed.
    DSP_LoFi lofi;
    lofi.setBits (6);
    lofi.setRate (4);
    lofi.setMix (1.0f);
    lofi.setOutputGain (1.0f);
    lofi.prepare (sampleRate);
    runEngine (state, lofi);
}
BENCHMARK (BM_LoFi);

static void BM_StereoTools (benchmark::State& state)
{
    DSP_StereoTools tools;
    tools.setPan (1.0f, 0.7f);
    tools.setMidGain (1.0f);
    tools.setSideGain (1.5f);
    tools.setOutputGain (1.0f);
    tools.prepare (sampleRate);
    runEngine (state, tools);
}
BENCHMARK (BM_StereoTools);

static void BM_Chorus (benchmark::State& state)
{
    DSP_Chorus chorus;
    // Fixed, so that whatever the engine draws at random repeats from run to run.
    chorus.setRandomSeed (1);
    chorus.setDepth (100.0f);
    chorus.setStereo (1.0f);
    chorus.setMix (0.5f);
    chorus.setOutputGain (1.0f);
    chorus.prepare (sampleRate);
    chorus.setSpeed (1.0f);
    runEngine (state, chorus);
}
BENCHMARK (BM_Chorus);

static void BM_Flanger (benchmark::State& state)
{
    DSP_Flanger flanger;
    flanger.setDepth (0.5f);
    flanger.setSpeed (2.0f);
    flanger.setFeedback (0.5f);
    flanger.setMix (0.5f);
    flanger.setOutputGain (1.0f);
    flanger.prepare (sampleRate);
    flanger.setPhase (90.0f);
    runEngine (state, flanger);
}
BENCHMARK (BM_Flanger);

static void BM_Tremolo (benchmark::State& state)
{
    DSP_Tremolo tremolo;
    tremolo.setDepth (0.5f);
    tremolo.setSpeed (2.0f);
    tremolo.setMix (1.0f);
    tremolo.setOutputGain (1.0f);
    tremolo.prepare (sampleRate);
    tremolo.setPhase (180.0f);
    runEngine (state, tremolo);
}
BENCHMARK (BM_Tremolo);

static void BM_Vibrato (benchmark::State& state)
{
    DSP_Vibrato vibrato;
    vibrato.setDepth (0.5f);
    vibrato.setSpeed (2.0f);
    vibrato.setMix (1.0f);
    vibrato.setOutputGain (1.0f);
    vibrato.prepare (sampleRate);
    vibrato.setPhase (180.0f);
    runEngine (state, vibrato);
}
BENCHMARK (BM_Vibrato);

static void BM_Delay (benchmark::State& state)
{
    DSP_Delay delay;
    delay.setTimes (375.0f, 250.0f);
    delay.setLinked (false);
    delay.setFeedback (0.4f);
    delay.setPingPong (0.3f);
    delay.setMix (0.3f);
    delay.setOutputGain (1.0f);
    delay.setLowCut (100.0);
    delay.setHighCut (8000.0);
    // This prepare() also takes the block size; keep it equal to the count runEngine() passes to
    // process().
    delay.prepare (sampleRate, blockSize);
    runEngine (state, delay);
}
BENCHMARK (BM_Delay);

