/*
 * Runs DSP_Limiter on sines, noise, impulses and constant levels and checks the samples that come
 * out. configure() makes the four settings and run() feeds a signal through in blocks no longer
 * than the 512 samples given to prepare(). The limiter object keeps its state between runs, so a
 * test can first let the output gain fade in and flush the delay with one run and then measure
 * with the next. Apart from the last test, prepare() comes before the settings, which is why the
 * output gain starts at 0 and has to fade in.
 */
#include "engine/effects/DSP_Limiter.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int blockSize = 512;

    // Amplitude ratio, not power: 20 dB gives 10, 24 dB about 15.85 and -3 dB about 0.708.
    float dbToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }

    /** The Limiter as the update pass sets it: GAIN, CEILING, LOOKAHEAD, OUTPUT. */
    void configure (DSP_Limiter& limiter, float gainDb, float ceilingDb, bool lookahead, float outputDb = 0.0f)
    {
        // The units differ: both gains go in as linear factors, while the ceiling is passed in dB.
        limiter.setInputGain (dbToGain (gainDb));
        limiter.setCeiling (ceilingDb);
        limiter.setLookahead (lookahead);
        limiter.setOutputGain (dbToGain (outputDb));
    }

    // Takes the limiter by reference, so ramps and delayed samples carry over into the next call.
    juce::AudioBuffer<float> run (DSP_Limiter& limiter, const juce::AudioBuffer<float>& input,
                                  std::initializer_list<int> blocks = { blockSize })
    {
        return SignalMeasure::processInBlocks (input, blocks, [&] (juce::AudioBuffer<float>& block, int n)
                                               { limiter.process (block, n); });
    }

    /** Full-scale material: a loud sine with seeded noise on top, clipped to +-1. */
    juce::AudioBuffer<float> fullScaleMaterial (int numSamples, double rate)
    {
        auto buffer = ProcessorHarness::sine (numSamples, 220.0, rate, 0.8f);
        const auto noise = ProcessorHarness::noise (numSamples, 0.4f, 2, 11);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The 0.8 sine plus noise of 0.4 can pass 1, so the sum is clipped to keep the input
            // at full scale.
            buffer.addFrom (ch, 0, noise, ch, 0, numSamples);
            juce::FloatVectorOperations::clip (buffer.getWritePointer (ch), buffer.getReadPointer (ch), -1.0f, 1.0f,
                                               numSamples);
        }

        return buffer;
    }
} // namespace

//==============================================================================
struct CeilingCase
{
    float ceilingDb;
    bool lookahead;
    double rate;
};

class LimiterCeiling : public ::testing::TestWithParam<CeilingCase>
{
};

