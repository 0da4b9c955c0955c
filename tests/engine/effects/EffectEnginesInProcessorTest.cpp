// The modulation and time engines inside the processor: each one, placed in
// either chain, turns that half's signal into exactly what the same engine does
// on its own with the values the update pass derives; and the Delay's synced
// times follow the host tempo.

#include "support/ProcessorHarness.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace EffectTestHelpers;

namespace
{
    constexpr double fs = 48000.0;
    constexpr int blockSize = 256;
    constexpr int settleSamples = 4800;

    /** Noise bursts of 50 ms every 100 ms, so both halves carry signal. */
    juce::AudioBuffer<float> bursts (int numSamples)
    {
        juce::Random random (21);
        return makeSignal (numSamples, [&random] (int, int i)
        {
            return (i % 4800) < 2400 ? 0.3f * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
        });
    }

    const char* prefixOf (ChainHalf half) { return half == ChainHalf::attack ? "ATT_" : "SUS_"; }

    struct EngineCase
    {
        const char* key;
        EffectType type;
        std::vector<std::pair<const char*, float>> settings; // parameter suffix, plain value

        /** Runs a standalone engine, set from the processor's parameters of that
            half, over silence and then the input; returns its output. */
        std::function<juce::AudioBuffer<float> (KalvoraAudioProcessor&, ChainHalf, const juce::AudioBuffer<float>&)> runAlone;
    };

    /** A standalone engine fed like the processor feeds its own: prepared, updated,
        settleSamples of silence, then the input, all in blocks. */
    template <typename Engine, typename Prepare, typename Update>
    juce::AudioBuffer<float> runEngine (Prepare prepare, Update update, const juce::AudioBuffer<float>& input)
    {
        Engine engine;
        prepare (engine);
        update (engine);
        settle (engine, settleSamples, blockSize);
        auto output = input;
        processInBlocks (engine, output, blockSize);
        return output;
    }

    template <typename Engine, typename Member>
    auto standalone (Member member)
    {
        return [=] (KalvoraAudioProcessor& processor, ChainHalf half, const juce::AudioBuffer<float>& input)
        {
            auto& parameters = processor.getChainParameters (half).*member;
            return runEngine<Engine> (
                [=] (Engine& e)
                {
                    if constexpr (std::is_same_v<Engine, DSP_Delay> || std::is_same_v<Engine, DSP_Reverb>)
                        e.prepare (fs, blockSize);
                    else
                        e.prepare (fs);
                },
                [&] (Engine& e)
                {
                    if constexpr (std::is_same_v<Engine, DSP_Delay>)
                        parameters.update (e, 120.0);
                    else
                        parameters.update (e);
                },
                input);
        };
    }

    std::vector<EngineCase> engineCases()
    {
        return {
            { "CHORUS", EffectType::chorus, { { "MIX", 100.0f }, { "SPEED", 3.0f } }, standalone<DSP_Chorus> (&ChainParameters::chorus) },
            { "FLANGER", EffectType::flanger, { { "MIX", 100.0f }, { "DEPTH", 100.0f }, { "PHASE", 90.0f } },
              standalone<DSP_Flanger> (&ChainParameters::flanger) },
            { "PHASER", EffectType::phaser, { { "MIX", 100.0f }, { "NOTCHES", 8.0f }, { "SPEED", 2.0f } },
              standalone<DSP_Phaser> (&ChainParameters::phaser) },
            { "TREMOLO", EffectType::tremolo, { { "MIX", 100.0f }, { "DEPTH", 100.0f }, { "SPEED", 10.0f }, { "PHASE", 90.0f } },
              standalone<DSP_Tremolo> (&ChainParameters::tremolo) },
            { "VIBRATO", EffectType::vibrato, { { "MIX", 100.0f }, { "DEPTH", 100.0f }, { "SPEED", 5.0f } },
              standalone<DSP_Vibrato> (&ChainParameters::vibrato) },
            { "DELAY", EffectType::delay, { { "MIX", 50.0f }, { "FEEDBACK", 40.0f }, { "TIMESYNCL", 3.0f } },
              standalone<DSP_Delay> (&ChainParameters::delay) },
            // Early reflections only: the late field's delays draw random rates.
            { "REVERB", EffectType::reverb, { { "MIX", 100.0f }, { "DISTANCE", 0.0f } },
              standalone<DSP_Reverb> (&ChainParameters::reverb) },
            { "LOFI", EffectType::lofi, { { "BITS", 3.0f }, { "RATE", 4.0f } }, standalone<DSP_LoFi> (&ChainParameters::lofi) },
            { "STEREOTOOLS", EffectType::stereoTools, { { "PAN", -100.0f }, { "SIDE", 6.0f } },
              standalone<DSP_StereoTools> (&ChainParameters::stereoTools) },
        };
    }
} // namespace

