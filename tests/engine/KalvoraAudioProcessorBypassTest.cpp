/*
 * Sends known signals through the processor in blocks, by way of its normal or its bypassed
 * callback, and compares the output with the input delayed by the reported latency. The tests set
 * up a ProcessorHarness, let it settle, and only then read the latency, since it depends on the
 * effects in the chains. The shared run function does the splitting into blocks and reports the
 * latency when it finishes. Silent bypassed runs come before most measurements, so that the fade
 * into bypass is over by then.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The host's bypass switch: the input leaves at the latency the plug-in reports,
// so a host that compensates latency keeps a bypassed track where it was.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // One effect to be put at the head of one half's chain.
    struct Placement
    {
        ChainHalf half;
        EffectType type;
    };

    // No placements means chains left as the harness sets them up, the one case where zero latency
    // is accepted.
    struct BypassCase
    {
        const char* name;
        std::vector<Placement> placements;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // BypassCase.
    void PrintTo (const BypassCase& c, std::ostream* stream) { *stream << c.name; }

    // The suffix brings its own underscore, as in "_ACTIVE".
    juce::String idOf (ChainHalf half, EffectType type, const char* suffix)
    {
        return juce::String (EffectInfo::idPrefix (half)) + EffectInfo::idKeys[(size_t) EffectInfo::toIndex (type)]
             + suffix;
    }

    /** Puts the effects first in their chains, switched on, with the Limiters'
        look-ahead on and their ceiling leaving a quiet signal alone. */
    void place (ProcessorHarness& harness, const std::vector<Placement>& placements)
    {
        for (const auto& p : placements)
        {
            harness.setChainRow (p.half, p.type, 0);
            harness.setPlain (idOf (p.half, p.type, "_ACTIVE"), 1.0f);
        }

        // Applies to both Limiters whether placed or not. A ceiling of 0 dB is full scale, far
        // above the 0.25 peaks of the tests that compare levels.
        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            harness.setPlain (idOf (half, EffectType::limiter, "_LOOKAHEAD"), 1.0f);
            harness.setPlain (idOf (half, EffectType::limiter, "_CEILING"), 0.0f);
        }
    }

    /** Runs the input in blocks, each bypassed or not as bypassed (block index)
        says, and returns the output. */
    template <class IsBypassed>
    juce::AudioBuffer<float> run (ProcessorHarness& harness, const juce::AudioBuffer<float>& input, IsBypassed bypassed)
    {
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        // The block index starts at 0 on each call, so a switching pattern is relative to the
        // start of its own run.
        for (int start = 0, index = 0; start < input.getNumSamples(); start += blockSize, ++index)
        {
            // The last block may be shorter, as a length of latency + 4096 need not be a multiple
            // of 512.
            const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
            // Old contents are neither kept nor cleared, which is fine because the copy below
            // overwrites all n samples. The last flag reuses the memory when the size shrinks.
            block.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);

            if (bypassed (index))
                harness.processor.processBlockBypassed (block, midi);
            else
                harness.processor.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, start, block, ch, 0, n);
        }

        // Done after the last block, so that getLatencySamples is up to date for a caller who
        // changed the chains before this run.
        harness.processor.reportLatencyToHost();
        return output;
    }

    class BypassAlignment : public ::testing::TestWithParam<BypassCase>
    {
    };
} // namespace

TEST_P (BypassAlignment, AnImpulseLeavesAtTheReportedLatency)
{
    const auto& c = GetParam();
    ProcessorHarness harness (rate, blockSize);
    place (harness, c.placements);
    harness.settle (blockSize * 4);

    const auto latency = harness.processor.getLatencySamples();
    // The figure the host sees must match the one the chains work out.
    EXPECT_EQ (latency, harness.processor.getChainLatencySamples());

    if (! c.placements.empty())
    {
        EXPECT_GT (latency, 0) << c.name;
    }

    // Into bypass; once the fade has passed, an impulse goes through.
    juce::AudioBuffer<float> silence (2, blockSize * 4);
    // Four silent blocks also push earlier audio out of the delay, so the impulse travels alone.
    silence.clear();
    run (harness, silence, [] (int) { return true; });

    // Leaves 4095 samples after the expected peak in which a late echo would show up.
    const auto length = latency + 4096;
    const auto output = run (harness, ProcessorHarness::impulse (length, 0.25f), [] (int) { return true; });

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (output.getSample (ch, latency), 0.25f) << c.name << " channel " << ch;
        // Covers the samples before the peak; with zero latency the range is empty and its
        // magnitude is 0. Comparing with exactly 0 holds because a plain delay leaves no residue.
        EXPECT_EQ (output.getMagnitude (ch, 0, latency), 0.0f) << c.name << " channel " << ch;
        EXPECT_EQ (output.getMagnitude (ch, latency + 1, length - latency - 1), 0.0f) << c.name << " channel " << ch;
    }
}

