/*
 * Checks the pass that reads the plugin's parameters, converts their units and calls the setters
 * of the effect engines and the classifier. Most tests use a Fixture: it puts the effects into
 * both chains, takes parameter values by id, runs one pass at a given tempo and lets the recording
 * engines show which setters were called, in what order and with which arguments. The synced delay
 * also writes back to a parameter, so its tests watch the dirty flag as well. The last two tests
 * run a prepared processor through a harness, to reach the real classifier and to count
 * allocations.
 */
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/RecordingEngines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Names = std::vector<std::string>;

    /** A processor whose effects are all in both chains, and recording engines. */
    struct Fixture
    {
        KalvoraAudioProcessor processor; // unprepared: chain positions are only collected
        RecordingEngines engines;

        Fixture()
        {
            // Position 0 takes an effect out of the chain, so the numbering starts at 1: the first
            // effect gets 1/16, the second 2/16. Each effect has its own position, the same in
            // both halves.
            for (int i = 0; i < numEffectTypes; ++i)
                for (auto half : { ChainHalf::attack, ChainHalf::sustain })
                    set (processor.getEffectSlot (half, static_cast<EffectType> (i)).index, (float) (i + 1) / 16.0f);
        }

        static void set (juce::AudioProcessorParameter* parameter, float normalised) { parameter->setValue (normalised); }

        // Takes a value in the parameter's own unit and normalises it with the conversion of its
        // concrete type. A parameter of none of these types is treated as a switch that is on
        // above 0.5. An unknown id fails the test and leaves this helper, but the calling test
        // goes on.
        void setPlain (const juce::String& id, double plain)
        {
            auto* p = processor.findParameter (id);
            ASSERT_NE (p, nullptr) << id;

            if (auto* f = dynamic_cast<juce::velk::CustomAudioParameterFloat*> (p))
                f->setValue (f->getRange().convertTo0to1 ((float) plain));
            else if (auto* i = dynamic_cast<juce::velk::CustomAudioParameterInt*> (p))
                i->setValue (i->convertTo0to1 ((int) plain));
            else if (auto* c = dynamic_cast<juce::velk::CustomAudioParameterChoice*> (p))
                c->setValue (c->convertTo0to1 ((int) plain));
            else if (auto* d = dynamic_cast<juce::velk::CustomAudioParameterDoubleLog*> (p))
                d->setValue ((float) d->convertTo0to1 (plain));
            else
                p->setValue (plain > 0.5 ? 1.0f : 0.0f);
        }

        void update (double bpm = 120.0) { processor.updateEffects (engines, bpm); }
    };
} // namespace

TEST (UpdatePass, DecibelsBecomeGainsWithAFloor)
{
    using ParameterConversion::decibelsToGain;
    // At or below the floor, -100 dB unless given, the gain is exactly 0. Above it the gain is
    // 10^(dB / 20), so -99 dB is still 1.122e-5.
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-150.0f), 0.0f);
    EXPECT_NEAR (decibelsToGain (-99.0f), 1.1220185e-5f, 1e-10f);
    EXPECT_FLOAT_EQ (decibelsToGain (0.0f), 1.0f);
    EXPECT_NEAR (decibelsToGain (6.0f), 1.9952623f, 1e-6f);
    EXPECT_EQ (decibelsToGain (-96.0f, -96.0f), 0.0f);
    EXPECT_GT (decibelsToGain (-95.9f, -96.0f), 0.0f);
    EXPECT_FLOAT_EQ (ParameterConversion::millisecondsToSeconds (250.0f), 0.25f);
}

