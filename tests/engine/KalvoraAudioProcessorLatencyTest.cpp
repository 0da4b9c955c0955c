#include "support/ProcessorHarness.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// The chains' latencies line up end to end: whatever sits in either chain, the
// attack half, the sustain half and the dry signal leave the processor together,
// at the latency it reports.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int rampSamples = 2400;

    struct Placement
    {
        ChainHalf half;
        EffectType type;
        int row;
    };

    struct AlignmentCase
    {
        const char* name;
        std::vector<Placement> placements;
        bool power = true;
    };

    void PrintTo (const AlignmentCase& c, std::ostream* stream) { *stream << c.name; }

    juce::String activeId (ChainHalf half, EffectType type)
    {
        return juce::String (EffectInfo::idPrefix (half)) + EffectInfo::idKeys[(size_t) EffectInfo::toIndex (type)]
             + "_ACTIVE";
    }

    /** Puts the effects in their chains, switched on, with the Limiter's look-ahead
        on and its gain and ceiling leaving a quiet signal alone. */
    void place (ProcessorHarness& harness, const std::vector<Placement>& placements)
    {
        for (const auto& p : placements)
        {
            harness.setChainRow (p.half, p.type, p.row);
            harness.setPlain (activeId (p.half, p.type), 1.0f);
        }

        for (const auto* prefix : { "ATT_", "SUS_" })
        {
            harness.setPlain (juce::String (prefix) + "LIMITER_LOOKAHEAD", 1.0f);
            harness.setPlain (juce::String (prefix) + "LIMITER_CEILING", 0.0f);
        }
    }

    /** The latency the chains should add: the effects of one chain add up, the
        slower chain counts. */
    int expectedLatency (KalvoraAudioProcessor& processor, const AlignmentCase& c)
    {
        if (! c.power)
            return 0;

        float chain[2] {};

        for (const auto& p : c.placements)
        {
            auto& engines = processor.getEngines();
            const auto h = (size_t) EffectInfo::toIndex (p.half);

            if (p.type == EffectType::limiter)
                chain[h] += (float) engineOf (engines.limiter, p.half).getLatencyInSamples();
            else if (p.type == EffectType::pitchShifter)
                chain[h] += engineOf (engines.pitchShifter, p.half).getLatencyInSamples();
        }

        return juce::roundToInt (juce::jmax (chain[0], chain[1]));
    }

    /** Seeded drum-like hits: noise bursts with a 3 ms rise and a 40 ms decay, one
        every 250 ms from 100 ms on, at a peak of about 0.25. */
    juce::AudioBuffer<float> drumHits (int numSamples, std::vector<int>& onsets)
    {
        std::mt19937 generator (17);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        onsets.clear();

        const auto rise = (int) (0.003 * rate);

        for (int start = (int) (0.1 * rate); start + (int) (0.2 * rate) < numSamples; start += (int) (0.25 * rate))
        {
            onsets.push_back (start);

            for (int i = 0; i < (int) (0.2 * rate); ++i)
            {
                const auto envelope = juce::jmin (1.0f, (float) i / (float) rise) * std::exp (-(float) i / (0.04f * (float) rate));
                const auto value = 0.25f * envelope * noise (generator);
                buffer.setSample (0, start + i, value);
                buffer.setSample (1, start + i, 0.8f * value);
            }
        }

        return buffer;
    }

    /** First sample at or after from where |x| reaches a quarter of the largest
        magnitude in [from, to). */
    int onsetIn (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
    {
        const auto* x = buffer.getReadPointer (channel);
        float peak = 0.0f;

        for (int i = from; i < to; ++i)
            peak = juce::jmax (peak, std::abs (x[i]));

        for (int i = from; i < to; ++i)
            if (std::abs (x[i]) >= 0.25f * peak)
                return i;

        return -1;
    }

    class ChainAlignment : public ::testing::TestWithParam<AlignmentCase>
    {
    };
} // namespace

