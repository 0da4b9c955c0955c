/*
 * Runs blocks of audio through the processor and checks what a host would notice: its parameters,
 * the channel layouts it accepts, gain, latency, clamping, display scale and which effects run.
 * The sound tests set parameters on a ProcessorHarness, let gain ramps finish by settling or by
 * skipping the first samples, then compare output with input sample by sample. The tests of effect
 * order and solo use WatchedHost instead, which acts as its own play head and exposes the list of
 * effects run during one block. Settings come before the block that is judged, since ramps and the
 * display scale only move on as blocks are processed.
 */
#include "support/ProcessorHarness.h"
#include "support/WatchedProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    // Gain comparisons hold only after this many samples, so tests start checking at this index or
    // settle for twice as long first.
    constexpr int rampSamples = 2400; // floor (0.05 x 48000)

    // Returns the index of the largest absolute sample. The strict comparison keeps the earliest
    // of equal peaks, and a silent channel gives 0.
    int findPeak (const juce::AudioBuffer<float>& buffer, int channel)
    {
        int best = 0;
        for (int i = 1; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
                best = i;
        return best;
    }
} // namespace

// Pins parameters by position as well as by ID, so inserting or reordering one fails here even
// when every ID still resolves.
TEST (KalvoraAudioProcessor, RegistersTheSpineParameters)
{
    KalvoraAudioProcessor processor;

    const auto& parameters = processor.getParameters();
    ASSERT_GE (parameters.size(), 11);
    EXPECT_EQ (processor.findParameter ("SENS"), parameters[0]);
    EXPECT_EQ (processor.findParameter ("POWER"), parameters[10]);
    EXPECT_EQ (processor.findParameter ("ATT_CHORUS_ACTIVE"), parameters[11]);
    EXPECT_EQ (processor.getInternalParameters().size(), 32);

    // With the second argument true the lookup leaves out the internal parameters, so the row
    // index is found only by the plain call below.
    EXPECT_EQ (processor.findParameter ("ATT_CHORUS_INDEX", true), nullptr);
    ASSERT_NE (processor.findParameter ("ATT_CHORUS_INDEX"), nullptr);
    EXPECT_EQ (processor.getInternalParameters()[0]->getParameterID(), "ATT_CHORUS_INDEX");
    EXPECT_EQ (processor.getInternalParameters()[31]->getParameterID(), "SUS_VIBRATO_INDEX");

    EXPECT_EQ (processor.findParameter ("SUS_VIBRATO_ACTIVE")->getName (100), "Sustain - Vibrato - Active");
    EXPECT_EQ (processor.findParameter ("ATT_LOFI_ACTIVE")->getName (100), "Attack - LoFi - Active");

    // Current value and default are separate things here: the mix starts at 100 in plain units,
    // while its default, given on the normalised 0 to 1 scale, is 0.5.
    EXPECT_FLOAT_EQ (processor.mix->get(), 100.0f);
    EXPECT_FLOAT_EQ (processor.mix->getDefaultValue(), 0.5f);
    EXPECT_TRUE (processor.output->isExcludedFromPresets());
    EXPECT_TRUE (processor.mix->isExcludedFromPresets());
    EXPECT_TRUE (processor.power->isExcludedFromPresets());
    EXPECT_FALSE (processor.sens->isExcludedFromPresets());

    // These four sustain effects start switched off although their default is on, so resetting one
    // to its default would change its state.
    for (const auto* id : { "SUS_ENHANCER_ACTIVE", "SUS_FLANGER_ACTIVE", "SUS_LIMITER_ACTIVE", "SUS_PITCHSHIFTER_ACTIVE" })
    {
        auto* p = processor.findParameter (id);
        EXPECT_EQ (p->getValue(), 0.0f) << id;
        EXPECT_EQ (p->getDefaultValue(), 1.0f) << id;
    }

    // Normalised 0 is the bottom of the volume range and reads as a word, not as a decibel figure.
    EXPECT_EQ (processor.findParameter ("ATT_VOL")->getText (0.0f, 0), "OFF");
    EXPECT_NEAR (processor.decay->getRange().convertTo0to1 (100.0f), 0.5f, 1e-5f);
    EXPECT_FALSE (processor.paramsDirty.load());
    EXPECT_FALSE (processor.isStateReady());
    EXPECT_FLOAT_EQ (processor.getWaveformDisplay().getSamplesPerPoint(), 1000.0f);
}