TEST (UpdatePass, EachEffectWritesItsSettersInOrder)
{
    Fixture f;
    f.update();

    // The whole list of names is compared, so an extra, missing or reordered call fails. Both
    // halves must match the same list. A setter added to the pass needs its entry here at the
    // right place.
    const std::pair<RecordingEngines::Pair*, Names> expected[] = {
        { &f.engines.pitchShifter, { "setSemitones", "setCents", "setMix", "setOutputGain" } },
        { &f.engines.lofi, { "setBits", "setRate", "setMix", "setOutputGain" } },
        { &f.engines.stereoTools,
          { "setPan", "setMidGain", "setSideGain", "setInvertLeft", "setInvertRight", "setOutputGain" } },
        { &f.engines.tremolo,
          { "setDepth", "setSpeed", "setPhase", "setWaveform", "setX10", "setMix", "setOutputGain" } },
        { &f.engines.vibrato,
          { "setDepth", "setSpeed", "setPhase", "setWaveform", "setX10", "setMix", "setOutputGain" } },
        { &f.engines.delay,
          { "setTimes", "setPingPong", "setMix", "setOutputGain", "setFeedback", "setLinked", "setLowCut",
            "setHighCut" } },
        { &f.engines.flanger,
          { "setDepth", "setSpeed", "setPhase", "setWaveform", "setFeedback", "setMix", "setOutputGain" } },
        { &f.engines.phaser,
          { "setSpeed", "setFeedback", "setPhase", "setNotches", "setWaveform", "setMix", "setOutputGain" } },
        { &f.engines.enhancer,
          { "setDrive", "setLowGain", "setLowFrequency", "setHighGain", "setHighFrequency", "setDeEmphasis",
            "setMix", "setOutputGain" } },
        { &f.engines.convolution, { "setPreDelay", "setHighCut", "setLowCut", "setMix", "setOutputGain" } },
        { &f.engines.compressor,
          { "setThreshold", "setRatio", "setAttack", "setRelease", "setMix", "setMakeup", "setAutoMakeup",
            "setDetectorMode", "setFullAutoMakeup", "setLookahead" } },
        { &f.engines.saturation,
          { "setDrive", "setHighCut", "setCharacter", "setDynamic", "setCurve", "setMix", "setOutputGain" } },
        { &f.engines.reverb,
          { "setPreDelay", "setDecayTime", "setDamping", "setWidth", "setLateLevel", "setEarlyLevel", "setClarity",
            "setMix", "setOutputGain", "setLowCut", "setModulation" } },
        { &f.engines.limiter, { "setInputGain", "setCeiling", "setLookahead", "setOutputGain" } },
        { &f.engines.chorus,
          { "setDepth", "setSpeed", "setStereo", "setWaveform", "setMix", "setOutputGain" } },
    };

    for (const auto& [pair, names] : expected)
        for (auto& engine : *pair)
            EXPECT_EQ (engine.names(), names);

    // The EQ writes one setter for all five bands before it moves to the next setter, so the list
    // is built by loops: 5 x 5 band calls plus mix and output gain make 27.
    Names eq;
    for (const auto* setter : { "setBandOn", "setBandQ", "setBandGain", "setBandFrequency", "setBandType" })
        for (int band = 0; band < 5; ++band)
            eq.push_back (setter);
    eq.push_back ("setMix");
    eq.push_back ("setOutputGain");
    EXPECT_EQ (f.engines.eq[0].names(), eq);
    EXPECT_EQ (f.engines.eq[1].names(), eq);
}