//==============================================================================
TEST_P (ChainAlignment, AnImpulseLeavesAsOneEventAtTheReportedLatency)
{
    const auto& c = GetParam();
    ProcessorHarness harness (rate, blockSize);
    place (harness, c.placements);
    harness.setPlain ("MIX", 50.0f); // the dry path must line up as well
    harness.setPlain ("POWER", c.power ? 1.0f : 0.0f);
    harness.settle (rampSamples * 4);

    const auto latency = harness.processor.getLatencySamples();
    EXPECT_EQ (latency, expectedLatency (harness.processor, c));

    // A fresh start, so nothing from the settling is still on its way.
    harness.processor.prepareToPlay (rate, blockSize);
    harness.settle (rampSamples * 4);
    ASSERT_EQ (harness.processor.getLatencySamples(), latency);

    const auto length = latency + 4096;
    const auto input = ProcessorHarness::impulse (length, 0.25f);
    const auto output = harness.process (input);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (output.getSample (ch, latency), 0.25f, 1e-4f) << c.name << " channel " << ch;
        EXPECT_LT (output.getMagnitude (ch, 0, latency), 1e-4f) << c.name << " channel " << ch;
        EXPECT_LT (output.getMagnitude (ch, latency + 1, length - latency - 1), 1e-4f) << c.name << " channel " << ch;
    }
}