// A single output channel would leave the road passing blocks through untouched
// while the latency it reports says otherwise: only a stereo output is accepted.
TEST (KalvoraAudioProcessor, AcceptsAMonoOrStereoInputAndAStereoOutputOnly)
{
    KalvoraAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    // Input layout, output layout and whether the pair is accepted. A disabled input is refused
    // too, so the processor cannot be run without an input bus.
    const std::tuple<Set, Set, bool> cases[] = {
        { Set::stereo(), Set::stereo(), true }, { Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::mono(), false },    { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::stereo(), false }, { Set::stereo(), Set::quadraphonic(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    for (const auto& [in, out, expected] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), expected) << in.getDescription() << " -> " << out.getDescription();
    }
}

TEST (KalvoraAudioProcessor, MonoInputIsCopiedToBothOutputs)
{
    ProcessorHarness harness (rate, 256);
    // Switches the harness's processor to one input and two outputs. The block still needs two
    // channels, because JUCE uses the same buffer for input and output.
    harness.processor.setPlayConfigDetails (1, 2, rate, 256);

    juce::AudioBuffer<float> block (2, 256);
    // Channel 1 is left silent, so the sine expected there after processing can only have been
    // copied from channel 0.
    block.clear();
    for (int i = 0; i < 256; ++i)
        block.setSample (0, i, 0.25f * std::sin ((float) i * 0.1f));

    const auto input = block;
    juce::MidiBuffer midi;
    harness.processor.processBlock (block, midi);

    for (int i = 0; i < 256; ++i)
    {
        EXPECT_NEAR (block.getSample (0, i), input.getSample (0, i), 1e-6f);
        EXPECT_NEAR (block.getSample (1, i), input.getSample (0, i), 1e-6f);
    }
}

// A mono output is refused (see the layouts above); a host that supplies no
// play head gets its block back untouched.
TEST (KalvoraAudioProcessor, MissingPlayHeadLeavesTheBlockAlone)
{
    ProcessorHarness harness (rate, 256, false);
    // Output gain at the top of its range and noise at a level of 3, above the clamp at 2, would
    // both show up in the exact comparison below if the block were processed at all.
    harness.processor.findParameter ("OUTPUT")->setValue (1.0f);

    auto block = ProcessorHarness::noise (256, 3.0f);
    const auto input = block;
    juce::MidiBuffer midi;
    harness.processor.processBlock (block, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (block.getSample (ch, i), input.getSample (ch, i)); // not even clamped
}

// 6 dB is a factor of 10^(6/20) = 1.99526. At an input level of 0.4 the result stays near 0.8,
// well below the clamp at 2, so only the gain is measured.
TEST (KalvoraAudioProcessor, OutputGainAppliesAfterItsRamp)
{
    ProcessorHarness harness (rate, 480);
    harness.setPlain ("OUTPUT", 6.0f);

    const auto input = ProcessorHarness::noise (rampSamples * 3, 0.4f);
    const auto output = harness.process (input);
    const auto latency = harness.processor.getLatencySamples();
    EXPECT_EQ (latency, 0);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = rampSamples; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), 1.99526f * input.getSample (ch, i - latency), 2e-5f) << i;

    // Inside the ramp the gain rises linearly from 1 towards 2.
    const auto halfway = output.getSample (0, rampSamples / 2) / input.getSample (0, rampSamples / 2);
    // Halfway, at sample 1200, a linear ramp gives (1 + 1.99526) / 2 = 1.4976. The gain moves by
    // about 0.0004 per sample, so the tolerance of 0.002 allows an offset of a few samples but not
    // a differently shaped ramp.
    EXPECT_NEAR (halfway, (1.0f + 1.99526f) * 0.5f, 2e-3f);
}

// The 12 dB of output gain would multiply the signal by about 3.98, so matching the input within
// 1e-6 shows that switching the power off bypasses the gain as well.
TEST (KalvoraAudioProcessor, PowerOffPassesTheInputWithoutLatency)
{
    ProcessorHarness harness (rate, 512);
    harness.setPlain ("OUTPUT", 12.0f);
    harness.setPlain ("POWER", 0.0f);
    harness.settle (rampSamples * 2);

    const auto input = ProcessorHarness::noise (4096, 0.5f);
    const auto output = harness.process (input);

    EXPECT_EQ (harness.processor.getLatencySamples(), 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i), 1e-6f);
}

