#include "engine/effects/PitchShiftEngine.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace SignalMeasures;
using SignalMeasure::runInBlocks;

namespace
{
    constexpr double rate = 48000.0;

    /** Mean delay of 5 ms tone bursts placed about every 200 ms from half a
        second on, over a signal of the given length, measured as each output
        burst's energy centroid. */
    double measureBurstDelay (PitchShiftEngine& engine, double sampleRate, double burstFrequency, double seconds = 3.5)
    {
        // A spacing that is no multiple of the stretcher's hop, so the bursts
        // fall on every part of its window grid and the mean does not depend on
        // where that grid happens to lie.
        const auto spacing = (int) (sampleRate * 0.2) + 37;
        const auto burst = (int) (sampleRate * 0.005);
        const auto first = (int) (sampleRate * 0.5);
        juce::AudioBuffer<float> input (2, (int) (sampleRate * seconds));
        input.clear();
        addToneBursts (input, first, spacing, burst, burstFrequency, sampleRate, 0.5f);

        const auto output = runInBlocks (engine, input, 64);
        const auto latency = (int) engine.getLatencyInSamples();
        double sum = 0.0;
        int count = 0;

        for (int position = first; position + latency + spacing / 2 < output.getNumSamples(); position += spacing)
        {
            const auto expected = position + latency;
            const auto centroid = energyCentroid (output.getReadPointer (0), expected - spacing / 2, expected + spacing / 2);
            sum += centroid - (position + burst / 2.0);
            ++count;
        }

        return count > 0 ? sum / count : 0.0;
    }
} // namespace

//==============================================================================
class PitchShiftEnginePassThrough : public ::testing::TestWithParam<int>
{
};

TEST_P (PitchShiftEnginePassThrough, ZeroShiftIsTheInputDelayedByTheLatencySampleForSample)
{
    PitchShiftEngine engine;
    engine.prepare (rate);
    engine.setSemitones (0.0f);
    ASSERT_EQ (engine.getPitchScale(), 1.0f);

    const auto latency = (int) engine.getLatencyInSamples();
    ASSERT_EQ (latency, 4096);

    const auto input = makeNoise (3 * latency + 123, 7);
    const auto output = runInBlocks (engine, input, GetParam());

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;

        for (int i = latency; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency)) << "channel " << ch << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, PitchShiftEnginePassThrough, ::testing::Values (1, 37, 64, 100, 1000));

TEST (PitchShiftEngine, MonoBufferPassesThroughAsTheLeftChannel)
{
    PitchShiftEngine engine;
    engine.prepare (rate);
    const auto latency = (int) engine.getLatencyInSamples();

    auto stereo = makeNoise (2 * latency, 3);
    juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
    mono.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());

    const auto output = runInBlocks (engine, mono, 256);

    ASSERT_EQ (output.getNumChannels(), 1);
    for (int i = latency; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), mono.getSample (0, i - latency)) << i;
}

//==============================================================================
struct PitchCase
{
    float semitones;
    double inputHz;
};

class PitchShiftEnginePitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P (PitchShiftEnginePitch, SineComesOutAtTheShiftedFrequency)
{
    const auto [semitones, inputHz] = GetParam();
    const auto expectedHz = inputHz * std::pow (2.0, semitones / 12.0);

    PitchShiftEngine engine;
    engine.prepare (rate);
    engine.setSemitones (semitones);

    const auto output = runInBlocks (engine, makeSine ((int) (rate * 3.0), inputHz, rate, 0.5f), 64);
    const auto measured = estimateFrequency (output.getReadPointer (0), (int) rate, output.getNumSamples(), rate);

    EXPECT_NEAR (measured, expectedHz, 1.0) << semitones << " semitones";
    EXPECT_NEAR (estimateFrequency (output.getReadPointer (1), (int) rate, output.getNumSamples(), rate), measured, 1e-6);
}