TEST_P (ChainAlignment, DrumHitsLeaveAtTheReportedLatency)
{
    // The same chains with the Pitch Shifter a fifth up: the shifted half is no
    // copy of the input any more, but its hits start where the other half's do.
    const auto& c = GetParam();
    ProcessorHarness harness (rate, blockSize);
    place (harness, c.placements);
    harness.setPlain ("ATT_PITCHSHIFTER_SEMITONES", 7.0f);
    harness.setPlain ("SUS_PITCHSHIFTER_SEMITONES", 7.0f);
    harness.setPlain ("MIX", 50.0f);
    harness.setPlain ("POWER", c.power ? 1.0f : 0.0f);
    harness.settle ((int) rate);

    const auto latency = harness.processor.getLatencySamples();
    std::vector<int> onsets;
    const auto input = drumHits (latency + (int) (3.0 * rate), onsets);
    const auto output = harness.process (input);
    const auto window = (int) (0.1 * rate);

    for (const auto onset : onsets)
    {
        if (onset + latency + window > output.getNumSamples())
            break;

        const auto inputOnset = onsetIn (input, 0, onset - window / 2, onset + window);
        const auto outputOnset = onsetIn (output, 0, onset + latency - window / 2, onset + latency + window);
        EXPECT_NEAR (outputOnset - inputOnset, latency, 0.001 * rate) << c.name << ", hit at " << onset;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Chains, ChainAlignment,
    ::testing::Values (
        AlignmentCase { "AttackPitchShifter", { { ChainHalf::attack, EffectType::pitchShifter, 0 } } },
        AlignmentCase { "SustainPitchShifter", { { ChainHalf::sustain, EffectType::pitchShifter, 0 } } },
        AlignmentCase { "AttackLimiterSustainPitchShifter",
                        { { ChainHalf::attack, EffectType::limiter, 0 }, { ChainHalf::sustain, EffectType::pitchShifter, 0 } } },
        AlignmentCase { "SustainLimiterAttackPitchShifter",
                        { { ChainHalf::sustain, EffectType::limiter, 0 }, { ChainHalf::attack, EffectType::pitchShifter, 0 } } },
        AlignmentCase { "BothInTheAttackChain",
                        { { ChainHalf::attack, EffectType::limiter, 0 }, { ChainHalf::attack, EffectType::pitchShifter, 1 } } },
        AlignmentCase { "BothInTheSustainChainPitchFirst",
                        { { ChainHalf::sustain, EffectType::pitchShifter, 0 }, { ChainHalf::sustain, EffectType::limiter, 1 } } },
        AlignmentCase { "PitchShifterInBothChains",
                        { { ChainHalf::attack, EffectType::pitchShifter, 0 }, { ChainHalf::sustain, EffectType::pitchShifter, 0 } } },
        AlignmentCase { "PowerOff",
                        { { ChainHalf::attack, EffectType::limiter, 0 }, { ChainHalf::sustain, EffectType::pitchShifter, 0 } },
                        false }),
    [] (const ::testing::TestParamInfo<AlignmentCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST (KalvoraAudioProcessorLatency, ReportedLatencyFollowsTheChainsOnTheNextBlock)
{
    ProcessorHarness harness (rate, blockSize);
    harness.settle (blockSize);
    EXPECT_EQ (harness.processor.getLatencySamples(), 0);

    harness.setChainRow (ChainHalf::attack, EffectType::pitchShifter, 0);
    harness.settle (blockSize);
    const auto shifterLatency = juce::roundToInt (engineOf (harness.processor.getEngines().pitchShifter, ChainHalf::attack)
                                                      .getLatencyInSamples());
    EXPECT_EQ (harness.processor.getLatencySamples(), shifterLatency);

    harness.setPlain ("ATT_PITCHSHIFTER_ACTIVE", 0.0f);
    harness.settle (blockSize);
    EXPECT_EQ (harness.processor.getLatencySamples(), 0);

    harness.setPlain ("ATT_PITCHSHIFTER_ACTIVE", 1.0f);
    harness.setPlain ("POWER", 0.0f);
    harness.settle (blockSize);
    EXPECT_EQ (harness.processor.getLatencySamples(), 0);

    harness.setPlain ("POWER", 1.0f);
    harness.settle (blockSize);
    EXPECT_EQ (harness.processor.getLatencySamples(), shifterLatency);
}

TEST (KalvoraAudioProcessorLatency, ARejoiningPitchShifterDoesNotReplayOldAudio)
{
    ProcessorHarness harness (rate, blockSize);
    harness.setChainRow (ChainHalf::attack, EffectType::pitchShifter, 0);
    harness.setPlain ("MIX", 100.0f);
    harness.settle (blockSize);
    const auto latency = harness.processor.getLatencySamples();
    ASSERT_GT (latency, 0);

    // Signal in, then the shifter goes off (and the chain with it) before it
    // has played that signal out.
    harness.process (ProcessorHarness::noise (latency / 2, 0.25f));
    harness.setPlain ("ATT_PITCHSHIFTER_ACTIVE", 0.0f);
    harness.settle ((int) rate);

    // Back on, with silence coming in: silence must come out.
    harness.setPlain ("ATT_PITCHSHIFTER_ACTIVE", 1.0f);
    juce::AudioBuffer<float> silence (2, 2 * latency);
    silence.clear();
    const auto output = harness.process (silence);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (output.getMagnitude (ch, 0, output.getNumSamples()), 1e-6f) << "channel " << ch;
}

TEST (KalvoraAudioProcessorLatency, AHalfHeldBackAgainPlaysItsRecentSignal)
{
    // The sustain half is held back while the Pitch Shifter sits in the attack
    // chain, then left alone while it sits in the sustain chain. When the shifter
    // goes back to the attack chain, the sustain half is held back again: its
    // delays must hold what the sustain half just played (here silence), not what
    // they kept from the first time.
    ProcessorHarness harness (rate, blockSize);
    harness.setPlain ("MIX", 100.0f);
    harness.setPlain ("SUS_PITCHSHIFTER_ACTIVE", 1.0f);
    harness.setChainRow (ChainHalf::attack, EffectType::pitchShifter, 0);
    harness.settle (blockSize);
    const auto latency = harness.processor.getLatencySamples();

    harness.process (ProcessorHarness::noise (latency / 2, 0.25f));

    harness.setChainRow (ChainHalf::attack, EffectType::pitchShifter, -1);
    harness.setChainRow (ChainHalf::sustain, EffectType::pitchShifter, 0);
    harness.settle (2 * latency);

    harness.setChainRow (ChainHalf::sustain, EffectType::pitchShifter, -1);
    harness.setChainRow (ChainHalf::attack, EffectType::pitchShifter, 0);
    juce::AudioBuffer<float> silence (2, 2 * latency);
    silence.clear();
    const auto output = harness.process (silence);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (output.getMagnitude (ch, 0, output.getNumSamples()), 1e-6f) << "channel " << ch;
}