// Both clamp limits are tried, one on each channel: 3 becomes 2 and -5 becomes -2, exactly. For
// the NaN the loop asks only that the output is finite, not for a particular value.
TEST (KalvoraAudioProcessor, OutputIsClampedAndNaNSilenced)
{
    ProcessorHarness harness (rate, 64);
    juce::AudioBuffer<float> input (2, 64);
    input.clear();
    input.setSample (0, 10, 3.0f);
    input.setSample (1, 10, -5.0f);
    input.setSample (0, 20, std::numeric_limits<float>::quiet_NaN());

    const auto output = harness.process (input);
    EXPECT_EQ (output.getSample (0, 10), 2.0f);
    EXPECT_EQ (output.getSample (1, 10), -2.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE (std::isfinite (output.getSample (ch, i)));
}

// At 50 % mix the dry and processed signals are added, so a delay between them would split the
// impulse into two smaller peaks. One peak of 0.5 at the reported latency, with nothing after it,
// shows that they line up and add to full level.
TEST (KalvoraAudioProcessor, ImpulseLeavesAsOneSampleAtAnyMix)
{
    for (float mixPercent : { 0.0f, 50.0f, 100.0f })
    {
        ProcessorHarness harness (rate, 256);
        harness.setPlain ("MIX", mixPercent);
        harness.settle (rampSamples * 2);

        const auto output = harness.process (ProcessorHarness::impulse (1024, 0.5f));
        const auto latency = harness.processor.getLatencySamples();

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (findPeak (output, ch), latency) << mixPercent;
            EXPECT_NEAR (output.getSample (ch, latency), 0.5f, 1e-5f) << mixPercent;
            EXPECT_NEAR (output.getMagnitude (ch, latency + 1, 1024 - latency - 1), 0.0f, 1e-6f) << mixPercent;
        }
    }
}

// processBlock is called directly so that all 1000 samples arrive in one call, although the
// processor was prepared for 128. Since 7 x 128 = 896 leaves 104 over, the length is no multiple
// of the prepared size, and a dropped or repeated remainder would break the sample-by-sample
// match.
TEST (KalvoraAudioProcessor, LongHostBlocksAreProcessedInPieces)
{
    ProcessorHarness harness (rate, 128);
    harness.setPlain ("OUTPUT", 6.0f);
    harness.settle (rampSamples * 2);

    auto block = ProcessorHarness::noise (1000, 0.25f); // far more than the announced 128
    const auto input = block;
    juce::MidiBuffer midi;
    harness.processor.processBlock (block, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_NEAR (block.getSample (ch, i), 1.99526f * input.getSample (ch, i), 2e-5f) << i;
}

// Samples per point are the samples in one beat, times the beats shown, divided by the width in
// points. At 120 bpm that is 24000 x 4 / 500 = 192, and at 90 bpm 32000 x 4 / 500 = 256. A block
// is run before each reading so that the new settings reach the display.
TEST (KalvoraAudioProcessor, DisplayScaleFollowsTempoWidthAndBeats)
{
    ProcessorHarness harness (rate, 256);
    auto& display = harness.processor.getWaveformDisplay();

    harness.settle (256);
    EXPECT_FLOAT_EQ (display.getSamplesPerPoint(), 10.0f); // no beats yet: the lower bound

    // Saved before beatsShown is overwritten; the other way round both would hold 4 and the
    // previous count would be lost.
    harness.processor.previousBeatsShown = harness.processor.beatsShown.load();
    harness.processor.beatsShown = 4;
    display.renderWidth = 500;
    harness.settle (256);
    EXPECT_NEAR (display.getSamplesPerPoint(), 60.0 / 120.0 * rate * 4.0 / 500.0, 1e-2);

    harness.bpm = 90.0;
    harness.settle (256);
    EXPECT_NEAR (display.getSamplesPerPoint(), 60.0 / 90.0 * rate * 4.0 / 500.0, 1e-2);
    EXPECT_DOUBLE_EQ (harness.processor.currentBpm.load(), 90.0);
}

namespace
{
    /** A host around a watched processor. */
    struct WatchedHost : juce::AudioPlayHead
    {
        WatchedProcessor processor;

        WatchedHost()
        {
            processor.setPlayHead (this);
            processor.setRateAndBufferSizeDetails (rate, 256);
            processor.prepareToPlay (rate, 256);
        }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            return info;
        }

        // Puts an effect in a row by writing the normalised index: row 0 becomes 1/16 = 0.0625 and
        // row 2 becomes 3/16 = 0.1875, so no row maps to 0. It leaves the effect's active switch
        // as it is.
        void row (ChainHalf half, EffectType type, int r)
        {
            processor.getEffectSlot (half, type).index->setValue ((float) (r + 1) / 16.0f);
        }

        void set (const char* id, float normalised) { processor.findParameter (id)->setValue (normalised); }

        // Processes a copy, so the caller's input survives. The run list is emptied first and
        // therefore describes this block alone.
        juce::AudioBuffer<float> block (const juce::AudioBuffer<float>& input)
        {
            auto copy = input;
            juce::MidiBuffer midi;
            processor.runs.clear();
            processor.processBlock (copy, midi);
            return copy;
        }
    };
} // namespace

