/*
 * Checks that DSP_PitchShifter delays dry and wet signal by the same reported latency, shifts by
 * the sum of semitones and cents, and copes with odd settings and block sizes. At zero shift the
 * wet signal is simply the delayed input, so most tests compare samples directly with the input
 * one latency earlier. Where there is a real shift they measure the frequency of a sine instead.
 * prepareAndSet() brings an effect to a known state, and the latency is read only after that.
 */
#include "engine/effects/DSP_PitchShifter.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SignalMeasures;
using SignalMeasure::runInBlocks;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** The effect as the update pass leaves it: prepared, then set. */
    void prepareAndSet (DSP_PitchShifter& effect, int semitones, int cents, float mix, float gain)
    {
        // The settings go in ahead of prepare() and have to survive it;
        // SettersBeforePrepareAreKeptAndProcessDoesNothing checks this on its own.
        effect.setSemitones (semitones);
        effect.setCents (cents);
        effect.setMix (mix);
        effect.setOutputGain (gain);
        effect.prepare (rate, blockSize);
    }
} // namespace

//==============================================================================
struct MixCase
{
    // 0 is fully dry and 1 fully wet. The gain next to it is a linear factor on the mixed output.
    float mix;
    float gain;
};

class DSP_PitchShifterUnshifted : public ::testing::TestWithParam<MixCase>
{
};

TEST_P (DSP_PitchShifterUnshifted, DryAndWetBothLeaveAtTheLatency)
{
    // Unshifted, the wet signal is the input delayed by the latency, and so is
    // the dry one: every mix gives the input delayed, times the output gain.
    const auto [mix, gain] = GetParam();
    DSP_PitchShifter effect;
    prepareAndSet (effect, 0, 0, mix, gain);

    const auto latency = (int) effect.getLatencyInSamples();
    // Stops here on a different latency, because the buffer length and both loops below are built
    // on it.
    ASSERT_EQ (latency, 4096);

    const auto input = makeNoise (3 * latency, 21);
    const auto output = runInBlocks (effect, input, blockSize);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Exact zeros: a dry signal that skipped the delay would show up here for every mix below
        // 1.
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.0f) << i;

        // Output 4096 belongs to input 0. At mix 0.5 the two paths add up to the input only if
        // they line up to the sample.
        for (int i = latency; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), gain * input.getSample (ch, i - latency), 1e-6f) << "channel " << ch << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Mixes, DSP_PitchShifterUnshifted,
                          ::testing::Values (MixCase { 0.0f, 1.0f }, MixCase { 1.0f, 1.0f }, MixCase { 0.5f, 1.0f },
                                             MixCase { 1.0f, 0.5f }, MixCase { 0.0f, 2.0f }));

// With a shift of 7.3 semitones a trace of wet signal would no longer match the input. Blocks of
// 333 do not divide the latency of 4096, so block edges fall at changing places in the delay.
TEST (DSP_PitchShifter, MixZeroGivesTheDelayedDrySignalWhateverTheShift)
{
    DSP_PitchShifter effect;
    prepareAndSet (effect, 7, 30, 0.0f, 1.0f);

    const auto latency = (int) effect.getLatencyInSamples();
    const auto input = makeNoise (2 * latency, 4);
    const auto output = runInBlocks (effect, input, 333);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i - latency), 1e-6f) << i;
}

TEST (DSP_PitchShifter, SemitonesAndCentsAddUp)
{
    // 12 semitones and 100 cents are 13 semitones; -1 semitone and 50 cents are -0.5.
    for (const auto& [semitones, cents] : { std::pair { 12, 100 }, std::pair { -1, 50 }, std::pair { 0, -100 } })
    {
        DSP_PitchShifter effect;
        prepareAndSet (effect, semitones, cents, 1.0f, 1.0f);

        // The division is done in float; -1 semitone and 50 cents give -0.5, where whole numbers
        // would lose the cents.
        const auto total = (float) semitones + (float) cents / 100.0f;
        EXPECT_FLOAT_EQ (effect.getTotalSemitones(), total);

        const auto output = runInBlocks (effect, makeSine ((int) (rate * 3.0), 440.0, rate, 0.5f), blockSize);
        const auto measured = estimateFrequency (output.getReadPointer (0), (int) rate, output.getNumSamples(), rate);
        // A semitone is a factor of 2^(1/12): 13 of them take 440 Hz to about 932.3 Hz, and -0.5
        // to about 427.5 Hz. The tolerance of 0.5 Hz is about 2 cents at the lower one, so dropped
        // cents are noticed.
        EXPECT_NEAR (measured, 440.0 * std::pow (2.0, total / 12.0), 0.5) << semitones << " semitones " << cents << " cents";
    }
}