TEST (EffectEnginesInProcessor, EachEngineWorksInBothChains)
{
    const auto input = bursts ((int) fs);

    for (const auto& c : engineCases())
    {
        for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            const juce::String prefix = prefixOf (half);
            const auto other = half == ChainHalf::attack ? "SUS_VOL" : "ATT_VOL";

            // The other half is silenced, so the output is this half alone.
            ProcessorHarness without (fs, blockSize), with (fs, blockSize);

            for (auto* h : { &without, &with })
            {
                h->setPlain (other, -96.0f);
                for (const auto& [suffix, value] : c.settings)
                    h->setPlain (prefix + c.key + "_" + suffix, value);
            }

            with.setPlain (prefix + c.key + "_ACTIVE", 1.0f);
            with.setChainRow (half, c.type, 0);

            without.settle (settleSamples);
            with.settle (settleSamples);
            const auto halfAlone = without.process (input);
            const auto processed = with.process (input);

            const auto context = prefix + c.key;
            ASSERT_GT (rms (halfAlone, 0, 0, halfAlone.getNumSamples()), 0.01) << context;

            const auto expected = c.runAlone (with.processor, half, halfAlone);
            double differenceSquares = 0.0;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    ASSERT_NEAR (processed.getSample (ch, i), expected.getSample (ch, i), 1e-5f) << context << ", sample " << i;
                    differenceSquares += std::pow (processed.getSample (ch, i) - halfAlone.getSample (ch, i), 2.0);
                }

            // And the effect is plainly audible.
            const auto difference = std::sqrt (differenceSquares / (2.0 * input.getNumSamples()));
            EXPECT_GT (difference, 0.1 * rms (halfAlone, 0, 0, halfAlone.getNumSamples())) << context;
        }
    }
}

TEST (EffectEnginesInProcessor, SyncedDelayFollowsTheHostTempo)
{
    // The same delay in both chains: the halves add up to the input, so an
    // impulse comes back after the synced time plus the engine's one sample.
    // "1/4" is 500 ms at 120 BPM and 400 ms at 150 BPM.
    ProcessorHarness harness (fs, blockSize);

    for (const auto* prefix : { "ATT_", "SUS_" })
    {
        const juce::String p (prefix);
        harness.setPlain (p + "DELAY_ACTIVE", 1.0f);
        harness.setPlain (p + "DELAY_SYNCED", 1.0f);
        harness.setPlain (p + "DELAY_LINKED", 1.0f);
        harness.setPlain (p + "DELAY_TIMESYNCL", 9.0f); // "1/4"
        harness.setPlain (p + "DELAY_FEEDBACK", 0.0f);
        harness.setPlain (p + "DELAY_PONG", 0.0f);
        harness.setPlain (p + "DELAY_MIX", 100.0f);
    }

    harness.setChainRow (ChainHalf::attack, EffectType::delay, 0);
    harness.setChainRow (ChainHalf::sustain, EffectType::delay, 0);

    for (const auto& [bpm, expectedMs] : { std::pair { 120.0, 500 }, std::pair { 150.0, 400 } })
    {
        harness.bpm = bpm;
        harness.settle ((int) fs * 3); // the glide settles and the ring drains

        EXPECT_FLOAT_EQ (harness.processor.getChainParameters (ChainHalf::attack).delay.timeFreeLeft->get(), (float) expectedMs);

        const auto output = harness.process (ProcessorHarness::impulse ((int) fs, 0.5f));
        const auto expectedSample = (int) (fs * expectedMs / 1000) + 1;

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (peakIndex (output.getReadPointer (ch), 0, output.getNumSamples()), expectedSample) << bpm;

            // The high cut at 20 kHz spreads the echo over a few samples and the 10 Hz low cut
            // gives it a long shallow tail; the echo's sum is close to the impulse.
            float echo = 0.0f;
            for (int i = expectedSample - 20; i < expectedSample + 20; ++i)
                echo += output.getSample (ch, i);
            EXPECT_NEAR (echo, 0.5f, 0.025f) << bpm;
        }
    }
}
