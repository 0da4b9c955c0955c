/*
 * Feeds a compressor signals of known level and compares the output, or the gain reduction it
 * reports, with values worked out by hand. In the level tests the parameters are set first,
 * prepare() follows, run() pushes the whole buffer through in blocks, and the result is measured.
 * The compressor keeps its state between run() calls, so a second run() on the same object
 * continues the stream instead of starting afresh. RMS checks read only the last half second, when
 * attack and release have long settled.
 */
#include "engine/effects/DSP_Compressor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** The Compressor effect as the processor sets it up: RMS, linked, half
        automatic make-up, no look-ahead; threshold -20 dB, attack 5 ms, release 100 ms. */
    void configureEffect (DSP_Compressor& compressor, float ratio, bool autoGain, float mix = 1.0f)
    {
        compressor.setThreshold (-20.0f);
        compressor.setRatio (ratio);
        compressor.setAttack (0.005f);
        compressor.setRelease (0.1f);
        compressor.setMix (mix);
        compressor.setMakeup (0.0f);
        compressor.setAutoMakeup (autoGain);
        compressor.setDetectorMode (1);
        // The expected levels with autoGain rest on the half amount: at ratio 4 and threshold -20
        // dB the reduction at 0 dB input is 15 dB, so the make-up is 7.5 dB.
        compressor.setFullAutoMakeup (false);
        compressor.setLookahead (false);
    }

    // The input stays as it was and the processed signal is returned, so callers can compare the
    // two. Without a block list the signal goes through in blocks of the prepared size.
    juce::AudioBuffer<float> run (DSP_Compressor& compressor, const juce::AudioBuffer<float>& input,
                                  std::initializer_list<int> blocks = { blockSize })
    {
        return SignalMeasure::processInBlocks (input, blocks, [&] (juce::AudioBuffer<float>& block, int n)
                                               { compressor.process (juce::dsp::AudioBlock<float> (block), n); });
    }

    /** A 1 kHz sine of the given RMS level in dBFS on both channels. */
    juce::AudioBuffer<float> sineAtRms (double rmsDb, int numSamples)
    {
        // A sine's peak is sqrt 2 times its RMS, so -10 dB RMS needs an amplitude of 1.414 x
        // 0.3162 = 0.447.
        const auto amplitude = (float) (std::sqrt (2.0) * std::pow (10.0, rmsDb / 20.0));
        return ProcessorHarness::sine (numSamples, 1000.0, rate, amplitude);
    }

    // At 48 kHz this leaves 1.5 s, fifteen times the 100 ms release, before the measured stretch
    // begins. That stretch holds 500 whole cycles of 1 kHz, so no partial cycle biases the RMS.
    constexpr int twoSeconds = 96000;
    constexpr int lastHalfSecond = 24000;
} // namespace

//==============================================================================
struct StaticCurveCase
{
    double inputDb;
    float ratio;
    bool autoGain;
    // RMS output level in dB. For -10 dB in at ratio 4, the 10 dB excess shrinks to 2.5 dB, giving
    // -17.5 dB; automatic make-up adds 7.5 dB and brings it back to -10 dB.
    double expectedDb;
};

class CompressorStaticCurve : public ::testing::TestWithParam<StaticCurveCase>
{
};

TEST_P (CompressorStaticCurve, SteadySineLeavesAtTheComputedLevel)
{
    const auto& c = GetParam();

    DSP_Compressor compressor;
    configureEffect (compressor, c.ratio, c.autoGain);
    compressor.prepare (rate, blockSize);

    const auto output = run (compressor, sineAtRms (c.inputDb, twoSeconds));

    // Both channels carry the same sine and must reach the same level; the 0.2 dB margin leaves
    // room for ripple in the detector.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (SignalMeasure::rmsDb (output, ch, twoSeconds - lastHalfSecond, lastHalfSecond), c.expectedDb, 0.2)
            << "channel " << ch;
}