// When two active effects share a row only one runs, and the table lists the later one first to
// show that the order of placing them does not decide. Different rows run by row number, as the
// last case shows with Vibrato, LoFi, Chorus. An effect that is switched off is skipped, and
// another in its row can take over.
TEST (KalvoraAudioProcessor, EachRowRunsTheFirstActiveEffectInTestOrder)
{
    using T = EffectType;
    struct Case
    {
        const char* what;
        std::vector<std::pair<T, int>> rows;
        std::vector<T> switchedOff;
        std::vector<T> expected;
    };

    const Case cases[] = {
        { "Chorus before Compressor", { { T::compressor, 0 }, { T::chorus, 0 } }, {}, { T::chorus } },
        { "EQ before Delay", { { T::delay, 0 }, { T::eq, 0 } }, {}, { T::eq } },
        { "LoFi after Tremolo", { { T::lofi, 0 }, { T::tremolo, 0 } }, {}, { T::tremolo } },
        { "switched off gives way", { { T::compressor, 0 }, { T::chorus, 0 } }, { T::chorus }, { T::compressor } },
        { "switched off keeps its row", { { T::reverb, 0 }, { T::delay, 1 } }, { T::reverb }, { T::delay } },
        { "rows against test order", { { T::vibrato, 0 }, { T::lofi, 1 }, { T::chorus, 2 } }, {},
          { T::vibrato, T::lofi, T::chorus } },
    };

    for (const auto& c : cases)
    {
        // A new host for each case keeps rows and switches from leaking into the next one.
        WatchedHost host;
        for (const auto& [type, r] : c.rows)
            host.row (ChainHalf::attack, type, r);
        for (auto type : c.switchedOff)
            host.processor.getEffectSlot (ChainHalf::attack, type).active->setValue (0.0f);

        host.block (ProcessorHarness::noise (256, 0.1f));

        std::vector<T> ran;
        for (const auto& [half, type] : host.processor.runs)
        {
            EXPECT_EQ (half, ChainHalf::attack) << c.what;
            ran.push_back (type);
        }
        // Comparing whole lists checks order and count together, so an effect that ran twice in
        // the block would fail as well.
        EXPECT_EQ (ran, c.expected) << c.what;
    }
}

// Each half holds one effect, so the run list tells whether that half was processed. With both
// solos on, the attack solo wins and the sustain half stands still.
TEST (KalvoraAudioProcessor, SoloingFreezesTheOtherHalf)
{
    struct Case
    {
        float attackSolo, sustainSolo;
        bool attackRuns, sustainRuns;
    };

    for (const auto& c : { Case { 0, 0, true, true }, Case { 1, 0, true, false }, Case { 0, 1, false, true },
                           Case { 1, 1, true, false } })
    {
        WatchedHost host;
        host.row (ChainHalf::attack, EffectType::delay, 0);
        host.row (ChainHalf::sustain, EffectType::reverb, 0);
        host.set ("ATT_SOLO", c.attackSolo);
        host.set ("SUS_SOLO", c.sustainSolo);

        host.block (ProcessorHarness::noise (256, 0.1f));
        const auto& runs = host.processor.runs;
        const auto ran = [&runs] (ChainHalf half)
        {
            return std::any_of (runs.begin(), runs.end(), [half] (const auto& run) { return run.first == half; });
        };

        EXPECT_EQ (ran (ChainHalf::attack), c.attackRuns) << c.attackSolo << c.sustainSolo;
        EXPECT_EQ (ran (ChainHalf::sustain), c.sustainRuns) << c.attackSolo << c.sustainSolo;
    }
}