// At 24 dB full-scale input is pushed to about 15.85, so the limiter has to reduce the level
// heavily for the whole second of material. The uneven block sizes make sure that the ceiling does
// not depend on one block length.
TEST_P (LimiterCeiling, NoSampleExceedsTheCeilingWith24DbOfGain)
{
    const auto& c = GetParam();

    DSP_Limiter limiter;
    limiter.prepare (c.rate, blockSize);
    configure (limiter, 24.0f, c.ceilingDb, c.lookahead);

    const auto input = fullScaleMaterial ((int) c.rate, c.rate);
    const auto output = run (limiter, input, { blockSize, 100, 33 });
    const auto limit = dbToGain (c.ceilingDb);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Compared without a tolerance and from the first sample on, so one sample over the
        // ceiling fails. The RMS check below uses the second half, well after the fade-in, because
        // a limiter that put out silence would pass the peak check alone.
        EXPECT_LE (SignalMeasure::peak (output, ch, 0, output.getNumSamples()), limit) << ch;
        // It limits, it does not mute: the level stays close under the ceiling.
        EXPECT_GT (SignalMeasure::rmsDb (output, ch, output.getNumSamples() / 2, output.getNumSamples() / 2),
                   c.ceilingDb - 6.0f) << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (DSP_Limiter, LimiterCeiling,
                          ::testing::Values (CeilingCase { 0.0f, false, 48000.0 }, CeilingCase { -0.1f, false, 44100.0 },
                                             CeilingCase { -3.0f, false, 48000.0 }, CeilingCase { -0.1f, true, 48000.0 },
                                             CeilingCase { -3.0f, true, 96000.0 }));

// The delay is rounded down to whole samples: 44100 x 0.005 is 220.5, and 220 is expected.
TEST (DSP_Limiter, LookaheadReportsAndAppliesFiveMilliseconds)
{
    struct Case
    {
        double rate;
        int expected;
    };

    for (const auto c : { Case { 44100.0, 220 }, Case { 48000.0, 240 }, Case { 384000.0, 1920 } })
    {
        DSP_Limiter limiter;
        limiter.prepare (c.rate, blockSize);
        configure (limiter, 0.0f, -0.1f, true);
        EXPECT_EQ (limiter.getLatencyInSamples(), c.expected) << c.rate;

        // The output gain fades in from 0 after prepare; let it settle first.
        juce::AudioBuffer<float> silence (2, (int) (c.rate * 0.1));
        // 100 ms of silence outlasts the 50 ms fade and also fills the lookahead delay with zeros,
        // so the checks before the impulse see nothing older.
        silence.clear();
        run (limiter, silence);

        const auto output = run (limiter, ProcessorHarness::impulse (c.expected + 1000, 0.5f));

        for (int ch = 0; ch < 2; ++ch)
        {
            // 0.5 is below the ceiling of -0.1 dB (about 0.989), so the impulse must come through
            // at its own level, moved by exactly the reported latency.
            EXPECT_NEAR (output.getSample (ch, c.expected), 0.5f, 1e-6f) << c.rate;
            EXPECT_LT (output.getMagnitude (ch, 0, c.expected), 1e-6f) << c.rate;
            // The buffer is latency + 1000 long, which leaves 999 samples after the impulse.
            EXPECT_LT (output.getMagnitude (ch, c.expected + 1, 999), 1e-6f) << c.rate;
        }

        // Switching lookahead off must change the reported latency at once, without another
        // prepare().
        configure (limiter, 0.0f, -0.1f, false);
        EXPECT_EQ (limiter.getLatencyInSamples(), 0);
    }
}

TEST (DSP_Limiter, NonFiniteSamplesNeverLeaveAndDoNotStick)
{
    for (const bool lookahead : { false, true })
    {
        DSP_Limiter limiter;
        limiter.prepare (48000.0, blockSize);
        configure (limiter, 6.0f, -0.1f, lookahead);

        auto input = ProcessorHarness::sine (48000, 440.0, 48000.0, 0.5f);
        // Both channels get a bad value at the same sample, and the left one a finite value right
        // after it that becomes infinite when the gain of about 2 is applied. The level is
        // measured from sample 36000, over half a second later, so a NaN stuck in the gain state
        // would show.
        input.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
        input.setSample (1, 5000, -std::numeric_limits<float>::infinity());
        input.setSample (0, 5001, std::numeric_limits<float>::max()); // overflows with the input gain

        const auto output = run (limiter, input);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << lookahead << " " << ch << " " << i;

        // Afterwards the limiter works as before.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_GT (SignalMeasure::rmsDb (output, ch, 36000, 12000), -6.0) << lookahead;
    }
}

// As a plain gain, -100 dB would still let 0.00001 through; the exact comparison with 0 asks for
// real silence. The 4800 samples last twice as long as the fade-in, so the fade cannot be what
// makes it silent.
TEST (DSP_Limiter, SilentAtTheLowestCeiling)
{
    DSP_Limiter limiter;
    limiter.prepare (48000.0, blockSize);
    configure (limiter, 0.0f, -100.0f, false);

    const auto output = run (limiter, ProcessorHarness::sine (4800, 440.0, 48000.0, 0.5f));
    EXPECT_EQ (output.getMagnitude (0, 0, 4800), 0.0f);
    EXPECT_EQ (output.getMagnitude (1, 0, 4800), 0.0f);
}

TEST (DSP_Limiter, InputGainJumpsAndOutputGainGlides)
{
    constexpr double rate = 48000.0;
    constexpr int ramp = 2400; // floor (0.05 x 48000)

    DSP_Limiter limiter;
    limiter.prepare (rate, blockSize);
    configure (limiter, 0.0f, 0.0f, false);

    // The output gain was snapped to 0 by prepare and fades in over 50 ms.
    juce::AudioBuffer<float> quiet (2, 2 * ramp);
    // A constant level makes the gain readable from single samples, and 0.01 stays far below the 0
    // dB ceiling even when doubled, so no limiting mixes in.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (quiet.getWritePointer (ch), 0.01f, 2 * ramp);

    auto output = run (limiter, quiet);
    // Sample n carries n + 1 ramp steps: index 1199 has 1200 of 2400, so the gain is 0.5 and the
    // output 0.005.
    EXPECT_NEAR (output.getSample (0, ramp / 2 - 1), 0.005f, 1e-5f);
    EXPECT_NEAR (output.getSample (0, ramp), 0.01f, 1e-6f);

    // GAIN +6 dB acts on the next sample; OUTPUT -6 dB glides.
    limiter.setInputGain (2.0f);
    limiter.setOutputGain (0.5f);
    output = run (limiter, quiet);
    // The input gain is already at 2 (0.01 becomes 0.02) while the output gain has moved one step
    // of 0.5 / 2400 down from 1. A gliding input gain would give about 0.01 here.
    EXPECT_NEAR (output.getSample (0, 0), 0.02f * (1.0f - 0.5f / ramp), 1e-6f);
    // Halfway from 1 to 0.5 the output gain is 0.75, and 0.02 x 0.75 is 0.015.
    EXPECT_NEAR (output.getSample (0, ramp / 2 - 1), 0.015f, 1e-5f);
    EXPECT_NEAR (output.getSample (0, ramp), 0.01f, 1e-6f);
}

// Settings alone must not start the processing: with 24 dB of gain and lookahead requested, the
// samples still come back bit for bit, neither scaled nor delayed.
TEST (DSP_Limiter, PassesAudioUntouchedBeforePrepare)
{
    DSP_Limiter limiter;
    configure (limiter, 24.0f, -3.0f, true);

    const auto input = ProcessorHarness::noise (blockSize, 1.0f);
    const auto output = run (limiter, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}