// Threshold -20 dB: above it the excess is divided by the ratio; the automatic
// make-up restores half of the static reduction at 0 dB input, (1 - 1/4) x 10 dB.
INSTANTIATE_TEST_SUITE_P (DSP_Compressor, CompressorStaticCurve,
                          ::testing::Values (StaticCurveCase { -10.0, 4.0f, false, -17.5 },
                                             StaticCurveCase { -30.0, 4.0f, false, -30.0 },
                                             StaticCurveCase { -10.0, 25.0f, false, -19.7 },
                                             StaticCurveCase { -10.0, 999.0f, false, -20.0 },
                                             StaticCurveCase { -10.0, 1.0f, true, -10.0 },
                                             StaticCurveCase { -10.0, 4.0f, true, -10.0 },
                                             StaticCurveCase { -30.0, 4.0f, true, -22.5 }));

TEST (DSP_Compressor, ReportsTheSmoothedGainReduction)
{
    DSP_Compressor compressor;
    configureEffect (compressor, 4.0f, false);
    compressor.prepare (rate, blockSize);
    // With no audio processed yet, the meter must rest at exactly 0 dB.
    EXPECT_EQ (compressor.getGainReduction(), 0.0f);

    // Only the meter matters here, so the returned audio is dropped. The signal sits 10 dB over
    // the threshold and ratio 4 removes three quarters of that, 7.5 dB, reported as a negative
    // number.
    run (compressor, sineAtRms (-10.0, twoSeconds));
    EXPECT_NEAR (compressor.getGainReduction(), -7.5f, 0.3f);

    // Below the threshold the gain recovers, and so does the meter.
    run (compressor, sineAtRms (-30.0, twoSeconds));
    EXPECT_GT (compressor.getGainReduction(), -0.01f);
}

TEST (DSP_Compressor, LinkedRmsDetectorIgnoresOppositePolarity)
{
    // Channel 1 is made the exact negative of channel 0. A linked detector that adds the channels
    // before squaring sees silence, so the sine must leave at its input level of -10 dB although
    // each side alone lies 10 dB over the threshold. Measuring each side separately would give
    // -17.5 dB instead.
    DSP_Compressor compressor;
    configureEffect (compressor, 4.0f, false);
    compressor.prepare (rate, blockSize);

    auto input = sineAtRms (-10.0, twoSeconds);
    juce::FloatVectorOperations::negate (input.getWritePointer (1), input.getReadPointer (0), twoSeconds);

    const auto output = run (compressor, input);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (SignalMeasure::rmsDb (output, ch, twoSeconds - lastHalfSecond, lastHalfSecond), -10.0, 0.01);

    // Exactly zero, since each pair of samples cancels without any rounding residue.
    EXPECT_EQ (compressor.getGainReduction(), 0.0f);
}

TEST (DSP_Compressor, PeakDetectorLinksOrSeparatesTheChannels)
{
    // Constant input (0.5, -0.9), threshold -20 dB (0.1), ratio 4: a level x
    // above the threshold gets the gain (x / 0.1)^(1/4 - 1).
    for (const bool linked : { true, false })
    {
        // No detector mode or make-up is set, so the expected values also pin the defaults: peak
        // detection and unity make-up.
        DSP_Compressor compressor;
        compressor.setThreshold (-20.0f);
        compressor.setRatio (4.0f);
        compressor.setAttack (0.001f);
        compressor.setRelease (0.05f);
        compressor.setLinked (linked);
        compressor.prepare (rate, blockSize);

        // Half a second is 500 times the 1 ms attack, so the gain has converged by the last
        // sample. Constant input keeps the detector free of ripple, which permits the tight 1e-4
        // tolerance.
        juce::AudioBuffer<float> input (2, 24000);
        juce::FloatVectorOperations::fill (input.getWritePointer (0), 0.5f, input.getNumSamples());
        juce::FloatVectorOperations::fill (input.getWritePointer (1), -0.9f, input.getNumSamples());

        const auto output = run (compressor, input);
        const auto last = input.getNumSamples() - 1;
        const auto gainFor = [] (double level) { return std::pow (level / 0.1, 0.25 - 1.0); };

        // Linked, the louder side sets the gain for both: 9^-0.75 = 0.192, so 0.5 becomes 0.096.
        // Unlinked, the left side follows its own level: 5^-0.75 = 0.299, so 0.5 becomes 0.150.
        EXPECT_NEAR (output.getSample (0, last), 0.5 * gainFor (linked ? 0.9 : 0.5), 1e-4) << linked;
        // The right side is the louder one, so its result is about -0.173 in either mode.
        EXPECT_NEAR (output.getSample (1, last), -0.9 * gainFor (0.9), 1e-4) << linked;
    }
}

