#include "support/ImpulseFiles.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"
#include "support/StuckLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

// The tail the host is told: how long the output may go on sounding once the
// input has stopped, so that a host rendering or freezing a track does not cut
// a reverb, a delay's repeats or an impulse short.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    /** Seconds of blocks that take up a finished engine, fade it in (0.05 s)
        and show it in use at the end of a further block. */
    constexpr double fadeAndABlock = 0.1;

    juce::String idOf (ChainHalf half, EffectType type, const char* suffix)
    {
        return juce::String (EffectInfo::idPrefix (half)) + EffectInfo::idKeys[(size_t) EffectInfo::toIndex (type)]
             + suffix;
    }

    void add (ProcessorHarness& harness, ChainHalf half, EffectType type, int row)
    {
        harness.setChainRow (half, type, row);
        harness.setPlain (idOf (half, type, "_ACTIVE"), 1.0f);
    }

    /** Seconds until the first delay repeat 60 dB down would arrive: the first
        repeat comes after one time at full level, each further one feedback
        times the last. */
    double repeatsFor60Db (double seconds, double feedback)
    {
        int repeat = 1;
        for (auto level = 1.0; level >= 0.001; level *= feedback)
            ++repeat;

        return seconds * repeat;
    }

    struct TailCase
    {
        const char* name;
        std::function<void (ProcessorHarness&)> setUp;
        std::function<double (ProcessorHarness&)> expected; // seconds, latency included
    };

    void PrintTo (const TailCase& c, std::ostream* stream) { *stream << c.name; }

    double latencySeconds (ProcessorHarness& h) { return h.processor.getLatencySamples() / rate; }

    void fiveSecondReverb (ProcessorHarness& h, ChainHalf half)
    {
        add (h, half, EffectType::reverb, 0);
        h.setPlain (idOf (half, EffectType::reverb, "_TIME"), 5000.0f);
        h.setPlain (idOf (half, EffectType::reverb, "_PREDELAY"), 40.0f);
    }

    void delayWithFeedback (ProcessorHarness& h, ChainHalf half, int row, float feedbackPercent)
    {
        add (h, half, EffectType::delay, row);
        h.setPlain (idOf (half, EffectType::delay, "_SYNCED"), 0.0f);
        h.setPlain (idOf (half, EffectType::delay, "_LINKED"), 0.0f);
        h.setPlain (idOf (half, EffectType::delay, "_TIMEFREEL"), 300.0f);
        h.setPlain (idOf (half, EffectType::delay, "_TIMEFREER"), 500.0f);
        h.setPlain (idOf (half, EffectType::delay, "_FEEDBACK"), feedbackPercent);
    }

    DSP_Convolution& convolutionOf (KalvoraAudioProcessor& processor, ChainHalf half)
    {
        return engineOf (processor.getEngines().convolution, half);
    }

    /** The Convolution alone in both chains, wet only, its mix settled. */
    void convolutionInBothChains (ProcessorHarness& h)
    {
        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            add (h, half, EffectType::convolution, 0);
            h.setPlain (idOf (half, EffectType::convolution, "_MIX"), 100.0f);
        }

        h.settle ((int) (rate * 0.2)); // the mix glides for 0.1 s
    }

    class TailLength : public ::testing::TestWithParam<TailCase>
    {
    };
} // namespace

