// Cost of the dynamics and tone effect engines (Compressor, Limiter, EQ,
// Saturation, Enhancer), reported per stereo sample at 48 kHz with 512-sample
// blocks in the "per_sample" counter (seconds, shown with an SI prefix).

#include "engine/effects/DSP_Compressor.h"
#include "engine/effects/DSP_EQ.h"
#include "engine/effects/DSP_Enhancer.h"
#include "engine/effects/DSP_Limiter.h"
#include "engine/effects/DSP_Saturation.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** Seeded noise with a loud sine under it, so that the dynamics engines
        work above their thresholds. */
    juce::AudioBuffer<float> makeInput()
    {
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.6f * std::sin (0.05f * (float) i) + random.nextFloat() * 0.5f - 0.25f);

        return buffer;
    }

    /** Times process() on one block at a time. Restoring the input is timed too:
        a copy of 1024 floats, small next to any engine. */
    template <typename Process>
    void runBlocks (benchmark::State& state, Process&& process)
    {
        const auto input = makeInput();
        auto buffer = input;

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);
            process (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

/** The Compressor effect as the processor runs it: RMS, linked, half automatic
    make-up; state.range (0) switches the look-ahead path on (the Limiter's use). */
static void BM_Compressor (benchmark::State& state)
{
    DSP_Compressor compressor;
    compressor.setThreshold (-20.0f);
    compressor.setRatio (4.0f);
    compressor.setAttack (0.005f);
    compressor.setRelease (0.1f);
    compressor.setMix (0.8f);
    compressor.setAutoMakeup (true);
    compressor.setDetectorMode (1);
    compressor.setLookahead (state.range (0) != 0);
    compressor.prepare (sampleRate, blockSize);

    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
               { compressor.process (juce::dsp::AudioBlock<float> (buffer), blockSize); });
}
BENCHMARK (BM_Compressor)->Arg (0)->Arg (1);

/** state.range (0): look-ahead off or on. */
static void BM_Limiter (benchmark::State& state)
{
    DSP_Limiter limiter;
    limiter.prepare (sampleRate, blockSize);
    limiter.setInputGain (4.0f);
    limiter.setCeiling (-0.1f);
    limiter.setLookahead (state.range (0) != 0);
    limiter.setOutputGain (1.0f);

    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { limiter.process (buffer, blockSize); });
}
BENCHMARK (BM_Limiter)->Arg (0)->Arg (1);

/** The effect's default bands (all five on) with some gain on each. */
static void BM_EQ (benchmark::State& state)
{
    DSP_EQ eq;
    const float frequencies[] = { 42.0f, 167.0f, 639.0f, 2520.0f, 9600.0f };
    const int modes[] = { 4, 3, 3, 3, 5 };

    for (int b = 0; b < DSP_EQ::numBands; ++b)
    {
        eq.setBandQ (b, 0.707f);
        eq.setBandGain (b, 2.0f);
        eq.setBandFrequency (b, frequencies[b]);
        eq.setBandType (b, modes[b]);
    }

    eq.setMix (1.0f);
    eq.setOutputGain (1.0f);
    eq.prepare (sampleRate, blockSize);

    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { eq.process (buffer, blockSize); });
}
BENCHMARK (BM_EQ);

/** state.range (0) = 0: settled settings; 1: drive, character and high-cut
    gliding all the time (every per-sample coefficient update taken). */
static void BM_Saturation (benchmark::State& state)
{
    DSP_Saturation saturation;
    saturation.setDrive (12.0f);
    saturation.setHighCut (18000.0f);
    saturation.setCharacter (0.5f);
    saturation.setDynamic (0.3f);
    saturation.setCurve (1);
    saturation.setMix (1.0f);
    saturation.setOutputGain (1.0f);
    saturation.prepare (sampleRate);

    const auto gliding = state.range (0) != 0;
    auto flip = false;

    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
               {
                   if (gliding)
                   {
                       flip = ! flip;
                       saturation.setDrive (flip ? 24.0f : 12.0f);
                       saturation.setCharacter (flip ? 0.8f : 0.2f);
                       saturation.setHighCut (flip ? 8000.0f : 18000.0f);
                   }

                   saturation.process (buffer, blockSize);
               });
}
BENCHMARK (BM_Saturation)->Arg (0)->Arg (1);

static void BM_Enhancer (benchmark::State& state)
{
    DSP_Enhancer enhancer;
    enhancer.setDrive (6.0f);
    enhancer.setLowGain (2.0f);
    enhancer.setHighGain (2.0f);
    enhancer.setMix (1.0f);
    enhancer.setOutputGain (1.0f);
    enhancer.prepare (sampleRate);

    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { enhancer.process (buffer, blockSize); });
}
BENCHMARK (BM_Enhancer);
