#include "engine/effects/DSP_Chorus.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace EffectTestHelpers;

namespace
{
    /** Settings made before prepare() so mix and gain start at their targets. */
    void prepareChorus (DSP_Chorus& chorus, float depth, float stereo, float mix, float gain = 1.0f)
    {
        chorus.setRandomSeed (42);
        chorus.setDepth (depth);
        chorus.setStereo (stereo);
        chorus.setMix (mix);
        chorus.setOutputGain (gain);
        chorus.prepare (48000.0);
    }
} // namespace

TEST (DSP_Chorus, DepthZeroGivesTheFourFixedTaps)
{
    DSP_Chorus chorus;
    prepareChorus (chorus, 0.0f, 1.0f, 1.0f);
    chorus.setSpeed (3.0f);

    auto buffer = makeSignal (2000, [] (int c, int i) { return c == 0 && i == 0 ? 1.0f : 0.0f; });
    chorus.process (buffer, buffer.getNumSamples());

    // Left: voice 1 (left, 20 ms) and voice 2 (0.66 left, 35 ms), each halved.
    // Right: voice 3 (0.33 left, 30 ms) halved; voice 4 carries only the silent right.
    const std::map<int, float> expectedLeft { { 961, 0.5f }, { 1681, 0.33f } };
    const std::map<int, float> expectedRight { { 1441, 0.165f } };

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto l = expectedLeft.count (i) ? expectedLeft.at (i) : 0.0f;
        const auto r = expectedRight.count (i) ? expectedRight.at (i) : 0.0f;
        ASSERT_NEAR (buffer.getSample (0, i), l, 1e-6f) << i;
        ASSERT_NEAR (buffer.getSample (1, i), r, 1e-6f) << i;
    }
}

TEST (DSP_Chorus, StereoZeroGivesIdenticalSides)
{
    DSP_Chorus chorus;
    prepareChorus (chorus, 60.0f, 0.0f, 1.0f);
    chorus.setSpeed (1.5f);

    auto buffer = noise (12000, 0.5f);
    processInBlocks (chorus, buffer, 333);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;

    // Full width on the same input keeps the sides apart.
    DSP_Chorus wide;
    prepareChorus (wide, 60.0f, 1.0f, 1.0f);
    auto wideBuffer = noise (12000, 0.5f);
    wide.process (wideBuffer, wideBuffer.getNumSamples());
    EXPECT_GT (std::abs (wideBuffer.getSample (0, 5000) - wideBuffer.getSample (1, 5000)), 1e-4f);
}

TEST (DSP_Chorus, DepthSweepsTheVoiceDelayAtTheSetRate)
{
    // Voice 3 alone reaches the right output when only the left input carries
    // signal: right = 0.5 x 0.33 x left delayed. A ramp input turns the output
    // straight into the delay, which should follow 1441 + 100 x (1 - cos (phase)) / 2
    // with voice 3 starting half a cycle in.
    constexpr double rate = 10.0, fs = 48000.0, depth = 100.0;

    DSP_Chorus chorus;
    prepareChorus (chorus, (float) depth, 1.0f, 1.0f);
    chorus.setSpeed ((float) rate);
    chorus.setWaveform (false);

    const int length = 12000;
    auto buffer = makeSignal (length, [] (int c, int i) { return c == 0 ? (float) i : 0.0f; });
    chorus.process (buffer, length);

    double largest = 0.0, smallest = 1e9;

    for (int i = 2000; i < length; ++i)
    {
        const auto measured = (double) i - buffer.getSample (1, i) / (0.5 * 0.33);
        const auto phase = juce::MathConstants<double>::pi + juce::MathConstants<double>::twoPi * rate * i / fs;
        const auto expected = 1441.0 + depth * (0.5 - 0.5 * std::cos (phase));
        ASSERT_NEAR (measured, expected, 0.05) << i;
        largest = std::max (largest, measured);
        smallest = std::min (smallest, measured);
    }

    EXPECT_NEAR (largest, 1541.0, 0.05);
    EXPECT_NEAR (smallest, 1441.0, 0.05);
}

TEST (DSP_Chorus, MixZeroPassesTheInputTimesTheGain)
{
    DSP_Chorus chorus;
    prepareChorus (chorus, 50.0f, 1.0f, 0.0f, 0.25f);

    const auto input = noise (5000, 1.0f);
    auto output = input;
    chorus.process (output, output.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (output.getSample (c, i), 0.25f * input.getSample (c, i));
}

TEST (DSP_Chorus, ProcessBeforePrepareLeavesTheBufferAlone)
{
    DSP_Chorus chorus;
    chorus.setMix (1.0f);
    const auto input = noise (256, 1.0f);
    auto output = input;
    chorus.process (output, output.getNumSamples());

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i));
}

TEST (DSP_Chorus, SoundsTheSameHoweverLongTheInstanceHasRun)
{
    // Silences a whole number of LFO cycles apart (4 Hz) that leave the voices'
    // write indices elsewhere in their one-second lines: the swept fractional
    // delays must read alike wherever the index stands.
    const auto input = noise (48000, 0.5f, 9);
    const auto render = [&] (double silenceSeconds)
    {
        DSP_Chorus chorus;
        prepareChorus (chorus, 73.3f, 0.8f, 0.7f);
        chorus.setSpeed (4.0f);
        return renderAfterSilence (chorus, (int) (48000.0 * silenceSeconds), input);
    };

    const auto reference = render (0.5);

    for (const auto silence : { 0.75, 1.0, 1.25 })
        EXPECT_LT (residualDecibels (reference, render (silence)), -120.0) << silence << " s of silence";
}
