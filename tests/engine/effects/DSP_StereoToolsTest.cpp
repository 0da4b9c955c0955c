#include "engine/effects/DSP_StereoTools.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace EffectTestHelpers;

namespace
{
    struct StereoCase
    {
        float mid, side;
        bool invertLeft, invertRight;
        float pan; // normalised 0 .. 1, 0.5 is the centre
        float expectedLeft, expectedRight;
    };

    /** Runs a constant (0.8, 0.2) input through a settled engine. */
    std::pair<float, float> runConstant (const StereoCase& c)
    {
        DSP_StereoTools tools;
        tools.setMidGain (c.mid);
        tools.setSideGain (c.side);
        tools.setInvertLeft (c.invertLeft);
        tools.setInvertRight (c.invertRight);
        tools.setPan (juce::jmin (1.0f, 2.0f - 2.0f * c.pan), juce::jmin (1.0f, 2.0f * c.pan));
        tools.setOutputGain (1.0f);
        tools.prepare (48000.0);

        auto buffer = makeSignal (8, [] (int channel, int) { return channel == 0 ? 0.8f : 0.2f; });
        tools.process (buffer, buffer.getNumSamples());
        return { buffer.getSample (0, 7), buffer.getSample (1, 7) };
    }
} // namespace

TEST (DSP_StereoTools, MidSideInversionAndPanTable)
{
    const StereoCase cases[] = {
        // mid, side, invL, invR, pan, L, R
        { 1.0f, 1.0f, false, false, 0.5f, 0.8f, 0.2f },    // identity
        { 0.0f, 1.0f, false, false, 0.5f, 0.3f, -0.3f },   // side only
        { 1.0f, 0.0f, false, false, 0.5f, 0.5f, 0.5f },    // mid only: mono
        { 2.0f, 1.0f, false, false, 0.5f, 1.3f, 0.7f },    // +6 dB mid
        { 1.0f, 1.0f, true, false, 0.5f, -0.8f, 0.2f },    // left phase
        { 1.0f, 1.0f, false, true, 0.5f, 0.8f, -0.2f },    // right phase
        { 1.0f, 0.0f, true, true, 0.5f, -0.5f, -0.5f },    // both inverted, mono
        { 1.0f, 1.0f, false, false, 0.0f, 0.8f, 0.0f },    // pan fully left silences the right
        { 1.0f, 1.0f, false, false, 1.0f, 0.0f, 0.2f },    // pan fully right silences the left
        { 1.0f, 1.0f, false, false, 0.25f, 0.8f, 0.1f },   // half-way left halves the right
    };

    for (const auto& c : cases)
    {
        const auto [left, right] = runConstant (c);
        EXPECT_NEAR (left, c.expectedLeft, 1e-6f) << c.mid << " " << c.side << " " << c.invertLeft << c.invertRight << " " << c.pan;
        EXPECT_NEAR (right, c.expectedRight, 1e-6f) << c.mid << " " << c.side << " " << c.invertLeft << c.invertRight << " " << c.pan;
    }
}

TEST (DSP_StereoTools, UnitySettingsAreIdentityOnNoise)
{
    DSP_StereoTools tools;
    tools.setPan (1.0f, 1.0f);
    tools.setMidGain (1.0f);
    tools.setSideGain (1.0f);
    tools.setOutputGain (1.0f);
    tools.prepare (44100.0);

    const auto input = noise (4096, 1.0f, 7);
    auto output = input;
    processInBlocks (tools, output, 100);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 2e-7f);
}

TEST (DSP_StereoTools, GainsRiseFromZeroOverFiftyMillisecondsAfterFirstPrepare)
{
    DSP_StereoTools tools;
    tools.prepare (48000.0);
    tools.setPan (1.0f, 1.0f);
    tools.setMidGain (1.0f);
    tools.setSideGain (1.0f);
    tools.setOutputGain (1.0f);

    // A mono input sees the product of the mid, pan and output ramps: (n / 2400)^3.
    auto buffer = makeSignal (3000, [] (int, int) { return 1.0f; });
    tools.process (buffer, buffer.getNumSamples());

    EXPECT_NEAR (buffer.getSample (0, 1199), 0.125f, 1e-5f);
    EXPECT_LT (buffer.getSample (0, 2398), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 2399), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 2999), 1.0f);
}

TEST (DSP_StereoTools, NonFiniteOrNegativeGainsAreRejected)
{
    DSP_StereoTools tools;
    tools.setPan (1.0f, 1.0f);
    tools.setMidGain (1.0f);
    tools.setSideGain (1.0f);
    tools.setOutputGain (1.0f);
    tools.prepare (48000.0);

    tools.setMidGain (std::numeric_limits<float>::quiet_NaN());
    tools.setOutputGain (std::numeric_limits<float>::infinity());
    tools.setSideGain (-3.0f);

    auto buffer = makeSignal (2500, [] (int channel, int) { return channel == 0 ? 0.8f : 0.2f; });
    tools.process (buffer, buffer.getNumSamples());

    // Mid and output keep 1; the side gain glides to 0, so both sides end up carrying the mid.
    EXPECT_NEAR (buffer.getSample (0, 2499), 0.5f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (1, 2499), 0.5f, 1e-6f);
}
