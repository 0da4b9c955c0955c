/*
 * Feeds the tremolo constant ones, so the output samples are its gain envelope, and compares them
 * with an LFO worked out here in double precision. Further cases use noise or single samples to
 * check the X10 switch, the dry path and a call to process without prepare. Where prepare is
 * called, depth, speed, mix and gain are set before it, and the envelope is then expected to be
 * exact from sample 0.
 */
#include "engine/effects/DSP_Tremolo.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace EffectTestHelpers;

namespace
{
    // Doubles as the length of the constant signals, which therefore last one second.
    constexpr double fs = 48000.0;

    struct TremoloCase
    {
        const char* name;
        float speed;
        bool x10;
        bool triangle;
        // Lead of the right channel's LFO over the left one.
        float phaseDegrees;
        float depth;
    };

    /** The raised LFO (0 .. 1) at a phase: negated cosine or triangle, both at 0 at phase 0. */
    double raisedLfo (bool triangle, double phase)
    {
        // The triangle below folds only once, at pi, so later cycles must be wrapped first: 2.5 pi
        // becomes 0.5 pi and gives 0.5.
        phase = std::fmod (phase, juce::MathConstants<double>::twoPi);

        if (! triangle)
            return 0.5 - 0.5 * std::cos (phase);

        // Runs from 0 to 2 over a cycle; past 1 it is mirrored, so a phase of 1.5 pi gives t = 1.5
        // and returns 0.5.
        const auto t = phase / juce::MathConstants<double>::pi;
        return t < 1.0 ? t : 2.0 - t;
    }
} // namespace

TEST (DSP_Tremolo, GainEnvelopeFollowsTheLfo)
{
    const TremoloCase cases[] = {
        { "sine 2 Hz full depth", 2.0f, false, false, 0.0f, 1.0f },
        { "X10 gives 20 Hz", 2.0f, true, false, 0.0f, 1.0f },
        { "triangle 3 Hz", 3.0f, false, true, 0.0f, 1.0f },
        { "phase 180", 2.0f, false, false, 180.0f, 1.0f },
        { "phase 90, half depth", 5.0f, false, false, 90.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        DSP_Tremolo tremolo;
        tremolo.setDepth (c.depth);
        tremolo.setSpeed (c.speed);
        tremolo.setWaveform (c.triangle);
        tremolo.setX10 (c.x10);
        tremolo.setMix (1.0f);
        tremolo.setOutputGain (1.0f);
        tremolo.prepare (fs);
        tremolo.setPhase (c.phaseDegrees);

        auto buffer = makeSignal ((int) fs, [] (int, int) { return 1.0f; });
        // One second takes 100 calls, so the LFO phase has to carry over from block to block.
        processInBlocks (tremolo, buffer, 480);

        const auto rate = (double) c.speed * (c.x10 ? 10.0 : 1.0);
        const auto offset = (double) c.phaseDegrees * juce::MathConstants<double>::pi / 180.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * rate * i / fs;
            // Depth pulls the minimum down from 1. At depth 0.5 and 90 degrees, sample 0 expects
            // 0.5 on the left and 0.5 + 0.5 * 0.5 = 0.75 on the right.
            const auto left = 1.0 - c.depth + c.depth * raisedLfo (c.triangle, phase);
            const auto right = 1.0 - c.depth + c.depth * raisedLfo (c.triangle, phase + offset);
            ASSERT_NEAR (buffer.getSample (0, i), left, 2e-4) << c.name << ", sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), right, 2e-4) << c.name << ", sample " << i;
        }
    }
}

TEST (DSP_Tremolo, SwitchingX10OffReturnsToTheBaseRate)
{
    DSP_Tremolo tremolo;
    tremolo.setDepth (1.0f);
    tremolo.setSpeed (2.0f);
    tremolo.setX10 (true);
    tremolo.setMix (1.0f);
    tremolo.setOutputGain (1.0f);
    tremolo.prepare (fs);
    // Were the factor of ten still in force, sample 6000 would lie 2.5 cycles in, with a gain of 1
    // instead of 0.5.
    tremolo.setX10 (false);

    // 2 Hz: the first minimum after the start comes half a second in.
    auto buffer = makeSignal ((int) fs, [] (int, int) { return 1.0f; });
    tremolo.process (buffer, buffer.getNumSamples());
    EXPECT_NEAR (buffer.getSample (0, 6000), 0.5f, 1e-4f);  // a quarter cycle of 2 Hz
    EXPECT_NEAR (buffer.getSample (0, 12000), 1.0f, 1e-4f); // the top
}

TEST (DSP_Tremolo, DepthOrMixZeroPassesTheInputTimesTheGain)
{
    // Depth 0 holds the wet gain at 1; mix 0 drops a fully modulated wet signal. Both must leave
    // just the output gain.
    for (const auto& [depth, mix] : { std::pair { 0.0f, 1.0f }, std::pair { 1.0f, 0.0f } })
    {
        DSP_Tremolo tremolo;
        tremolo.setDepth (depth);
        tremolo.setSpeed (7.0f);
        tremolo.setMix (mix);
        tremolo.setOutputGain (0.5f);
        tremolo.prepare (fs);

        const auto input = noise (4000, 1.0f);
        auto output = input;
        tremolo.process (output, output.getNumSamples());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_FLOAT_EQ (output.getSample (c, i), 0.5f * input.getSample (c, i)) << depth << " " << mix;
    }
}

TEST (DSP_Tremolo, ProcessBeforePrepareLeavesTheBufferAlone)
{
    DSP_Tremolo tremolo;
    tremolo.setDepth (1.0f);
    tremolo.setMix (1.0f);
    tremolo.setOutputGain (1.0f);
    tremolo.setPhase (90.0f);

    const auto input = noise (256, 1.0f);
    auto output = input;
    // With depth 1 the left gain would start at 0, so exact equality below shows that no
    // modulation was applied.
    tremolo.process (output, output.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i));
}