std::string pitchCaseName (const ::testing::TestParamInfo<PitchCase>& info)
{
    const auto cents = juce::roundToInt (info.param.semitones * 100.0f);
    return (cents < 0 ? "Down" : "Up") + std::to_string (std::abs (cents)) + "CentsFrom" + std::to_string ((int) info.param.inputHz);
}

INSTANTIATE_TEST_SUITE_P (Shifts, PitchShiftEnginePitch,
                          ::testing::Values (PitchCase { 12.0f, 440.0 }, PitchCase { -12.0f, 440.0 },
                                             PitchCase { 7.0f, 440.0 }, PitchCase { -5.0f, 440.0 },
                                             PitchCase { 0.5f, 440.0 }, PitchCase { -0.01f, 1000.0 },
                                             PitchCase { 13.0f, 440.0 }, PitchCase { -13.0f, 440.0 }),
                          pitchCaseName);

TEST (PitchShiftEngine, ShiftOutsideTheRangeIsClampedAndNaNIsIgnored)
{
    PitchShiftEngine engine;
    engine.setSemitones (20.0f);
    EXPECT_EQ (engine.getSemitones(), 13.0f);
    EXPECT_EQ (engine.getPitchScale(), std::pow (2.0f, 13.0f / 12.0f));

    engine.setSemitones (-40.0f);
    EXPECT_EQ (engine.getSemitones(), -13.0f);

    engine.setSemitones (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (engine.getSemitones(), -13.0f);
}

//==============================================================================
struct DelayCase
{
    double sampleRate;
    float semitones;
    double burstHz;
    double toleranceMs;
};

class PitchShiftEngineDelay : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P (PitchShiftEngineDelay, ShiftedBurstsLeaveAtTheReportedLatency)
{
    const auto [sampleRate, semitones, burstHz, toleranceMs] = GetParam();

    PitchShiftEngine engine;
    engine.prepare (sampleRate);
    engine.setSemitones (semitones);

    // Six seconds: where a burst falls on the stretcher's hops moves it by up to
    // a millisecond either way, which two dozen bursts average out.
    const auto delay = measureBurstDelay (engine, sampleRate, burstHz, 6.0);
    EXPECT_NEAR (delay, engine.getLatencyInSamples(), toleranceMs * 0.001 * sampleRate)
        << semitones << " semitones at " << sampleRate << " Hz";
}

std::string delayCaseName (const ::testing::TestParamInfo<DelayCase>& info)
{
    const auto cents = juce::roundToInt (info.param.semitones * 100.0f);
    return std::to_string ((int) info.param.sampleRate) + "Hz" + (cents < 0 ? "Down" : "Up") + std::to_string (std::abs (cents))
         + "CentsBurstAt" + std::to_string ((int) info.param.burstHz);
}

/** Within half a millisecond of the latency: every whole semitone of the range
    at 44.1 and 48 kHz, and a spread of them at 96 and 192 kHz (where each case
    costs two and four times as much); the extremes the cents reach at every
    rate, and bursts at other frequencies. */
std::vector<DelayCase> makeDelayCases()
{
    std::vector<DelayCase> cases;

    for (const auto sampleRate : { 44100.0, 48000.0 })
        for (int semitones = -12; semitones <= 12; ++semitones)
            if (semitones != 0)
                cases.push_back ({ sampleRate, (float) semitones, 2000.0, 0.5 });

    for (const auto sampleRate : { 96000.0, 192000.0 })
        for (const auto semitones : { -12, -9, -7, -4, -1, 3, 7, 12 })
            cases.push_back ({ sampleRate, (float) semitones, 2000.0, 0.5 });

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto semitones : { -13.0f, 13.0f })
            cases.push_back ({ sampleRate, semitones, 2000.0, 1.5 });

    for (const auto c : { DelayCase { 48000.0, 5.0f, 1000.0, 0.5 }, DelayCase { 48000.0, -5.0f, 4000.0, 0.5 },
                          DelayCase { 48000.0, 0.01f, 2000.0, 1.0 }, DelayCase { 48000.0, 7.3f, 2000.0, 1.5 } })
        cases.push_back (c);

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Shifts, PitchShiftEngineDelay, ::testing::ValuesIn (makeDelayCases()), delayCaseName);