TEST_P (TailLength, FollowsTheChains)
{
    const auto& c = GetParam();
    ProcessorHarness harness (rate, blockSize);
    c.setUp (harness);
    harness.settle (blockSize);

    const auto expected = c.expected (harness);
    const auto tail = harness.processor.getTailLengthSeconds();

    if (std::isinf (expected))
        EXPECT_TRUE (std::isinf (tail) && tail > 0.0) << c.name << ": " << tail;
    else
        EXPECT_NEAR (tail, expected, 1.0e-3) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Chains, TailLength,
    ::testing::Values (
        TailCase { "EmptyChains", [] (ProcessorHarness&) {}, [] (ProcessorHarness&) { return 0.0; } },
        TailCase { "FiveSecondReverb", [] (ProcessorHarness& h) { fiveSecondReverb (h, ChainHalf::sustain); },
                   [] (ProcessorHarness&) { return 5.04; } },
        TailCase { "ReverbSwitchedOff",
                   [] (ProcessorHarness& h)
                   {
                       fiveSecondReverb (h, ChainHalf::sustain);
                       h.setPlain ("SUS_REVERB_ACTIVE", 0.0f);
                   },
                   [] (ProcessorHarness&) { return 0.0; } },
        TailCase { "PowerOff",
                   [] (ProcessorHarness& h)
                   {
                       fiveSecondReverb (h, ChainHalf::sustain);
                       h.setPlain ("POWER", 0.0f);
                   },
                   [] (ProcessorHarness&) { return 0.0; } },
        TailCase { "ReverbSoloedAway",
                   [] (ProcessorHarness& h)
                   {
                       fiveSecondReverb (h, ChainHalf::sustain);
                       add (h, ChainHalf::attack, EffectType::eq, 0);
                       h.setPlain ("ATT_SOLO", 1.0f);
                   },
                   [] (ProcessorHarness&) { return 0.0; } },
        TailCase { "DelayFeedbackHalf", [] (ProcessorHarness& h) { delayWithFeedback (h, ChainHalf::attack, 0, 50.0f); },
                   [] (ProcessorHarness&) { return repeatsFor60Db (0.5, 0.5); } },
        TailCase { "DelayWithoutFeedback", [] (ProcessorHarness& h) { delayWithFeedback (h, ChainHalf::attack, 0, 0.0f); },
                   [] (ProcessorHarness&) { return 1.0; } },
        TailCase { "DelayLinkedFollowsTheLeftTime",
                   [] (ProcessorHarness& h)
                   {
                       delayWithFeedback (h, ChainHalf::attack, 0, 50.0f);
                       h.setPlain ("ATT_DELAY_LINKED", 1.0f);
                   },
                   [] (ProcessorHarness&) { return repeatsFor60Db (0.3, 0.5); } },
        TailCase { "DelayFullFeedbackRingsForEver",
                   [] (ProcessorHarness& h) { delayWithFeedback (h, ChainHalf::attack, 0, 100.0f); },
                   [] (ProcessorHarness&) { return std::numeric_limits<double>::infinity(); } },
        // 0.5 s repeats at 99.9 % take about an hour to fall 60 dB: finite, so held
        // to the most a host can count in samples.
        TailCase { "NearlyFullFeedbackIsHeldToTheLongestFiniteTail",
                   [] (ProcessorHarness& h) { delayWithFeedback (h, ChainHalf::attack, 0, 99.9f); },
                   [] (ProcessorHarness&) { return KalvoraAudioProcessor::maximumTailSeconds; } },
        TailCase { "ReverbThenDelayAddUp",
                   [] (ProcessorHarness& h)
                   {
                       fiveSecondReverb (h, ChainHalf::attack);
                       delayWithFeedback (h, ChainHalf::attack, 1, 50.0f);
                   },
                   [] (ProcessorHarness&) { return 5.04 + repeatsFor60Db (0.5, 0.5); } },
        TailCase { "TheLongerHalfCounts",
                   [] (ProcessorHarness& h)
                   {
                       fiveSecondReverb (h, ChainHalf::attack);
                       delayWithFeedback (h, ChainHalf::sustain, 0, 50.0f);
                   },
                   [] (ProcessorHarness&) { return juce::jmax (5.04, repeatsFor60Db (0.5, 0.5)); } },
        TailCase { "LatencyIsAdded",
                   [] (ProcessorHarness& h)
                   {
                       fiveSecondReverb (h, ChainHalf::sustain);
                       add (h, ChainHalf::attack, EffectType::pitchShifter, 0);
                   },
                   [] (ProcessorHarness& h)
                   {
                       EXPECT_GT (h.processor.getLatencySamples(), 0);
                       return 5.04 + latencySeconds (h);
                   } }),
    [] (const ::testing::TestParamInfo<TailCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST (KalvoraAudioProcessorTail, ThePlayingImpulseAddsItsAcceptedLengthAndThePreDelay)
{
    ImpulseFiles files;
    ProcessorHarness harness (rate, blockSize);
    auto& processor = harness.processor;
    add (harness, ChainHalf::attack, EffectType::convolution, 0);
    harness.setPlain ("ATT_CONVOLUTION_PREDELAY", 100.0f);
    harness.settle (blockSize);
    EXPECT_NEAR (processor.getTailLengthSeconds(), 0.1, 1.0e-6); // no impulse yet

    // The tail counts an impulse once the audio thread plays it: the loaders
    // finish, then blocks take their engines up and fade them in.
    const auto waitForLoaders = [&processor, &harness]
    {
        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
            ASSERT_TRUE (engineOf (processor.getEngines().convolution, half).waitForLoader (20000));

        harness.settle ((int) (rate * fadeAndABlock));
    };

    // A file of 2 s at 44.1 kHz holding 1.5 s of sound between silences: the
    // loader keeps (and the tail counts) the 1.5 s trimmed, at the file's own
    // rate, never the length its header gives.
    juce::AudioBuffer<float> room (2, 88200);
    room.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 66150; ++i)
            room.setSample (ch, 4410 + i, 0.5f - 0.25f * (float) i / 66150.0f);

    processor.loadAttackImpulse (files.write ("room", room, 44100.0));
    waitForLoaders();
    EXPECT_NEAR (processor.getTailLengthSeconds(), 1.6, 1.0e-6);

    // The other half's impulse does not ring through this chain.
    processor.loadSustainImpulse (files.write ("hall", ImpulseFiles::decayingNoise (2, 48000 * 3, 9000.0), 48000.0));
    waitForLoaders();
    EXPECT_NEAR (processor.getTailLengthSeconds(), 1.6, 1.0e-6);

    // Files the loader refuses leave the playing impulse and its tail, whatever
    // their headers claim (here 1 Hz and 4 GB of samples).
    juce::MemoryOutputStream huge;
    huge.write ("RIFF", 4);
    huge.writeInt (36);
    huge.write ("WAVEfmt ", 8);
    huge.writeInt (16);
    huge.writeShort (1);    // PCM
    huge.writeShort (1);    // mono
    huge.writeInt (1);      // 1 Hz
    huge.writeInt (1);      // bytes per second
    huge.writeShort (1);
    huge.writeShort (8);
    huge.write ("data", 4);
    huge.writeInt (-16);    // 0xFFFFFFF0 bytes

    for (const auto& refused : { files.writeBytes ("broken.wav", juce::MemoryBlock ("RIFFnonsense", 12)),
                                 files.writeBytes ("text.wav", juce::MemoryBlock ("just some words\n", 16)),
                                 files.writeBytes ("huge.wav", huge.getMemoryBlock()) })
    {
        processor.loadAttackImpulse (refused);
        waitForLoaders();
        EXPECT_NEAR (processor.getTailLengthSeconds(), 1.6, 1.0e-6) << refused.getFileName();
        EXPECT_EQ (processor.getImpulseStatus (ChainHalf::attack).refusedPath, refused.getFullPathName());
    }
}

// The tail counts the impulse the audio thread plays, not the one a loader has
// just finished: an engine waiting in its slot, or fading in, is not heard yet,
// and one rebuilt for a new rate is not heard until it arrives.
TEST (KalvoraAudioProcessorTail, CountsTheImpulseOnceABlockPlaysItFadedIn)
{
    ImpulseFiles files;
    const auto hall = files.write ("hall", ImpulseFiles::decayingNoise (2, 48000, 9000.0), rate);
    ProcessorHarness harness (rate, blockSize);
    auto& processor = harness.processor;
    auto& attack = convolutionOf (processor, ChainHalf::attack);
    add (harness, ChainHalf::attack, EffectType::convolution, 0);
    harness.settle (blockSize);

    processor.loadAttackImpulse (hall);
    ASSERT_TRUE (attack.waitForLoader (20000));
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0) << "built, but no block has taken it up";

    harness.settle (blockSize);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0) << "fading in";

    harness.settle ((int) (rate * fadeAndABlock));
    EXPECT_NEAR (processor.getTailLengthSeconds(), 1.0, 1.0e-3);

    // A new rate: the half passes its input through until its loader has
    // rebuilt the impulse for it, and the tail says so.
    const auto newRate = 96000.0;
    {
        StuckLoader stuck (attack.getConvolution().getState().getMessageQueue());
        ASSERT_TRUE (stuck.isHolding());
        processor.prepareToPlay (newRate, blockSize);
        EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

        harness.settle ((int) (newRate * fadeAndABlock));
        EXPECT_EQ (processor.getTailLengthSeconds(), 0.0) << "still being rebuilt";
    }

    ASSERT_TRUE (attack.waitForLoader (20000));
    harness.settle ((int) (newRate * fadeAndABlock));
    EXPECT_NEAR (processor.getTailLengthSeconds(), 1.0, 1.0e-3);
}

