// The Compressor, Limiter, EQ, Saturation and Enhancer engines on the processor's
// road: set through their parameters, run in either chain, their gain reduction
// published and their latency reported and lined up.

#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    juce::String idOf (ChainHalf half, EffectType type, const char* suffix)
    {
        return juce::String (EffectInfo::idPrefix (half)) + EffectInfo::idKeys[(size_t) EffectInfo::toIndex (type)] + "_"
               + suffix;
    }

    void addToChain (ProcessorHarness& harness, ChainHalf half, EffectType type, int row = 0)
    {
        harness.setChainRow (half, type, row);
        harness.setPlain (idOf (half, type, "ACTIVE"), 1.0f);
    }

    /** 1 kHz sine bursts of 100 ms every 200 ms: each onset feeds the attack
        half, each burst's body the sustain half. */
    juce::AudioBuffer<float> sineBursts (int numSamples, float amplitude)
    {
        auto buffer = ProcessorHarness::sine (numSamples, 1000.0, rate, amplitude);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (i % 9600 >= 4800)
                    buffer.setSample (ch, i, 0.0f);

        return buffer;
    }

    double energy (const juce::AudioBuffer<float>& buffer, int start)
    {
        double sum = 0.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = start; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);

        return sum;
    }
} // namespace

//==============================================================================
struct EngineInChainCase
{
    EffectType type;
    ChainHalf half;
    const char* outputSuffix;
};

class DynamicsToneEngineOnTheRoad : public ::testing::TestWithParam<EngineInChainCase>
{
};

TEST_P (DynamicsToneEngineOnTheRoad, RunsInItsHalfWithItsOutputLevel)
{
    // Each engine at settings under which it is a plain gain on a quiet 1 kHz
    // signal: its output level at -6 dB. The other half is muted, so the energy
    // of the output with the effect against without it is that gain squared.
    const auto& c = GetParam();
    const auto otherHalf = c.half == ChainHalf::attack ? ChainHalf::sustain : ChainHalf::attack;
    const auto input = sineBursts (48000, 0.05f);
    double energies[2];

    for (const bool withEffect : { false, true })
    {
        ProcessorHarness harness (rate, blockSize);
        harness.setPlain (otherHalf == ChainHalf::attack ? "ATT_VOL" : "SUS_VOL", -96.0f);

        if (withEffect)
        {
            addToChain (harness, c.half, c.type);
            harness.setPlain (idOf (c.half, c.type, c.outputSuffix), -6.0f);

            if (c.type == EffectType::saturation)
                harness.setPlain (idOf (c.half, c.type, "TYPE"), 2.0f); // hard clip at 0.75: untouched here
        }

        harness.settle (9600);
        energies[withEffect ? 1 : 0] = energy (harness.process (input), 0);
    }

    ASSERT_GT (energies[0], 2.0); // of about 60 in the input
    EXPECT_NEAR (10.0 * std::log10 (energies[1] / energies[0]), -6.02, 0.05);
}

INSTANTIATE_TEST_SUITE_P (
    KalvoraAudioProcessor, DynamicsToneEngineOnTheRoad,
    ::testing::Values (EngineInChainCase { EffectType::compressor, ChainHalf::attack, "OUTPUT" },
                       EngineInChainCase { EffectType::compressor, ChainHalf::sustain, "OUTPUT" },
                       EngineInChainCase { EffectType::limiter, ChainHalf::attack, "OUTPUT" },
                       EngineInChainCase { EffectType::limiter, ChainHalf::sustain, "OUTPUT" },
                       EngineInChainCase { EffectType::eq, ChainHalf::attack, "OUTPUT" },
                       EngineInChainCase { EffectType::eq, ChainHalf::sustain, "OUTPUT" },
                       EngineInChainCase { EffectType::saturation, ChainHalf::attack, "OUT" },
                       EngineInChainCase { EffectType::saturation, ChainHalf::sustain, "OUT" },
                       EngineInChainCase { EffectType::enhancer, ChainHalf::attack, "OUTPUT" },
                       EngineInChainCase { EffectType::enhancer, ChainHalf::sustain, "OUTPUT" }));