class PitchShiftEngineBlocks : public ::testing::TestWithParam<int>
{
};

TEST_P (PitchShiftEngineBlocks, ShiftedOutputDoesNotDependOnTheBlockSize)
{
    PitchShiftEngine reference, engine;
    ASSERT_EQ (reference.getFeedPhase(), engine.getFeedPhase());
    reference.prepare (rate);
    engine.prepare (rate);
    reference.setSemitones (7.0f);
    engine.setSemitones (7.0f);

    auto input = makeSine ((int) (rate * 2.5), 440.0, rate, 0.3f);
    addToneBursts (input, (int) rate, (int) (rate * 0.2), 240, 2000.0, rate, 0.3f);

    const auto expected = runInBlocks (reference, input, 64);
    const auto output = runInBlocks (engine, input, GetParam());
    const auto latency = (int) engine.getLatencyInSamples();

    for (int ch = 0; ch < 2; ++ch)
    {
        float largestDifference = 0.0f;

        for (int i = 0; i < output.getNumSamples(); ++i)
            largestDifference = juce::jmax (largestDifference, std::abs (output.getSample (ch, i) - expected.getSample (ch, i)));

        EXPECT_EQ (largestDifference, 0.0f) << "channel " << ch;
        EXPECT_LT (longestQuietRun (output.getReadPointer (ch), latency + 4800, output.getNumSamples(), 1e-5f), 4);
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, PitchShiftEngineBlocks, ::testing::Values (1, 37, 100, 1000));

//==============================================================================
TEST (PitchShiftEngine, PitchChangesEvery100MsNeverLeaveGapsOrJumps)
{
    PitchShiftEngine engine;
    engine.prepare (rate);

    const float amplitude = 0.5f;
    const auto input = makeSine ((int) (rate * 20.0), 440.0, rate, amplitude);
    const auto latency = (int) engine.getLatencyInSamples();
    const auto period = (int) (rate * 0.1);

    std::mt19937 generator (11);
    std::uniform_int_distribution<int> semitoneDistribution (-12, 12), centDistribution (-100, 100);

    juce::AudioBuffer<float> output (input);
    juce::AudioBuffer<float> block (2, 480);

    for (int start = 0; start < output.getNumSamples(); start += block.getNumSamples())
    {
        if (start % period == 0)
            engine.setSemitones ((float) semitoneDistribution (generator) + (float) centDistribution (generator) / 100.0f);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, output, ch, start, block.getNumSamples());

        engine.process (block, block.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, block.getNumSamples());
    }

    // A tone shifted up by at most 13 semitones moves at most 2.12 times as fast
    // from sample to sample as the input; a zero-filled gap would drop the
    // signal by its full height at once and hold it at zero.
    const auto inputStep = largestStep (input.getReadPointer (0), 0, input.getNumSamples());
    const auto settled = latency + period;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* y = output.getReadPointer (ch);
        EXPECT_LT (largestStep (y, settled, output.getNumSamples()), inputStep * std::pow (2.0f, 13.0f / 12.0f) * 1.5f);
        EXPECT_LT (longestQuietRun (y, settled, output.getNumSamples(), 1e-5f), 4);
    }
}

TEST (PitchShiftEngine, LatencyHoldsAfterAThousandPitchJumps)
{
    // Every jump leaves the stretcher a fraction of a sample ahead or behind; a
    // thousand of them add up to more than a millisecond unless the engine
    // follows the stretcher's delivery.
    PitchShiftEngine engine;
    engine.prepare (rate);

    std::mt19937 generator (5);
    std::uniform_int_distribution<int> shiftDistribution (-13, 13);
    const auto period = (int) (rate * 0.012);
    juce::AudioBuffer<float> block (2, period);

    for (int jump = 0; jump < 1000; ++jump)
    {
        engine.setSemitones ((float) shiftDistribution (generator));

        for (int i = 0; i < period; ++i)
        {
            const auto value = 0.2f * (float) std::sin (0.05 * (jump * period + i));
            block.setSample (0, i, value);
            block.setSample (1, i, value);
        }

        engine.process (block, period);
    }

    engine.setSemitones (5.0f);
    EXPECT_NEAR (measureBurstDelay (engine, rate, 2000.0), engine.getLatencyInSamples(), 0.001 * rate);
}