TEST (DSP_Compressor, MixBlendsDryAndCompressedSignals)
{
    // The compressed sine is 7.5 dB down, in phase with the dry one.
    const auto compressed = std::pow (10.0, -7.5 / 20.0);

    for (const float mix : { 0.0f, 0.5f })
    {
        DSP_Compressor compressor;
        configureEffect (compressor, 4.0f, false, mix);
        compressor.prepare (rate, blockSize);

        const auto output = run (compressor, sineAtRms (-10.0, twoSeconds));
        // In-phase sines add by amplitude, not by power. At mix 0.5 the sum is 0.5 + 0.5 x 0.422 =
        // 0.711, or -2.97 dB, so about -12.97 dB is expected; at mix 0 the dry -10 dB remains.
        const auto expected = -10.0 + SignalMeasure::toDb ((1.0 - mix) + mix * compressed);
        EXPECT_NEAR (SignalMeasure::rmsDb (output, 0, twoSeconds - lastHalfSecond, lastHalfSecond), expected, 0.2)
            << mix;
    }
}

TEST (DSP_Compressor, OutputDoesNotDependOnTheBlockSizes)
{
    const auto input = ProcessorHarness::noise (20000, 0.8f, 2, 7);
    juce::AudioBuffer<float> outputs[2];
    int which = 0;

    // The first pass uses the prepared size throughout, the second uneven sizes down to a single
    // sample. Anything updated once per block instead of once per sample would make the two
    // outputs drift apart.
    for (const auto blocks : { std::initializer_list<int> { blockSize }, std::initializer_list<int> { 1, 7, 64, 333, 512 } })
    {
        // A new instance per pass keeps detector state from the first run out of the second.
        // Ratio, make-up and a partial mix are all active, so the comparison covers those stages
        // together.
        DSP_Compressor compressor;
        configureEffect (compressor, 8.0f, true, 0.7f);
        compressor.prepare (rate, blockSize);
        outputs[which++] = run (compressor, input, blocks);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (outputs[0].getSample (ch, i), outputs[1].getSample (ch, i), 1e-6f) << ch << " " << i;
}

TEST (DSP_Compressor, LookaheadDelaysByFiveMilliseconds)
{
    struct Case
    {
        double rate;
        int expected;
    };

    // 44.1 kHz x 0.005 = 220.5 in exact arithmetic; the single-precision constant
    // rounds it down. 384 kHz needs more than the old 1024-sample line held.
    for (const auto c : { Case { 44100.0, 220 }, Case { 48000.0, 240 }, Case { 96000.0, 480 }, Case { 384000.0, 1920 } })
    {
        DSP_Compressor compressor;
        // -6 dB is about 0.5 in linear terms, so the 0.25 impulse stays below it and the gain
        // remains at one. The output then shows the delay alone.
        compressor.setThreshold (-6.0f);
        compressor.setLookahead (true);
        // Look-ahead is already on, but its length in samples depends on the sample rate, so the
        // latency has to read 0 until prepare() supplies one.
        EXPECT_EQ (compressor.getLatencyInSamples(), 0) << "no rate before prepare";

        compressor.prepare (c.rate, blockSize);
        EXPECT_EQ (compressor.getLatencyInSamples(), c.expected) << c.rate;

        // An impulse under the threshold comes out unchanged, exactly that late.
        const auto output = run (compressor, ProcessorHarness::impulse (c.expected + 600, 0.25f));

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (output.getSample (ch, c.expected), 0.25f, 1e-6f) << c.rate;
            // Together with the next check this covers the whole buffer except the impulse itself.
            // At 48 kHz the impulse sits at 240, with samples 0 to 239 and 241 to 839 silent.
            EXPECT_NEAR (output.getMagnitude (ch, 0, c.expected), 0.0f, 1e-6f) << c.rate;
            EXPECT_NEAR (output.getMagnitude (ch, c.expected + 1, 599), 0.0f, 1e-6f) << c.rate;
        }

        // The reported latency must follow the switch at once, without another prepare().
        compressor.setLookahead (false);
        EXPECT_EQ (compressor.getLatencyInSamples(), 0);
    }
}