// The two halves' loaders work side by side and finish apart (seconds apart on
// a busy machine). A host that waits until the tail shows the impulse before it
// renders must hear it in both halves from the render's first sample: the tail
// shows it only once both play it.
TEST (KalvoraAudioProcessorTail, ANewImpulseCountsOnlyOnceBothHalvesPlayIt)
{
    ImpulseFiles files;
    const auto hall = files.write ("hall", ImpulseFiles::decayingNoise (2, 48000, 9000.0), rate);
    ProcessorHarness harness (rate, blockSize);
    auto& processor = harness.processor;
    convolutionInBothChains (harness);
    ASSERT_EQ (processor.getTailLengthSeconds(), 0.0);

    {
        StuckLoader stuck (convolutionOf (processor, ChainHalf::sustain).getConvolution().getState().getMessageQueue());
        ASSERT_TRUE (stuck.isHolding());
        processor.loadAttackImpulse (hall);
        processor.loadSustainImpulse (hall);

        ASSERT_TRUE (convolutionOf (processor, ChainHalf::attack).waitForLoader (20000));
        harness.settle ((int) (rate * fadeAndABlock));
        ASSERT_NEAR (convolutionOf (processor, ChainHalf::attack).getImpulseSecondsInUse(), 1.0, 1.0e-3);
        ASSERT_EQ (convolutionOf (processor, ChainHalf::sustain).getImpulseSecondsInUse(), 0.0);
        EXPECT_EQ (processor.getTailLengthSeconds(), 0.0) << "the sustain half still passes its input through";
    }

    ASSERT_TRUE (convolutionOf (processor, ChainHalf::sustain).waitForLoader (20000));
    harness.settle ((int) (rate * fadeAndABlock));
    EXPECT_NEAR (processor.getTailLengthSeconds(), 1.0, 1.0e-3);

    // Against an instance that has long played the impulse in both halves.
    ProcessorHarness settled (rate, blockSize);
    convolutionInBothChains (settled);
    settled.processor.loadAttackImpulse (hall);
    settled.processor.loadSustainImpulse (hall);

    for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        ASSERT_TRUE (convolutionOf (settled.processor, half).waitForLoader (20000));

    settled.settle ((int) rate);
    const auto input = ProcessorHarness::noise (blockSize * 16, 0.25f);
    const auto expected = settled.process (input);
    ASSERT_GT (expected.getMagnitude (0, blockSize * 16), 0.01f);
    EXPECT_LT (SignalMeasure::differenceDb (harness.process (input), expected), -60.0);
}

