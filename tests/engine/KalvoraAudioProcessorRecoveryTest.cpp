/*
 * Runs a disturbed plug-in beside an undisturbed twin with the same settings and noise, and
 * requires nearly equal levels once the disturbance has passed. The parameterised test disturbs
 * the input: one harness gets 10 ms of enormous samples, the other gets zeros there, and RMS
 * windows are compared after the reported tail. The last test disturbs the chain from inside,
 * through a subclass that overwrites one sample of an engine's output with NaN. Both twins must be
 * set up identically before rendering, or the difference would read as a failed recovery.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Whatever the host sends, once the input is ordinary audio again the plug-in
// sounds as it would have without the excursion, once the chains' tails have
// had time to decay.

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    // At 44100 Hz these come to 8820, 441 and 2205 samples, so the ten compared windows cover half
    // a second.
    constexpr int preludeSamples = (int) (0.2 * rate);
    constexpr int burstSamples = (int) (0.01 * rate);
    constexpr int windowSamples = (int) (0.05 * rate);
    constexpr int comparedWindows = 10;

    struct BurstCase
    {
        const char* name;
        std::vector<EffectType> effects; // put into both chains, in this order
        // At the default, adding two samples of equal sign already overflows to infinity. A height
        // of 1.0e36 leaves room for a sum of about 340 samples.
        float burstHeight = std::numeric_limits<float>::max();
    };

    void PrintTo (const BurstCase& c, std::ostream* stream) { *stream << c.name; }

    std::vector<EffectType> allEffects()
    {
        std::vector<EffectType> all;

        // The cast relies on the enumerators running from 0 to numEffectTypes - 1 without gaps.
        for (int i = 0; i < numEffectTypes; ++i)
            all.push_back (static_cast<EffectType> (i));

        return all;
    }

    void placeInBothChains (ProcessorHarness& harness, const std::vector<EffectType>& effects)
    {
        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            // Rows restart at 0 for each half, so both chains get the same order. An empty list
            // leaves both chains as they were.
            int row = 0;

            for (auto type : effects)
            {
                harness.setChainRow (half, type, row++);
                harness.setPlain (juce::String (EffectInfo::idPrefix (half))
                                      + EffectInfo::idKeys[(size_t) EffectInfo::toIndex (type)] + "_ACTIVE",
                                  1.0f);
            }
        }
    }

    /** Ordinary audio with, when burstHeight is not 0, a burst of alternating
        +-burstHeight samples on both channels after the prelude. */
    juce::AudioBuffer<float> makeInput (int numSamples, float burstHeight)
    {
        auto input = ProcessorHarness::noise (numSamples, 0.25f, 2, 7);

        // Needs at least 9261 samples of input. The loop also runs for height 0, so the reference
        // has 441 zero samples here, not noise; outside this stretch the two inputs match as long
        // as noise() repeats itself for equal arguments.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = preludeSamples; i < preludeSamples + burstSamples; ++i)
                input.setSample (ch, i, (i % 2 == 0 ? 1.0f : -1.0f) * burstHeight);

        return input;
    }

    float rms (const juce::AudioBuffer<float>& buffer, int channel, int start)
    {
        return buffer.getRMSLevel (channel, start, windowSamples);
    }

    class BurstRecovery : public ::testing::TestWithParam<BurstCase>
    {
    };
} // namespace

TEST_P (BurstRecovery, OrdinaryAudioAfterAHugeBurstSoundsAsWithoutIt)
{
    const auto& c = GetParam();
    ProcessorHarness burst (rate, blockSize), reference (rate, blockSize);

    for (auto* harness : { &burst, &reference })
    {
        placeInBothChains (*harness, c.effects);

        // Short tails keep the renders short; the burst sets them off all the same.
        for (const auto* prefix : { "ATT_", "SUS_" })
        {
            harness->setPlain (juce::String (prefix) + "REVERB_TIME", 250.0f);
            harness->setPlain (juce::String (prefix) + "DELAY_FEEDBACK", 0.0f);
        }

        harness->settle (blockSize);
    }

    // A second for the plug-in to recover, plus the ringing it reports for its
    // chains, which the burst sets off as any loud sound would.
    const auto tail = burst.processor.getTailLengthSeconds();
    // Bounds the render to under 12 seconds, and stops an infinite tail before the conversion to
    // int below, which would be undefined.
    ASSERT_LT (tail, 10.0) << c.name;
    // A tail of 0.5 s gives 8820 + 441 + 66150 = 75411, and a length of 97461 samples.
    const auto compareFrom = preludeSamples + burstSamples + (int) ((1.0 + tail) * rate);
    const auto length = compareFrom + comparedWindows * windowSamples;

    const auto withBurst = burst.process (makeInput (length, c.burstHeight));
    const auto without = reference.process (makeInput (length, 0.0f));

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int w = 0; w < comparedWindows; ++w)
        {
            const auto start = compareFrom + w * windowSamples;
            const auto expected = rms (without, ch, start);
            const auto actual = rms (withBurst, ch, start);
            // A silent reference would make the comparison meaningless, so it must stay above -40
            // dB.
            ASSERT_GT (expected, 0.01f) << c.name;
            // The -200 dB floor makes a dead output fail clearly: an RMS of zero or NaN is not
            // greater than 0 and so converts to the floor. Each window is judged separately, so a
            // short dropout is not averaged away.
            EXPECT_NEAR (juce::Decibels::gainToDecibels (actual, -200.0f), juce::Decibels::gainToDecibels (expected),
                         1.0f)
                << c.name << ", channel " << ch << ", window at " << start;
        }
    }
}