struct BurstCase
{
    // Where in a 512-sample block the burst begins. From offset 500 the 240-sample delay carries
    // the burst's start into the following block, while from 0, 3 or 200 it comes out in the block
    // it entered.
    int offsetInBlock;
};

class CompressorLookaheadBurst : public ::testing::TestWithParam<BurstCase>
{
};

TEST_P (CompressorLookaheadBurst, GainIsDownWhenTheDelayedPeakArrives)
{
    // The Limiter's fast stage under a 0 dB ceiling: peak detection, ratio 100,
    // 0.01 ms attack, 50 ms release, threshold 1 dB under the ceiling.
    DSP_Compressor stage;
    // Here prepare() comes before the settings, so ratio, times, threshold and look-ahead must all
    // take effect on a compressor that is already prepared.
    stage.prepare (rate, blockSize);
    stage.setRatio (100.0f);
    stage.setAttack (1.0000001e-5f);
    stage.setRelease (0.05f);
    stage.setThreshold (-1.0f);
    stage.setLookahead (true);
    // Read after both prepare() and setLookahead(), because the value depends on the two of them.
    const auto latency = stage.getLatencyInSamples();

    // Silence, then a 10 ms 1 kHz burst 6 dB over the ceiling, then silence.
    const auto start = 4 * blockSize + GetParam().offsetInBlock;
    const auto burstLength = 480;
    // The four trailing blocks, 2048 samples, are longer than the delay, so the whole burst leaves
    // the line before the input ends.
    juce::AudioBuffer<float> input (2, start + burstLength + 4 * blockSize);
    input.clear();
    const auto burst = ProcessorHarness::sine (burstLength, 1000.0, rate, 2.0f);

    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, start, burst, ch, 0, burstLength);

    const auto output = run (stage, input);

    // Without the gains lined up with the delayed audio the release acts
    // during the burst's second half, about 4 dB over the ceiling.
    for (int ch = 0; ch < 2; ++ch)
    {
        // The peak is taken over the entire output so that an overshoot at the burst's first
        // samples counts too. Settled, 7 dB over the threshold at ratio 100 leaves 0.07 dB, a
        // level near -0.93 dB.
        EXPECT_LE (SignalMeasure::toDb (SignalMeasure::peak (output, ch, 0, output.getNumSamples())), 0.1) << ch;
        // The burst does come through, held near the threshold.
        EXPECT_GT (SignalMeasure::toDb (SignalMeasure::peak (output, ch, start + latency, burstLength)), -2.0) << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (DSP_Compressor, CompressorLookaheadBurst,
                          ::testing::Values (BurstCase { 0 }, BurstCase { 3 }, BurstCase { 200 }, BurstCase { 500 }));

TEST (DSP_Compressor, SwitchingLookaheadOnReplaysNothingOld)
{
    DSP_Compressor compressor;
    compressor.prepare (rate, blockSize);
    compressor.setLookahead (true);
    run (compressor, ProcessorHarness::sine (4 * blockSize, 440.0, rate, 0.2f));

    // Switching off with a sine in the delay line sets up the stale samples that must not come
    // back later.
    compressor.setLookahead (false);
    run (compressor, ProcessorHarness::sine (4 * blockSize, 440.0, rate, 0.2f));

    compressor.setLookahead (true);
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    // One block is longer than the 240-sample delay, so anything left in the line would surface
    // within it. Silence in must therefore give exact zeros.
    const auto output = run (compressor, silence);

    EXPECT_EQ (output.getMagnitude (0, 0, blockSize), 0.0f);
    EXPECT_EQ (output.getMagnitude (1, 0, blockSize), 0.0f);
}

TEST (DSP_Compressor, NonFiniteInputDoesNotStickInTheDetector)
{
    DSP_Compressor compressor;
    configureEffect (compressor, 4.0f, false);
    compressor.prepare (rate, blockSize);

    auto input = sineAtRms (-10.0, twoSeconds);
    // A recursive level detector computes its next value from the last, so one NaN or infinity
    // could stay in it for good. One bad sample goes into each channel to try both kinds.
    input.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 1001, std::numeric_limits<float>::infinity());

    const auto output = run (compressor, input);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Checking starts about 100 samples after the bad input, leaving the affected samples
        // themselves and a short recovery unjudged.
        for (int i = 1100; i < twoSeconds; ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << ch << " " << i;

        // Finite output alone could also come from a detector stuck at silence or full reduction;
        // the normal -17.5 dB shows that it measures again.
        EXPECT_NEAR (SignalMeasure::rmsDb (output, ch, twoSeconds - lastHalfSecond, lastHalfSecond), -17.5, 0.2);
    }
}