// Separate instances get the same input, so the sustain solo can be held to bit-identical samples.
// The exact zero for the attack solo needs a gain of true 0: -96 dB taken literally is about
// 0.000016 and would leave a faint signal. The RMS check on the reference rules out a pass in
// which everything is silent.
TEST (KalvoraAudioProcessor, SoloedHalfIsAllThatIsHeard)
{
    // With the attack half at -96 dB (silent once its ramp is over) only the
    // sustain half sounds: the attack solo then silences everything, the sustain
    // solo changes nothing.
    const auto input = ProcessorHarness::noise (rampSamples * 4, 0.3f);

    ProcessorHarness reference (rate, 256);
    reference.setPlain ("ATT_VOL", -96.0f);
    const auto unsoloed = reference.process (input);

    ProcessorHarness attackSolo (rate, 256), sustainSolo (rate, 256);
    for (auto* h : { &attackSolo, &sustainSolo })
        h->setPlain ("ATT_VOL", -96.0f);
    attackSolo.setPlain ("ATT_SOLO", 1.0f);
    sustainSolo.setPlain ("SUS_SOLO", 1.0f);

    const auto attackOnly = attackSolo.process (input);
    const auto sustainOnly = sustainSolo.process (input);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT (unsoloed.getRMSLevel (ch, rampSamples, rampSamples * 3), 0.05f);
        EXPECT_EQ (attackOnly.getMagnitude (ch, rampSamples, rampSamples * 3), 0.0f);
        for (int i = rampSamples; i < input.getNumSamples(); ++i)
            ASSERT_EQ (sustainOnly.getSample (ch, i), unsoloed.getSample (ch, i)) << i;
    }
}

TEST (KalvoraAudioProcessor, MissingOrZeroTempoKeepsTheLastValidOne)
{
    ProcessorHarness harness (rate, 256);
    auto& display = harness.processor.getWaveformDisplay();
    display.renderWidth = 480;
    harness.processor.beatsShown = 4;

    // Tempo given by the host and tempo expected in use. The order matters because one harness
    // serves all rows: 0 keeps the initial 120, 90 is taken over, then -5 and NaN both keep that
    // 90. The scale follows the tempo in use, 200 samples per point at 120 bpm and about 266.7 at
    // 90.
    const std::pair<double, double> tempos[] = { { 0.0, 120.0 }, { 90.0, 90.0 }, { -5.0, 90.0 },
                                                 { std::numeric_limits<double>::quiet_NaN(), 90.0 } };
    for (const auto& [given, used] : tempos)
    {
        harness.bpm = given;
        const auto output = harness.process (ProcessorHarness::noise (256, 0.1f));
        EXPECT_DOUBLE_EQ (harness.processor.getHostBpm(), used) << given;
        EXPECT_NEAR (display.getSamplesPerPoint(), 60.0 / used * rate * 4.0 / 480.0, 1e-2) << given;
        EXPECT_TRUE (std::isfinite (output.getSample (0, 100)));
    }
}

// A NaN or infinity that entered any state carried from block to block would go on spoiling the
// output long after the bad samples had passed. The bad block's own output is not examined here;
// the next four blocks of 256 must come out equal to their input.
TEST (KalvoraAudioProcessor, NonFiniteInputDoesNotPoisonLaterBlocks)
{
    ProcessorHarness harness (rate, 256);
    auto poisoned = ProcessorHarness::noise (256, 0.3f);
    poisoned.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 40, std::numeric_limits<float>::infinity());
    harness.process (poisoned);

    const auto input = ProcessorHarness::noise (1024, 0.3f, 2, 5);
    const auto output = harness.process (input);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i), 1e-6f) << i;
}