TEST (DSP_PitchShifter, SettersBeforePrepareAreKeptAndProcessDoesNothing)
{
    DSP_PitchShifter effect;
    effect.setSemitones (12);
    effect.setCents (0);
    effect.setMix (1.0f);
    effect.setOutputGain (1.0f);

    auto untouched = makeNoise (256, 2);
    const auto original = untouched;
    // Unprepared, the effect must leave the buffer bit for bit as it was, although an octave up is
    // already set.
    effect.process (untouched, untouched.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < untouched.getNumSamples(); ++i)
            ASSERT_EQ (untouched.getSample (ch, i), original.getSample (ch, i));

    effect.prepare (rate, blockSize);
    const auto output = runInBlocks (effect, makeSine ((int) (rate * 3.0), 440.0, rate, 0.5f), blockSize);
    // One octave up doubles 440 Hz to 880 Hz, which shows that the shift set before prepare() was
    // kept.
    EXPECT_NEAR (estimateFrequency (output.getReadPointer (0), (int) rate, output.getNumSamples(), rate), 880.0, 1.0);
}

TEST (DSP_PitchShifter, OutOfRangeAndNaNSettingsAreHandled)
{
    DSP_PitchShifter effect;
    prepareAndSet (effect, 0, 0, 1.0f, 1.0f);

    // The effect starts at mix 1 and gain 1, the values it must still have afterwards. A stored
    // NaN would fail because comparisons with NaN are false, and a gain of -1 would turn the
    // signal upside down.
    effect.setMix (std::numeric_limits<float>::quiet_NaN());
    effect.setOutputGain (std::numeric_limits<float>::quiet_NaN());
    effect.setOutputGain (-1.0f);
    effect.setMix (3.0f);

    const auto latency = (int) effect.getLatencyInSamples();
    const auto input = makeNoise (2 * latency, 8);
    const auto output = runInBlocks (effect, input, blockSize);

    // Mix clamped to 1 (already there), gain still 1: the delayed input.
    for (int i = latency; i < output.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i - latency), 1e-6f);
}

TEST (DSP_PitchShifter, OutputGainTakesEffectAtOnce)
{
    DSP_PitchShifter effect;
    prepareAndSet (effect, 0, 0, 1.0f, 1.0f);

    const auto latency = (int) effect.getLatencyInSamples();
    const auto input = makeNoise (2 * latency, 6);
    auto first = input;
    effect.process (first, latency); // primes the delay with the first half

    // The gain applies where the signal leaves: the samples coming out now went in while the gain
    // was still 1, and they must already be at a quarter of their level from index 0, with no
    // glide.
    effect.setOutputGain (0.25f);
    juce::AudioBuffer<float> second (2, latency);
    for (int ch = 0; ch < 2; ++ch)
        second.copyFrom (ch, 0, input, ch, latency, latency);

    // This block starts at input sample 4096, but what comes out is the first half of the input,
    // hence the comparison with input i.
    effect.process (second, latency);

    for (int i = 0; i < latency; ++i)
        ASSERT_NEAR (second.getSample (1, i), 0.25f * input.getSample (1, i), 1e-6f) << i;
}

TEST (DSP_PitchShifter, BlocksLongerThanPreparedArePiecewiseAndMonoWorks)
{
    DSP_PitchShifter effect;
    prepareAndSet (effect, 0, 0, 1.0f, 1.0f);
    const auto latency = (int) effect.getLatencyInSamples();

    // Three times the prepared block at once.
    const auto input = makeNoise (latency + 3 * blockSize, 12);
    auto stereo = input;
    // 4096 + 3 x 512 is 5632 samples in a single call, eleven times the prepared block, so the
    // effect has to work through it in pieces without a seam.
    effect.process (stereo, stereo.getNumSamples());

    for (int i = latency; i < stereo.getNumSamples(); ++i)
        ASSERT_NEAR (stereo.getSample (0, i), input.getSample (0, i - latency), 1e-6f) << i;

    DSP_PitchShifter monoEffect;
    // Half mix makes both the dry and the wet path run with a single channel.
    prepareAndSet (monoEffect, 0, 0, 0.5f, 1.0f);
    juce::AudioBuffer<float> mono (1, input.getNumSamples());
    mono.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    monoEffect.process (mono, mono.getNumSamples());

    for (int i = latency; i < mono.getNumSamples(); ++i)
        ASSERT_NEAR (mono.getSample (0, i), input.getSample (0, i - latency), 1e-6f) << i;
}

TEST (DSP_PitchShifter, AudioThreadCallsDoNotAllocate)
{
    DSP_PitchShifter effect;
    prepareAndSet (effect, 3, 0, 0.7f, 1.0f);
    auto buffer = makeNoise (blockSize, 9);

    // 40 blocks are 20480 samples, five times the latency, so the effect is well past its start
    // before allocations are counted.
    for (int i = 0; i < 40; ++i)
        effect.process (buffer, blockSize);

    AllocationCounter counter;

    for (int i = 0; i < 300; ++i)
    {
        // The steps make the settings jump between blocks: semitones go through -12, -7, -2, 3 and
        // 8, and cents reach each whole value from -100 to 100 within 201 passes, as 37 and 201
        // share no factor. The buffer is fed back in place, since its content does not matter
        // here.
        effect.setSemitones ((i * 5) % 25 - 12);
        effect.setCents ((i * 37) % 201 - 100);
        effect.setMix ((float) (i % 11) / 10.0f);
        effect.setOutputGain (0.5f + (float) (i % 3) * 0.25f);
        effect.process (buffer, blockSize);
    }

    EXPECT_EQ (counter.count(), 0);
}