// The names become test name suffixes, so they must be unique and free of spaces and punctuation.
// NoEffects runs the burst with nothing placed in the chains.
INSTANTIATE_TEST_SUITE_P (
    Effects, BurstRecovery,
    ::testing::Values (BurstCase { "Chorus", { EffectType::chorus } },
                       BurstCase { "Compressor", { EffectType::compressor } },
                       BurstCase { "Convolution", { EffectType::convolution } },
                       BurstCase { "ConvolutionModerateBurst", { EffectType::convolution }, 1.0e36f },
                       BurstCase { "Delay", { EffectType::delay } },
                       BurstCase { "Enhancer", { EffectType::enhancer } },
                       BurstCase { "EQ", { EffectType::eq } },
                       BurstCase { "Flanger", { EffectType::flanger } },
                       BurstCase { "Limiter", { EffectType::limiter } },
                       BurstCase { "LoFi", { EffectType::lofi } },
                       BurstCase { "Phaser", { EffectType::phaser } },
                       BurstCase { "PitchShifter", { EffectType::pitchShifter } },
                       BurstCase { "Reverb", { EffectType::reverb } },
                       BurstCase { "Saturation", { EffectType::saturation } },
                       BurstCase { "StereoTools", { EffectType::stereoTools } },
                       BurstCase { "Tremolo", { EffectType::tremolo } },
                       BurstCase { "Vibrato", { EffectType::vibrato } },
                       BurstCase { "AllSixteen", allEffects() },
                       BurstCase { "NoEffects", {} }),
    [] (const ::testing::TestParamInfo<BurstCase>& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    /** A processor whose chosen engine once writes a NaN into its output, as an
        engine whose state has gone bad would. */
    class FaultyEngineProcessor : public KalvoraAudioProcessor,
                                  private juce::AudioPlayHead
    {
    public:
        FaultyEngineProcessor (EffectType typeToSpoil, int pieceToSpoil) : spoiled (typeToSpoil), faultyPiece (pieceToSpoil)
        {
            setPlayHead (this);
            // The :: reaches the constant of this file; unqualified, the name would find the
            // private blockSize member of juce::AudioProcessor.
            setRateAndBufferSizeDetails (rate, ::blockSize);
            prepareToPlay (rate, ::blockSize);
        }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            return info;
        }

    protected:
        void processEffect (ChainHalf half, EffectType type, juce::AudioBuffer<float>& buffer, int n) override
        {
            KalvoraAudioProcessor::processEffect (half, type, buffer, n);

            // The order of the conditions matters: piece advances only on calls for the spoiled
            // type in the sustain half. A faultyPiece of 3 therefore hits the fourth such call,
            // once, and -1 never matches because the count starts at 0. The write follows the base
            // call, so the NaN lands in the finished output of that engine.
            if (type == spoiled && half == ChainHalf::sustain && piece++ == faultyPiece)
                buffer.setSample (0, n / 2, std::numeric_limits<float>::quiet_NaN());
        }

    private:
        EffectType spoiled;
        int faultyPiece, piece = 0;
    };

    juce::AudioBuffer<float> render (KalvoraAudioProcessor& processor, const juce::AudioBuffer<float>& input)
    {
        auto output = input;
        juce::MidiBuffer midi;

        // Each block points into output, so processing happens in place. One second of input makes
        // 86 full blocks and a last one of 68 samples, so processBlock also meets a short block.
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (block, midi);
        }

        return output;
    }
} // namespace

TEST (KalvoraAudioProcessorRecovery, AnEngineWhoseOutputTurnsNonFiniteDoesNotSpoilTheEnginesAfterIt)
{
    // The Compressor writes one NaN; unchecked, it would settle in the EQ after
    // it and silence the plug-in for good. The spoiled piece is dropped, the
    // Compressor reset, and the chain plays on as it would have.
    FaultyEngineProcessor faulty (EffectType::compressor, 3);
    FaultyEngineProcessor healthy (EffectType::compressor, -1);

    for (KalvoraAudioProcessor* processor : { (KalvoraAudioProcessor*) &faulty, (KalvoraAudioProcessor*) &healthy })
    {
        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            int row = 0;

            for (auto type : { EffectType::compressor, EffectType::eq })
            {
                // setValue takes a normalised value: the Compressor gets 1/16 = 0.0625 and the EQ
                // 2/16 = 0.125, which puts the EQ behind the engine that is spoiled.
                processor->getEffectSlot (half, type).index->setValue ((float) (row++ + 1) / 16.0f);
                processor->getEffectSlot (half, type).active->setValue (1.0f);
            }
        }
    }

    const auto length = (int) rate;
    const auto input = ProcessorHarness::noise (length, 0.25f, 2, 3);
    const auto output = render (faulty, input);
    const auto expected = render (healthy, input);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Checks the whole render, including the moment of the fault, so the NaN may not reach the
        // output even once.
        for (int i = 0; i < length; ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << i;

        // Levels are compared from sample 22050 on, which leaves the first half second for the
        // fault and the recovery. Half a decibel allows about 6 percent either way.
        const auto start = length / 2;
        EXPECT_NEAR (juce::Decibels::gainToDecibels (output.getRMSLevel (ch, start, length - start), -200.0f),
                     juce::Decibels::gainToDecibels (expected.getRMSLevel (ch, start, length - start)), 0.5f)
            << ch;
    }
}