TEST (UpdatePass, ConvertsEachValueForItsEngine)
{
    // One row sets some parameters, runs one pass and names the single setter call to look at.
    // Parameters that are not listed keep their defaults.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, double>> settings; // plain values
        // A pointer to member, because the table is built before the fixture whose engines it will
        // be applied to.
        RecordingEngines::Pair RecordingEngines::*engine;
        // 0 is the attack chain and 1 the sustain chain; it must agree with the ATT_ or SUS_
        // prefix in the settings.
        int half;
        const char* setter;
        // For the setBand setters the first entry is the band, so { 3.0, 3.98 } means band 3 with
        // that gain.
        std::vector<double> arguments;
        double bpm = 120.0;
    };

    using E = RecordingEngines;
    // Some rows need arithmetic. Delay: a quarter note at 120 BPM is 60000 / 120 = 500 ms, a
    // dotted eighth at 100 BPM is 300 x 1.5 = 450 ms, and a whole note at 60 BPM would be 4000 ms
    // and stops at 1199. Phaser feedback is capped, not scaled: 50 % stays 0.5 while 100 % becomes
    // 0.95. Pan lowers just the far side, so -50 gives 1 and 0.5. EQ types are remapped: choice 0
    // becomes mode 3 and choice 3 becomes mode 0.
    const Case cases[] = {
        { "defaults", {}, &E::chorus, 0, "setDepth", { 100.0 } },
        { "chorus depth in samples", { { "ATT_CHORUS_DEPTH", 25.0 } }, &E::chorus, 0, "setDepth", { 25.0 } },
        { "output dB as gain", { { "SUS_CHORUS_OUTPUT", -6.0 } }, &E::chorus, 1, "setOutputGain", { 0.5011872 } },
        { "attack ms as s", { { "ATT_COMPRESSOR_ATTACK", 5.0 } }, &E::compressor, 0, "setAttack", { 0.005 } },
        { "release ms as s", { { "SUS_COMPRESSOR_RELEASE", 250.0 } }, &E::compressor, 1, "setRelease", { 0.25 } },
        { "ratio as it is", { { "ATT_COMPRESSOR_RATIO", 25.0 } }, &E::compressor, 0, "setRatio", { 25.0 } },
        { "compressor runs RMS", {}, &E::compressor, 0, "setDetectorMode", { 1.0 } },
        { "phaser feedback 100 % as 0.95", { { "ATT_PHASER_FEEDBACK", 100.0 } }, &E::phaser, 0, "setFeedback", { 0.95 } },
        { "phaser feedback 50 %", { { "ATT_PHASER_FEEDBACK", 50.0 } }, &E::phaser, 0, "setFeedback", { 0.5 } },
        { "phaser stereo as degrees", { { "SUS_PHASER_STEREO", 100.0 } }, &E::phaser, 1, "setPhase", { 180.0 } },
        { "delay 1/4 at 120 BPM", { { "ATT_DELAY_TIMESYNCL", 9 }, { "ATT_DELAY_TIMESYNCR", 6 } }, &E::delay, 0,
          "setTimes", { 500.0, 250.0 } },
        { "delay 1/1 at 60 BPM clamps", { { "ATT_DELAY_TIMESYNCL", 15 }, { "ATT_DELAY_TIMESYNCR", 15 } }, &E::delay, 0,
          "setTimes", { 1199.0, 1199.0 }, 60.0 },
        { "delay 1/32 at 300 BPM clamps", { { "ATT_DELAY_TIMESYNCL", 0 }, { "ATT_DELAY_TIMESYNCR", 0 } }, &E::delay,
          0, "setTimes", { 25.0, 25.0 }, 300.0 },
        { "delay 1/8 D default at 100 BPM", {}, &E::delay, 1, "setTimes", { 450.0, 450.0 }, 100.0 },
        { "delay free times", { { "SUS_DELAY_SYNCED", 0 }, { "SUS_DELAY_TIMEFREEL", 300.0 },
                                { "SUS_DELAY_TIMEFREER", 700.0 } }, &E::delay, 1, "setTimes", { 300.0, 700.0 } },
        { "delay low cut in Hz", { { "ATT_DELAY_LC", 100.0 } }, &E::delay, 0, "setLowCut", { 100.0 } },
        { "EQ High Cut is low-pass", { { "ATT_EQ_TYPE_2", 3 } }, &E::eq, 0, "setBandType", { 2.0, 0.0 } },
        { "EQ Bell is mode 3", { { "SUS_EQ_TYPE_1", 0 } }, &E::eq, 1, "setBandType", { 1.0, 3.0 } },
        { "EQ Notch is mode 6", { { "SUS_EQ_TYPE_4", 6 } }, &E::eq, 1, "setBandType", { 4.0, 6.0 } },
        { "EQ band gain", { { "ATT_EQ_G_3", 12.0 } }, &E::eq, 0, "setBandGain", { 3.0, 3.9810717 } },
        { "pan fully left", { { "ATT_STEREOTOOLS_PAN", -100.0 } }, &E::stereoTools, 0, "setPan", { 1.0, 0.0 } },
        { "pan fully right", { { "ATT_STEREOTOOLS_PAN", 100.0 } }, &E::stereoTools, 0, "setPan", { 0.0, 1.0 } },
        { "pan centre", {}, &E::stereoTools, 1, "setPan", { 1.0, 1.0 } },
        { "pan half left", { { "SUS_STEREOTOOLS_PAN", -50.0 } }, &E::stereoTools, 1, "setPan", { 1.0, 0.5 } },
        { "side at -96 dB is not silence", { { "ATT_STEREOTOOLS_SIDE", -96.0 } }, &E::stereoTools, 0,
          "setSideGain", { 1.5848932e-5 } },
        { "enhancer mix doubles", { { "ATT_ENHANCER_MIX", 50.0 } }, &E::enhancer, 0, "setMix", { 1.0 } },
        { "convolution mix doubles", { { "SUS_CONVOLUTION_MIX", 100.0 } }, &E::convolution, 1, "setMix", { 2.0 } },
        { "reverb near", { { "ATT_REVERB_DISTANCE", 0.0 } }, &E::reverb, 0, "setLateLevel", { 0.0 } },
        { "reverb near, early", { { "ATT_REVERB_DISTANCE", 0.0 } }, &E::reverb, 0, "setEarlyLevel", { 1.0 } },
        { "reverb far, early", { { "ATT_REVERB_DISTANCE", 100.0 } }, &E::reverb, 0, "setEarlyLevel", { 0.0 } },
        { "reverb damping fixed", {}, &E::reverb, 1, "setDamping", { 0.0 } },
        { "reverb modulation fixed", {}, &E::reverb, 1, "setModulation", { 0.2 } },
        { "tremolo x10", { { "ATT_TREMOLO_X10", 1 } }, &E::tremolo, 0, "setX10", { 1.0 } },
        { "vibrato phase in degrees", { { "SUS_VIBRATO_PHASE", 90.0 } }, &E::vibrato, 1, "setPhase", { 90.0 } },
        { "limiter gain", { { "ATT_LIMITER_GAIN", 12.0 } }, &E::limiter, 0, "setInputGain", { 3.9810717 } },
        { "limiter ceiling in dB", { { "ATT_LIMITER_CEILING", -3.0 } }, &E::limiter, 0, "setCeiling", { -3.0 } },
        { "pitch semitones", { { "SUS_PITCHSHIFTER_SEMITONES", -7 } }, &E::pitchShifter, 1, "setSemitones", { -7.0 } },
        { "lo-fi bits", { { "ATT_LOFI_BITS", 8 } }, &E::lofi, 0, "setBits", { 8.0 } },
        { "saturation curve", { { "ATT_SATURATION_TYPE", 3 } }, &E::saturation, 0, "setCurve", { 3.0 } },
        { "saturation character", { { "ATT_SATURATION_CHARACTER", 40.0 } }, &E::saturation, 0, "setCharacter",
          { 0.4 } },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each row keeps settings and recorded calls of earlier rows out of this
        // one.
        Fixture f;
        for (const auto& [id, value] : c.settings)
            f.setPlain (id, value);

        f.update (c.bpm);
        const auto& engine = (f.engines.*c.engine)[(size_t) c.half];
        // A band setter is recorded once per band, so its last call would be that of the last
        // band. The band number picks the right one.
        const auto perBand = juce::String (c.setter).startsWith ("setBand");
        const auto got = perBand ? engine.last (c.setter, c.arguments.front()) : engine.last (c.setter);
        ASSERT_EQ (got.size(), c.arguments.size()) << c.what;

        // The tolerance is 1e-5 up to a magnitude of 1 and grows with the value above it, about
        // 0.012 for 1199. It is still tight enough for the side gain at -96 dB: a result of 0
        // would be off by 1.58e-5 and fail.
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR (got[k], c.arguments[k], 1e-5 * juce::jmax (1.0, std::abs (c.arguments[k]))) << c.what;
    }
}