//==============================================================================
TEST (KalvoraAudioProcessorDynamics, SustainCompressorShapesASteadySineAndPublishesItsReduction)
{
    // A steady sine settles entirely in the sustain half.
    ProcessorHarness harness (rate, blockSize);
    addToChain (harness, ChainHalf::sustain, EffectType::compressor);
    harness.setPlain ("SUS_COMPRESSOR_THRESHOLD", -20.0f);
    harness.setPlain ("SUS_COMPRESSOR_RATIO", 4.0f);
    harness.setPlain ("SUS_COMPRESSOR_ATTACK", 5.0f);
    harness.setPlain ("SUS_COMPRESSOR_RELEASE", 100.0f);
    harness.setPlain ("SUS_COMPRESSOR_AUTO_GAIN", 0.0f);

    const auto amplitude = (float) (std::sqrt (2.0) * std::pow (10.0, -10.0 / 20.0));
    const auto output = harness.process (ProcessorHarness::sine (96000, 1000.0, rate, amplitude));

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (SignalMeasure::rmsDb (output, ch, 72000, 24000), -17.5, 0.2) << ch;

    EXPECT_NEAR (harness.processor.sustainGainReduction.load(), -7.5f, 0.3f);
    EXPECT_EQ (harness.processor.attackGainReduction.load(), 0.0f);

    // With automatic make-up the compressor gives back half of its static
    // reduction at 0 dB: 7.5 dB.
    harness.setPlain ("SUS_COMPRESSOR_AUTO_GAIN", 1.0f);
    const auto restored = harness.process (ProcessorHarness::sine (48000, 1000.0, rate, amplitude));
    EXPECT_NEAR (SignalMeasure::rmsDb (restored, 0, 24000, 24000), -10.0, 0.2);
}

TEST (KalvoraAudioProcessorDynamics, AttackCompressorPublishesItsReduction)
{
    ProcessorHarness harness (rate, blockSize);
    addToChain (harness, ChainHalf::attack, EffectType::compressor);
    harness.setPlain ("ATT_COMPRESSOR_THRESHOLD", -40.0f);
    harness.setPlain ("ATT_COMPRESSOR_RATIO", 10.0f);

    harness.process (sineBursts (9600 * 2 + 480, 0.8f)); // ends inside a burst's onset
    EXPECT_LT (harness.processor.attackGainReduction.load(), -3.0f);
    EXPECT_EQ (harness.processor.sustainGainReduction.load(), 0.0f);
}

TEST (KalvoraAudioProcessorDynamics, LimiterLookaheadSetsTheLatencyAndTheHalvesLineUp)
{
    ProcessorHarness harness (rate, blockSize);
    addToChain (harness, ChainHalf::attack, EffectType::limiter);
    harness.setPlain ("ATT_LIMITER_LOOKAHEAD", 1.0f);
    harness.settle (9600);
    EXPECT_EQ (harness.processor.getLatencySamples(), 240);

    // An impulse splits between the halves; the sustain half waits for the
    // attack half's look-ahead, so both parts leave together, 240 samples late.
    auto output = harness.process (ProcessorHarness::impulse (2048, 0.5f));

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (output.getSample (ch, 240), 0.5f, 1e-4f) << ch;
        output.getWritePointer (ch)[240] = 0.0f;
        EXPECT_LT (output.getMagnitude (ch, 0, 2048), 1e-4f) << ch;
    }

    harness.setPlain ("ATT_LIMITER_LOOKAHEAD", 0.0f);
    harness.settle (blockSize);
    EXPECT_EQ (harness.processor.getLatencySamples(), 0);
}

TEST (KalvoraAudioProcessorDynamics, LimiterHoldsTheCeilingAndLetsNoNaNOut)
{
    ProcessorHarness harness (rate, blockSize);
    for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
        addToChain (harness, half, EffectType::limiter);

    harness.setPlain ("ATT_LIMITER_GAIN", 24.0f);
    harness.setPlain ("SUS_LIMITER_GAIN", 24.0f);
    harness.setPlain ("ATT_LIMITER_CEILING", -3.0f);
    harness.setPlain ("SUS_LIMITER_CEILING", -3.0f);
    harness.settle (9600);

    auto input = ProcessorHarness::noise (48000, 1.0f, 2, 47);
    input.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 30000, std::numeric_limits<float>::quiet_NaN());
    const auto output = harness.process (input);

    // Each half stays under the ceiling; their sum under twice that.
    const auto limit = 2.0f * std::pow (10.0f, -3.0f / 20.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << ch << " " << i;

        EXPECT_LE (output.getMagnitude (ch, 0, output.getNumSamples()), limit) << ch;
        EXPECT_GT (SignalMeasure::rmsDb (output, ch, 36000, 12000), -12.0) << ch;
    }
}