TEST_P (BypassAlignment, SwitchingInAndOutKeepsTheSignalInPlace)
{
    // With chains that leave a quiet signal as it is, processed and bypassed audio
    // are the same delayed input: every switch, either way, must leave it so.
    const auto& c = GetParam();

    // GTEST_SKIP returns from the test, so the harness below is built only for cases without a
    // pitch shifter.
    for (const auto& p : c.placements)
        if (p.type == EffectType::pitchShifter)
            GTEST_SKIP() << "the shifter does not leave the signal as it is";

    ProcessorHarness harness (rate, blockSize);
    place (harness, c.placements);
    harness.settle (blockSize * 8);
    const auto latency = harness.processor.getLatencySamples();

    const auto input = ProcessorHarness::sine (blockSize * 40, 330.0, rate, 0.25f);
    // Changes over after every five blocks: 0 to 4 are processed, 5 to 9 bypassed, and so on. The
    // 40 blocks contain seven switches, in both directions.
    const auto output = run (harness, input, [] (int index) { return (index / 5) % 2 == 1; });

    // Skips the delay and one more block of start-up, which also keeps i - latency from going
    // negative. A slip of one sample would move this sine by up to about 0.011, a hundred times
    // the tolerance.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency + blockSize; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i - latency), 1.0e-4f)
                << c.name << " channel " << ch << " sample " << i;
}

// The last argument turns the case name into the test name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P (
    Chains, BypassAlignment,
    ::testing::Values (BypassCase { "EmptyChains", {} },
                       BypassCase { "AttackLimiter", { { ChainHalf::attack, EffectType::limiter } } },
                       BypassCase { "LimiterInBothChains",
                                    { { ChainHalf::attack, EffectType::limiter }, { ChainHalf::sustain, EffectType::limiter } } },
                       BypassCase { "SustainPitchShifter", { { ChainHalf::sustain, EffectType::pitchShifter } } },
                       BypassCase { "AttackLimiterSustainPitchShifter",
                                    { { ChainHalf::attack, EffectType::limiter },
                                      { ChainHalf::sustain, EffectType::pitchShifter } } }),
    [] (const ::testing::TestParamInfo<BypassCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST (KalvoraAudioProcessorBypass, ALatencyChangeWhileBypassedMovesTheDelayWithIt)
{
    ProcessorHarness harness (rate, blockSize);
    harness.settle (blockSize);
    juce::AudioBuffer<float> silence (2, blockSize * 4);
    silence.clear();
    run (harness, silence, [] (int) { return true; });
    // Fixes the starting point at zero, so the latency found later must come from the pitch
    // shifter.
    ASSERT_EQ (harness.processor.getLatencySamples(), 0);

    harness.setChainRow (ChainHalf::attack, EffectType::pitchShifter, 0);
    harness.setPlain ("ATT_PITCHSHIFTER_ACTIVE", 1.0f);
    // Gives the change time to take effect while still bypassed, and the end of this run reports
    // the new latency.
    run (harness, silence, [] (int) { return true; });
    const auto latency = harness.processor.getLatencySamples();
    ASSERT_GT (latency, 0);

    const auto output = run (harness, ProcessorHarness::impulse (latency + 1024, 0.5f), [] (int) { return true; });

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (output.getSample (ch, latency), 0.5f) << ch;
        EXPECT_EQ (output.getMagnitude (ch, 0, latency), 0.0f) << ch;
    }
}

TEST (KalvoraAudioProcessorBypass, BypassedAudioIsBoundedLikeProcessedAudio)
{
    // Nothing is placed in the chains, so the latency is zero and outputs are read at the same
    // indices as inputs.
    ProcessorHarness harness (rate, blockSize);
    juce::AudioBuffer<float> input (2, blockSize * 4);
    input.clear();
    // Gets the fade into bypass over with first, since it could alter the levels checked below.
    // The input is only read, so it is still silent afterwards.
    run (harness, input, [] (int) { return true; });

    // Each odd sample has an index of its own, so each result can be told apart.
    input.setSample (0, 10, 5.0f);
    input.setSample (1, 11, -3.0f);
    input.setSample (0, 12, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 13, std::numeric_limits<float>::infinity());
    const auto output = run (harness, input, [] (int) { return true; });

    // Finite values are clamped to between -2 and 2, so 5 becomes 2 and -3 becomes -2, while NaN
    // and infinity are replaced by silence.
    EXPECT_EQ (output.getSample (0, 10), 2.0f);
    EXPECT_EQ (output.getSample (1, 11), -2.0f);
    EXPECT_EQ (output.getSample (0, 12), 0.0f);
    EXPECT_EQ (output.getSample (1, 13), 0.0f);
}