//==============================================================================
TEST (PitchShiftEngine, StretcherIdlesAtUnityAndResumesWithoutAClick)
{
    PitchShiftEngine engine;
    engine.prepare (rate);
    const auto latency = (int) engine.getLatencyInSamples();

    const float amplitude = 0.5f;
    const auto input = makeSine ((int) (rate * 4.0), 440.0, rate, amplitude);
    juce::AudioBuffer<float> output (input);
    juce::AudioBuffer<float> block (2, 64);
    const auto shiftAt = (int) rate, backAt = (int) (rate * 2.5);
    juce::int64 deliveryBeforeShift = 0, deliveryAfterReturn = 0;

    for (int start = 0; start < output.getNumSamples(); start += block.getNumSamples())
    {
        if (start == shiftAt)
        {
            deliveryBeforeShift = engine.getLastDeliveryTime();
            engine.setSemitones (7.0f);
        }

        if (start == backAt)
            engine.setSemitones (0.0f);

        if (start == backAt + (int) rate / 2)
            deliveryAfterReturn = engine.getLastDeliveryTime();

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, output, ch, start, block.getNumSamples());

        engine.process (block, block.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, block.getNumSamples());
    }

    // Unshifted, the library is never asked for work; shifted it is; back at
    // unity it stops once the fade back to the plain delay is over.
    EXPECT_EQ (deliveryBeforeShift, -1);
    EXPECT_GT (deliveryAfterReturn, shiftAt);
    EXPECT_EQ (engine.getLastDeliveryTime(), deliveryAfterReturn);

    // Both switches cross-fade: the output moves from sample to sample no faster
    // than the shifted tone does (a cut between the two tones would jump by up
    // to twice the amplitude at once), and never drops out.
    const auto shiftedStep = largestStep (input.getReadPointer (0), 0, input.getNumSamples()) * std::pow (2.0f, 7.0f / 12.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* y = output.getReadPointer (ch);
        EXPECT_LT (largestStep (y, latency + 1, output.getNumSamples()), shiftedStep * 1.25f) << "channel " << ch;
        EXPECT_LT (longestQuietRun (y, latency + 1, output.getNumSamples(), 1e-5f), 4) << "channel " << ch;
    }

    // The shift is heard once the restarted stretcher has settled.
    const auto shiftedFrom = shiftAt + latency + (int) (rate * 0.25);
    EXPECT_NEAR (estimateFrequency (output.getReadPointer (0), shiftedFrom, backAt, rate), 440.0 * std::pow (2.0, 7.0 / 12.0), 1.0);
    EXPECT_NEAR (estimateFrequency (output.getReadPointer (0), backAt + latency + (int) (rate * 0.1), output.getNumSamples(), rate), 440.0, 1.0);
}

class PitchShiftEngineStagger : public ::testing::TestWithParam<float>
{
};

TEST_P (PitchShiftEngineStagger, APlainAndAStaggeredEngineDoNotWorkInTheSameBlock)
{
    // The attack and the sustain engines run in turn on every host block; with
    // blocks of one chunk, their stretchers' hops must fall in different blocks
    // so that the work spreads out.
    PitchShiftEngine attack (false), sustain (true);
    EXPECT_NE (attack.getFeedPhase(), sustain.getFeedPhase());

    std::array<PitchShiftEngine*, 2> engines { &attack, &sustain };
    const auto input = makeNoise ((int) rate, 17);
    juce::AudioBuffer<float> block (2, 64);
    int attackBlocks = 0, sustainBlocks = 0, sharedBlocks = 0;

    for (auto* engine : engines)
    {
        engine->prepare (rate);
        engine->setSemitones (GetParam());
    }

    for (int start = 0; start + 64 <= input.getNumSamples(); start += 64)
    {
        std::array<bool, 2> worked {};

        for (size_t e = 0; e < engines.size(); ++e)
        {
            const auto before = engines[e]->getLastDeliveryTime();

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, start, 64);

            engines[e]->process (block, 64);
            worked[e] = engines[e]->getLastDeliveryTime() != before;
        }

        attackBlocks += worked[0] ? 1 : 0;
        sustainBlocks += worked[1] ? 1 : 0;
        sharedBlocks += worked[0] && worked[1] ? 1 : 0;
    }

    // A hop takes a few chunks at every shift: each engine works in a good share
    // of the blocks, never in the same one as the other.
    EXPECT_GT (attackBlocks, 50);
    EXPECT_GT (sustainBlocks, 50);
    EXPECT_EQ (sharedBlocks, 0);
}