TEST (KalvoraAudioProcessorTail, AFreshProcessorReportsAShortTailUntilItIsPrepared)
{
    // JUCE's VST2 client reads the tail once, right after creating the
    // processor, and a 0 there would tell the host "no sound in stop".
    KalvoraAudioProcessor processor;
    EXPECT_GT (processor.getTailLengthSeconds(), 0.0);
    EXPECT_LE (processor.getTailLengthSeconds(), 1.0);

    // Once prepared, empty chains ring for no time at all, as before.
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (KalvoraAudioProcessorTail, TheLongestFiniteTailCountsInSamplesAtThreeMegahertz)
{
    // The formats' clients turn the tail into 32-bit sample counts.
    static_assert (KalvoraAudioProcessor::maximumTailSeconds > 0.0);
    EXPECT_LT (KalvoraAudioProcessor::maximumTailSeconds * 3.0e6, (double) std::numeric_limits<juce::int32>::max());
    EXPECT_LE (KalvoraAudioProcessor::maximumTailSeconds, 600.0);
}

TEST (KalvoraAudioProcessorTail, TheOutputFallsSilentWithinTheReportedTail)
{
    // Measured: after an impulse, a one-second Reverb and a Delay with feedback
    // are 60 dB down on their loudest by the time the reported tail has passed.
    ProcessorHarness harness (rate, blockSize);
    add (harness, ChainHalf::sustain, EffectType::reverb, 0);
    harness.setPlain ("SUS_REVERB_TIME", 1000.0f);
    harness.setPlain ("SUS_REVERB_PREDELAY", 20.0f);
    delayWithFeedback (harness, ChainHalf::sustain, 1, 20.0f);
    harness.setPlain ("SENS", -100.0f); // everything into the sustain half
    harness.settle (blockSize * 8);

    const auto tail = harness.processor.getTailLengthSeconds();
    ASSERT_GT (tail, 1.0);
    ASSERT_LT (tail, 5.0);

    const auto length = (int) ((tail + 0.5) * rate);
    const auto output = harness.process (ProcessorHarness::impulse (length, 0.5f));
    const auto tailEnd = (int) (tail * rate);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto loudest = output.getMagnitude (ch, 0, tailEnd);
        ASSERT_GT (loudest, 0.0f);
        EXPECT_LT (output.getMagnitude (ch, tailEnd, length - tailEnd), loudest * 0.001f) << ch;
    }
}
