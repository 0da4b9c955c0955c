/*
 * Tests a flanger, a swept short delay whose feedback is subtracted. Sweep and fixed delay are
 * handed to shared checks; the other tests compute the expected output from the feedback
 * recursion, drive the loop with its worst-case input, or compare renders of one sound started
 * after different silences. Settings that must hold from the first sample are written before
 * prepare() or followed by snapToTargets().
 */
#include "engine/effects/DSP_Flanger.h"
#include "SweptDelayChecks.h"

using namespace EffectTestHelpers;

namespace
{
    // Fully wet at unity gain, so the output is the delay line alone. The phase is not set here;
    // tests that need one set it after this call.
    void prepareFlanger (DSP_Flanger& flanger, double fs, float depth, float speed, bool triangle, float feedback)
    {
        flanger.setDepth (depth);
        flanger.setSpeed (speed);
        flanger.setWaveform (triangle);
        flanger.setFeedback (feedback);
        flanger.setMix (1.0f);
        flanger.setOutputGain (1.0f);
        flanger.prepare (fs);
    }
} // namespace

TEST (DSP_Flanger, DepthZeroDelaysTheInputByOneSample)
{
    DSP_Flanger flanger;
    prepareFlanger (flanger, 48000.0, 0.0f, 2.0f, false, 0.0f);
    // At depth 0 the sweep has no range, which leaves a constant delay of one sample.
    SweptDelayChecks::checkOneSampleLate (flanger);
}

TEST (DSP_Flanger, FullDepthSweepsOneToFourHundredEightyOneSamples)
{
    // The cases vary rate, speed, waveform and start phase, so the expected sweep has to follow
    // all four.
    struct Case { double fs; float speed; bool triangle; float phase; };
    const Case cases[] = {
        { 48000.0, 2.0f, false, 180.0f },
        { 48000.0, 4.0f, true, 0.0f },
        { 96000.0, 1.0f, false, 270.0f },
    };

    for (const auto& c : cases)
    {
        DSP_Flanger flanger;
        prepareFlanger (flanger, c.fs, 1.0f, c.speed, c.triangle, 0.0f);
        flanger.setPhase (c.phase);
        SweptDelayChecks::checkSweep (flanger, c.fs, c.speed, 1.0, c.triangle, c.phase);
    }
}

TEST (DSP_Flanger, FeedbackIsSubtractedAndCappedBelowOne)
{
    // Depth 0: wet[n] = x[n-1] - fb x wet[n-1], so an impulse gives powers of -fb.
    for (const auto& [setting, applied] : { std::pair { 0.5f, 0.5f }, std::pair { 1.0f, DSP_Flanger::maximumFeedback } })
    {
        DSP_Flanger flanger;
        prepareFlanger (flanger, 48000.0, 0.0f, 2.0f, false, setting);

        auto buffer = makeSignal (64, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
        flanger.process (buffer, buffer.getNumSamples());

        // For a feedback of 0.5 samples 1, 2 and 3 are 1, -0.5 and 0.25. A setting of 1 must decay
        // too, with the maximum in its place, or the impulse would alternate for ever.
        for (int i = 1; i < 64; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), std::pow (-applied, (float) (i - 1)), 1e-5f) << setting << ", sample " << i;
    }
}

TEST (DSP_Flanger, FullFeedbackStaysBoundedForNyquistAndNoise)
{
    // With the loop gain held at 0.95 the line holds at most 1 / (1 - 0.95) = 20
    // times the input peak; a Nyquist-rate input reaches exactly that.
    constexpr double fs = 48000.0;
    // 2880000 samples, processed as 600 blocks of 4800, give a slow build-up time to show.
    const auto sixtySeconds = (int) fs * 60;
    const float bound = 1.0f / (1.0f - DSP_Flanger::maximumFeedback) + 1e-3f;

    for (const auto depth : { 0.0f, 1.0f })
    {
        for (const bool nyquist : { true, false })
        {
            DSP_Flanger flanger;
            prepareFlanger (flanger, fs, depth, 0.3f, false, 1.0f);

            juce::Random random (5);
            juce::AudioBuffer<float> block (2, 4800);
            float peak = 0.0f;

            for (int done = 0; done < sixtySeconds; done += block.getNumSamples())
            {
                // The sign follows the running position done + i, so the alternation carries on
                // unbroken from one block to the next.
                for (int i = 0; i < block.getNumSamples(); ++i)
                    for (int c = 0; c < 2; ++c)
                        block.setSample (c, i, nyquist ? ((done + i) % 2 == 0 ? 1.0f : -1.0f)
                                                       : 2.0f * random.nextFloat() - 1.0f);

                flanger.process (block, block.getNumSamples());
                ASSERT_TRUE (finiteAndBounded (block, bound)) << depth << " " << nyquist << " at " << done;
                peak = std::max (peak, block.getMagnitude (0, block.getNumSamples()));
            }

            if (nyquist && depth == 0.0f)
            {
                // With a delay of one sample the subtracted feedback meets an input of the
                // opposite sign, so every round adds up: 1 + 0.95 + 0.9025 and so on towards 20. A
                // moving delay breaks that alignment, so for depth 1 only the bound is checked.
                EXPECT_NEAR (peak, 20.0f, 1e-2f);
            }
        }
    }
}

TEST (DSP_Flanger, MixZeroPassesTheInputTimesTheGain)
{
    DSP_Flanger flanger;
    // Sets everything before prepare() instead of using the helper, which would set mix and gain
    // to 1; a later change could glide within the samples compared.
    flanger.setDepth (1.0f);
    flanger.setFeedback (0.7f);
    flanger.setMix (0.0f);
    flanger.setOutputGain (0.5f);
    flanger.prepare (48000.0);

    const auto input = noise (2000, 0.5f);
    auto output = input;
    flanger.process (output, output.getNumSamples());

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (output.getSample (0, i), 0.5f * input.getSample (0, i));
}

TEST (DSP_Flanger, SoundsTheSameHoweverLongTheInstanceHasRun)
{
    // Silences a whole number of LFO cycles apart (4 Hz) that leave the write
    // index elsewhere in the one-second ring: the sweep's fractional delays must
    // read alike wherever the index stands.
    for (const auto fs : { 48000.0, 44100.0 })
    {
        // At 4 Hz the silences of 0.5, 0.75, 1 and 1.25 s are 2, 3, 4 and 5 cycles, so the sweep
        // stands at the same point when the noise begins. A quarter second is a whole number of
        // samples at both rates, 12000 and 11025.
        const auto input = noise ((int) fs, 0.5f, 5);
        const auto render = [&] (double silenceSeconds)
        {
            DSP_Flanger flanger;
            prepareFlanger (flanger, fs, 0.63f, 4.0f, false, 0.5f);
            flanger.setPhase (90.0f);
            flanger.setMix (0.8f);
            // Phase and mix were written after prepare(), so they are snapped here to keep a glide
            // from depending on the length of the silence.
            flanger.snapToTargets();
            return renderAfterSilence (flanger, (int) (fs * silenceSeconds), input);
        };

        const auto reference = render (0.5);

        for (const auto silence : { 0.75, 1.0, 1.25 })
            EXPECT_LT (residualDecibels (reference, render (silence)), -120.0) << fs << " Hz, " << silence << " s of silence";
    }
}