INSTANTIATE_TEST_SUITE_P (Shifts, PitchShiftEngineStagger, ::testing::Values (-13.0f, -12.0f, -5.0f, 0.5f, 7.0f, 12.0f, 13.0f));

TEST (PitchShiftEngine, SleepsThroughSilenceAndShiftsTheFirstSoundAfterIt)
{
    // 2 kHz bursts half a second apart, so that the stretcher sleeps before each
    // of them, must leave as shifted, as loud and as much on time as bursts 0.2 s
    // apart, before which it never sleeps.
    struct Heard
    {
        std::vector<double> delays, shiftedLevels;
        std::vector<bool> worked;
    };

    const auto burst = (int) (rate * 0.005), first = (int) (rate * 0.5);
    const auto shiftedHz = 2000.0 * std::pow (2.0, 7.0 / 12.0);
    int latency = 0;

    const auto listen = [&] (double spacingSeconds)
    {
        const auto spacing = (int) (rate * spacingSeconds);
        juce::AudioBuffer<float> signal (2, (int) (rate * 4.0));
        signal.clear();
        addToneBursts (signal, first, spacing, burst, 2000.0, rate, 0.5f);

        PitchShiftEngine engine;
        engine.prepare (rate);
        engine.setSemitones (7.0f);
        latency = (int) engine.getLatencyInSamples();

        Heard heard;
        juce::AudioBuffer<float> block (2, 64);

        for (int start = 0; start < signal.getNumSamples(); start += 64)
        {
            const auto before = engine.getLastDeliveryTime();

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, start, 64);

            engine.process (block, 64);

            for (int ch = 0; ch < 2; ++ch)
                signal.copyFrom (ch, start, block, ch, 0, 64);

            heard.worked.push_back (engine.getLastDeliveryTime() != before);
        }

        const auto window = (int) (rate * 0.04);

        for (int position = first; position + latency + spacing / 2 < signal.getNumSamples(); position += spacing)
        {
            const auto expected = position + latency;
            const auto centroid = energyCentroid (signal.getReadPointer (0), expected - spacing / 2, expected + spacing / 2);
            heard.delays.push_back (centroid - (position + burst / 2.0));
            const auto tone = SignalMeasure::tone (signal, 0, expected + burst / 2 - window / 2, window, shiftedHz, rate);
            heard.shiftedLevels.push_back (SignalMeasure::toDb (std::abs (tone)));
        }

        return heard;
    };

    const auto awake = listen (0.2), sleeping = listen (0.5);
    const auto spacing = (int) (rate * 0.5);

    for (size_t i = 0; i < sleeping.delays.size(); ++i)
    {
        // Asleep from 0.35 s after a burst (0.3 s of silence, the fade to the
        // plain delay and a margin) until the next one.
        const auto position = first + (int) i * spacing;

        for (auto start = position + (int) (0.35 * rate); start + 64 <= position + spacing; start += 64)
            ASSERT_FALSE (sleeping.worked[(size_t) (start / 64)]) << "burst " << i << ", block at " << start;
    }

    // Where a burst falls on the stretcher's hops moves it by up to a millisecond
    // and a decibel either way, awake or not; so the bursts are compared on average.
    const auto mean = [] (const std::vector<double>& values)
    {
        double sum = 0.0;

        for (const auto v : values)
            sum += v;

        return sum / (double) values.size();
    };

    ASSERT_GE (sleeping.delays.size(), 6u);
    EXPECT_NEAR (mean (sleeping.delays), latency, 0.00075 * rate);
    EXPECT_NEAR (mean (sleeping.shiftedLevels), mean (awake.shiftedLevels), 1.0);
}

