/*
 * Checks the vibrato as a swept delay: the one-sample minimum and the full sweep go through
 * SweptDelayChecks, while the dry path and the independence from running time are compared here on
 * noise. Settings go in before prepare, except the phase, which callers set afterwards.
 */
#include "engine/effects/DSP_Vibrato.h"
#include "SweptDelayChecks.h"

using namespace EffectTestHelpers;

namespace
{
    // Mix and output gain are fixed at 1, so the checks see the delayed signal alone.
    void prepareVibrato (DSP_Vibrato& vibrato, double fs, float depth, float speed, bool triangle, bool x10 = false)
    {
        vibrato.setDepth (depth);
        vibrato.setSpeed (speed);
        vibrato.setWaveform (triangle);
        vibrato.setX10 (x10);
        vibrato.setMix (1.0f);
        vibrato.setOutputGain (1.0f);
        vibrato.prepare (fs);
    }
} // namespace

TEST (DSP_Vibrato, DepthZeroDelaysTheInputByOneSample)
{
    DSP_Vibrato vibrato;
    prepareVibrato (vibrato, 48000.0, 0.0f, 5.0f, false);
    SweptDelayChecks::checkOneSampleLate (vibrato);
}

TEST (DSP_Vibrato, FullDepthSweepsOneToFourHundredEightyOneSamples)
{
    struct Case { double fs; float speed; bool triangle; bool x10; float phase; };
    const Case cases[] = {
        { 48000.0, 2.0f, false, false, 180.0f },
        { 48000.0, 0.5f, true, true, 0.0f },   // X10: 5 Hz
        { 44100.0, 3.0f, false, false, 90.0f },
    };

    for (const auto& c : cases)
    {
        DSP_Vibrato vibrato;
        prepareVibrato (vibrato, c.fs, 1.0f, c.speed, c.triangle, c.x10);
        vibrato.setPhase (c.phase);
        // The checker gets the effective rate, so the X10 case passes 0.5 * 10 = 5 Hz.
        SweptDelayChecks::checkSweep (vibrato, c.fs, c.speed * (c.x10 ? 10.0 : 1.0), 1.0, c.triangle, c.phase);
    }
}

TEST (DSP_Vibrato, MixZeroPassesTheInputTimesTheGain)
{
    DSP_Vibrato vibrato;
    vibrato.setDepth (1.0f);
    vibrato.setMix (0.0f);
    vibrato.setOutputGain (2.0f);
    vibrato.prepare (48000.0);

    const auto input = noise (2000, 0.5f);
    auto output = input;
    vibrato.process (output, output.getNumSamples());

    // Sample i is compared with sample i: the dry path must not pick up the wet path's one-sample
    // delay.
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (output.getSample (1, i), 2.0f * input.getSample (1, i));
}

TEST (DSP_Vibrato, SoundsTheSameHoweverLongTheInstanceHasRun)
{
    // Silences a whole number of LFO cycles apart (4 Hz) that leave the write
    // index elsewhere in the one-second ring: the sweep's fractional delays must
    // read alike wherever the index stands.
    for (const auto fs : { 48000.0, 44100.0 })
    {
        const auto input = noise ((int) fs, 0.5f, 5);
        const auto render = [&] (double silenceSeconds)
        {
            // A new instance for each render leaves the length of the silence as the sole
            // difference.
            DSP_Vibrato vibrato;
            prepareVibrato (vibrato, fs, 0.63f, 4.0f, true);
            vibrato.setPhase (90.0f);
            vibrato.snapToTargets();
            // The lengths used are whole samples at both rates, for example 44100 * 0.75 = 33075,
            // so the cast drops nothing and the LFO phase matches.
            return renderAfterSilence (vibrato, (int) (fs * silenceSeconds), input);
        };

        const auto reference = render (0.5);

        // These are 3, 4 and 5 cycles against the reference's 2; the longest runs past the end of
        // the one-second ring.
        for (const auto silence : { 0.75, 1.0, 1.25 })
            EXPECT_LT (residualDecibels (reference, render (silence)), -120.0) << fs << " Hz, " << silence << " s of silence";
    }
}