TEST (UpdatePass, SyncedDelayShowsItsLeftTimeAndAsksForOneMorePass)
{
    Fixture f;
    auto& chain = f.processor.getChainParameters (ChainHalf::attack);
    f.setPlain ("ATT_DELAY_TIMESYNCL", 9); // "1/4"
    // Both flags are cleared after the parameter is set, so what they show later comes from the
    // pass alone.
    f.processor.paramsDirty = false;
    f.processor.setPresetModified (false);

    f.update (120.0);
    EXPECT_FLOAT_EQ (chain.delay.timeFreeLeft->get(), 500.0f);
    EXPECT_TRUE (f.processor.paramsDirty.load());
    EXPECT_TRUE (f.processor.isPresetModified());

    // The same tempo again changes nothing, so no further pass is asked for.
    f.processor.paramsDirty = false;
    // Without this rest state each pass would ask for another one, for as long as the delay is
    // synced.
    f.update (120.0);
    EXPECT_FALSE (f.processor.paramsDirty.load());

    // A tempo change moves the time.
    f.update (150.0);
    EXPECT_FLOAT_EQ (chain.delay.timeFreeLeft->get(), 400.0f);
    EXPECT_TRUE (f.processor.paramsDirty.load());
}

TEST (UpdatePass, SyncedTimesMatchTheChoiceTexts)
{
    // Looking the note length up by index gives what its text says.
    const auto& choices = DelayParameters::getSyncChoices();
    ASSERT_EQ (choices.size(), 16);

    for (int i = 0; i < choices.size(); ++i)
    {
        const auto text = choices[i];
        // A plain "1/4" has no space and is kept whole, while "1/8 D" becomes "1/8". The part
        // after the slash gives the length, so "1/8 D" is 0.125 x 1.5 = 0.1875 of a whole note.
        const auto fraction = text.upToFirstOccurrenceOf (" ", false, false);
        auto length = 1.0 / fraction.fromFirstOccurrenceOf ("/", false, false).getDoubleValue();
        if (text.endsWith (" T"))
            length *= 2.0 / 3.0;
        if (text.endsWith (" D"))
            length *= 1.5;

        EXPECT_NEAR (DelayParameters::syncFactors[(size_t) i], length, 2e-5) << text;
        // A whole note at 60 BPM lasts 4000 ms. Factors above about 0.3 therefore meet the upper
        // limit of 1199 ms, so for the long notes this checks the clamp.
        EXPECT_FLOAT_EQ (DelayParameters::getSyncedTime (i, 60.0),
                         juce::jlimit (25.0f, 1199.0f, 4000.0f * DelayParameters::syncFactors[(size_t) i]));
    }

    // A tempo that is not a positive number is taken as 120 BPM.
    for (double bpm : { 0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_FLOAT_EQ (DelayParameters::getSyncedTime (9, bpm), 500.0f) << bpm;
}

TEST (UpdatePass, WritesOnlyEffectsThatAreInAChain)
{
    Fixture f;
    // Everything out but the sustain Flanger (switched off, still in the chain).
    for (int i = 0; i < numEffectTypes; ++i)
        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
            Fixture::set (f.processor.getEffectSlot (half, static_cast<EffectType> (i)).index, 0.0f);

    // The chain position alone decides whether an effect is written. Its on switch stays off here,
    // and the engine must still receive its values.
    Fixture::set (f.processor.getEffectSlot (ChainHalf::sustain, EffectType::flanger).index, 1.0f / 16.0f);
    ASSERT_FALSE (f.processor.getEffectSlot (ChainHalf::sustain, EffectType::flanger).active->get());

    f.update();

    for (auto* pair : f.engines.all())
        for (size_t h = 0; h < 2; ++h)
        {
            if (pair != &f.engines.flanger || h == 0)
            {
                EXPECT_TRUE ((*pair)[h].calls.empty());
            }
        }

    EXPECT_EQ (f.engines.flanger[1].calls.size(), 7u);
}

TEST (UpdatePass, FeedsTheClassifier)
{
    ProcessorHarness harness (48000.0, 256);
    auto& classifier = harness.processor.getClassifier();

    const std::tuple<int, float, float> modes[] = { { 0, 0.0f, 20000.0f }, { 1, 0.002f, 757.57574f },
                                                    { 2, 0.001f, 1515.1515f } };
    for (const auto& [index, time, cutoff] : modes)
    {
        harness.setPlain ("MODE", (float) index);
        // The classifier sees a new parameter value once an update pass has run, so settling has
        // to come between the change and the checks.
        harness.settle (256);
        EXPECT_FLOAT_EQ (classifier.getSmoothingTime(), time);
        EXPECT_FLOAT_EQ (classifier.getSmoothingCutoff(), cutoff);
    }

    const std::pair<float, float> sensitivities[] = { { 100.0f, 0.001f }, { -100.0f, 1.0f }, { 0.0f, 0.125f } };
    for (const auto& [sens, threshold] : sensitivities)
    {
        harness.setPlain ("SENS", sens);
        harness.settle (256);
        EXPECT_FLOAT_EQ (classifier.getThresholdTarget(), threshold) << sens;
        EXPECT_FLOAT_EQ (classifier.getSensitivityParameter().get(), sens);
    }

    harness.setPlain ("DECAY", 0.0f);
    harness.setPlain ("HOLD", 25.0f);
    harness.setPlain ("ATT_VOL", -96.0f);
    harness.setPlain ("SUS_VOL", -6.0f);
    harness.settle (256);
    // A decay of 0 gives a gate step of 1, which closes the gate in one sample. The hold of 25 ms
    // is 0.025 x 48000 = 1200 samples.
    EXPECT_FLOAT_EQ (classifier.getDecayTime(), 0.0f);
    EXPECT_FLOAT_EQ (classifier.getGateStep(), 1.0f);
    EXPECT_FLOAT_EQ (classifier.getHoldTime(), 0.025f);
    EXPECT_EQ (classifier.getHoldSamples(), 1200);
    // For the two volumes -96 dB is the floor and means silence, so the gain is exactly 0. The
    // side gain of the stereo tools at the same -96 dB stays above 0.
    EXPECT_EQ (classifier.getAttackGainTarget(), 0.0f);
    EXPECT_NEAR (classifier.getSustainGainTarget(), 0.5011872f, 1e-6f);
    EXPECT_FLOAT_EQ (classifier.getShapeExponent(), 1.0f);
}

TEST (UpdatePass, NeitherThePassNorABlockAllocates)
{
    ProcessorHarness harness (48000.0, 512);
    int row = 0;
    for (int i = 0; i < numEffectTypes; ++i)
    {
        // The row is raised in the second call, so an effect has the same row in both chains.
        harness.setChainRow (ChainHalf::attack, static_cast<EffectType> (i), row);
        harness.setChainRow (ChainHalf::sustain, static_cast<EffectType> (i), row++);
    }
    harness.setPlain ("ATT_DELAY_TIMESYNCL", 3.0f); // synced by default: TIMEFREEL is written from the pass
    // Lets the new chains and values take effect before counting starts, so work done once for
    // them is not counted.
    harness.settle (1024);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    block.clear();

    {
        // Proves that the counter works; otherwise a count of 0 below would mean nothing. Its own
        // scope ends it before the real counter starts.
        AllocationCounter control; // the counter does see allocations
        auto text = std::make_unique<juce::String> ("a text long enough to need memory of its own");
        EXPECT_GE (control.count(), 1);
    }

    // Created after the audio and MIDI buffers, so their memory is not part of the count.
    AllocationCounter counter;
    harness.processor.updateParameters();
    harness.bpm = 97.0; // a tempo change moves the synced delay's free time in the next pass
    // The new tempo moves the synced time, which raises the dirty flag for one more pass. A second
    // block is therefore counted as well.
    harness.processor.processBlock (block, midi);
    harness.processor.processBlock (block, midi);
    EXPECT_EQ (counter.count(), 0);
}