TEST (DSP_Compressor, SettingsOutsideTheirRangesGiveFiniteOutput)
{
    // A threshold of -200 dB has no linear value in float (the silence before
    // the sine would divide 0 by 0); ratios of 0 or NaN would divide by 0.
    for (const auto ratio : { 0.0f, std::numeric_limits<float>::quiet_NaN(), 4.0f })
    {
        for (const int mode : { 0, 1 })
        {
            DSP_Compressor compressor;
            compressor.setThreshold (-200.0f);
            compressor.setRatio (ratio);
            compressor.setDetectorMode (mode);
            compressor.prepare (rate, blockSize);

            auto input = ProcessorHarness::sine (4 * blockSize, 1000.0, rate, 0.5f);
            // The silent first block gives the detector a level of exactly 0, the case in which
            // level and threshold can both be zero.
            input.clear (0, blockSize);
            const auto output = run (compressor, input);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << ratio << " " << mode << " " << i;
        }
    }
}

TEST (DSP_Compressor, PassesAudioUntouchedBeforePrepare)
{
    DSP_Compressor compressor;
    // Ratio 10 with make-up would clearly change full-scale noise, so bit-exact equality shows
    // that the settings have no effect before prepare().
    configureEffect (compressor, 10.0f, true);

    const auto input = ProcessorHarness::noise (blockSize, 1.0f);
    const auto output = run (compressor, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}

TEST (DSP_Compressor, MonoBlocksAreCompressed)
{
    DSP_Compressor compressor;
    configureEffect (compressor, 4.0f, false);
    compressor.prepare (rate, blockSize);

    // The last argument asks for one channel, and 0.31622777 is -10 dB, the level used in the
    // stereo cases. The linked detector must read it the same way and reach the same -17.5 dB,
    // rather than count an absent second channel as silence.
    const auto input = ProcessorHarness::sine (twoSeconds, 1000.0, rate, (float) (std::sqrt (2.0) * 0.31622777), 1);
    const auto output = run (compressor, input);

    EXPECT_NEAR (SignalMeasure::rmsDb (output, 0, twoSeconds - lastHalfSecond, lastHalfSecond), -17.5, 0.2);
}