TEST (PitchShiftEngine, RatesAboveTheLibrarysRangeKeepThePitchAndPrintNothing)
{
    for (const auto sampleRate : { 384000.0, 768000.0 })
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();

        PitchShiftEngine engine;
        engine.prepare (sampleRate);
        engine.setSemitones (7.0f);
        const auto output = runInBlocks (engine, makeSine ((int) (sampleRate * 1.2), 440.0, sampleRate, 0.5f), 512);

        const auto printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_EQ (printed, "") << sampleRate;

        const auto from = (int) engine.getLatencyInSamples() + (int) (sampleRate * 0.2);
        EXPECT_NEAR (estimateFrequency (output.getReadPointer (0), from, output.getNumSamples(), sampleRate),
                     440.0 * std::pow (2.0, 7.0 / 12.0), 1.0)
            << sampleRate;
    }
}

//==============================================================================
TEST (PitchShiftEngine, SameRateKeepsTheStretcherAndANewRateRebuildsIt)
{
    PitchShiftEngine engine;
    EXPECT_EQ (engine.getStretcher(), nullptr);
    EXPECT_EQ (engine.getLatencyInSamples(), 0.0f);

    engine.prepare (48000.0);
    const auto* first = engine.getStretcher();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (engine.getLatencyInSamples(), 4096.0f);

    engine.prepare (48000.0);
    EXPECT_EQ (engine.getStretcher(), first);

    engine.prepare (96000.0);
    EXPECT_NE (engine.getStretcher(), first);
    EXPECT_EQ (engine.getLatencyInSamples(), 8192.0f);

    engine.prepare (-1.0);
    engine.prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (engine.getLatencyInSamples(), 8192.0f);
}

TEST (PitchShiftEngine, ShiftSetBeforePrepareIsUsedByTheNewStretcher)
{
    PitchShiftEngine engine;
    engine.setSemitones (12.0f);
    engine.prepare (rate);

    const auto output = runInBlocks (engine, makeSine ((int) (rate * 3.0), 440.0, rate, 0.5f), 512);
    EXPECT_NEAR (estimateFrequency (output.getReadPointer (0), (int) rate, output.getNumSamples(), rate), 880.0, 1.0);

    // A rebuild for a new rate keeps the shift as well.
    engine.prepare (44100.0);
    const auto rebuilt = runInBlocks (engine, makeSine ((int) (44100 * 3), 440.0, 44100.0, 0.5f), 512);
    EXPECT_NEAR (estimateFrequency (rebuilt.getReadPointer (0), 44100, rebuilt.getNumSamples(), 44100.0), 880.0, 1.0);
}

TEST (PitchShiftEngine, ProcessBeforePrepareLeavesTheBufferAlone)
{
    PitchShiftEngine engine;
    engine.setSemitones (5.0f);
    auto buffer = makeNoise (300, 5);
    const auto original = buffer;

    engine.process (buffer, buffer.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (PitchShiftEngine, ProcessingAndRetuningDoNotAllocate)
{
    PitchShiftEngine engine;
    engine.prepare (rate);
    auto buffer = makeNoise (512, 9);

    // Warm up past the stretcher's start, then count.
    for (int i = 0; i < 40; ++i)
        engine.process (buffer, buffer.getNumSamples());

    AllocationCounter counter;

    for (int i = 0; i < 200; ++i)
    {
        engine.setSemitones ((float) ((i * 7) % 27 - 13));
        engine.process (buffer, buffer.getNumSamples());
    }

    engine.reset();
    engine.process (buffer, buffer.getNumSamples());

    EXPECT_EQ (counter.count(), 0);
}
