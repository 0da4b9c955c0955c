#include "engine/EffectEngines.h"
#include "engine/effects/EffectTestHelpers.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// snapToTargets of every engine: given new settings, an engine that snaps plays
// its first block as one that has glided there over silence; one that already
// rests is left exactly as it was, its delay lines, filter states and LFO
// phases included.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    /** Long enough for every glide (the delay times' 10 Hz low-pass is the slowest)
        and a whole number of periods of the 1 Hz LFOs. */
    constexpr int settleSamples = 48000;
    constexpr int measuredSamples = 9600; // the first 0.2 s
    constexpr auto half = ChainHalf::attack;

    /** Sets non-default values on one engine of the set, each of which glides. */
    using Settings = std::function<void (EffectEngines&)>;

    struct SnapCase
    {
        EffectType type;
        const char* name;
        Settings settings;
        /** False where a glide of these settings cannot be heard on noise. */
        bool glideHeard = true;
    };

    void PrintTo (const SnapCase& c, std::ostream* stream) { *stream << c.name; }

    const SnapCase snapCases[] = {
        { EffectType::chorus, "Chorus", [] (EffectEngines& e) {
              auto& x = engineOf (e.chorus, half);
              x.setDepth (40.0f);
              x.setSpeed (1.0f);
              x.setWaveform (true);
              x.setStereo (0.3f);
              x.setMix (0.7f);
              x.setOutputGain (0.5f);
          } },
        { EffectType::compressor, "Compressor", [] (EffectEngines& e) {
              auto& x = engineOf (e.compressor, half);
              x.setThreshold (-30.0f);
              x.setRatio (4.0f);
              x.setAttack (0.005f);
              x.setRelease (0.1f);
              x.setMix (0.6f);
              x.setMakeup (6.0f);
              x.setAutoMakeup (false);
              x.setDetectorMode (1);
          } },
        { EffectType::convolution, "Convolution", [] (EffectEngines& e) {
              auto& x = engineOf (e.convolution, half);
              x.setPreDelay (20.0f);
              x.setHighCut (5000.0f);
              x.setLowCut (200.0f);
              x.setMix (1.5f);
              x.setOutputGain (0.5f);
          } },
        { EffectType::delay, "Delay", [] (EffectEngines& e) {
              auto& x = engineOf (e.delay, half);
              x.setTimes (250.0f, 375.0f);
              x.setPingPong (0.3f);
              x.setMix (0.5f);
              x.setOutputGain (0.7f);
              x.setFeedback (0.4f);
              x.setLinked (false);
              x.setLowCut (200.0);
              x.setHighCut (6000.0);
          } },
        { EffectType::enhancer, "Enhancer", [] (EffectEngines& e) {
              auto& x = engineOf (e.enhancer, half);
              x.setDrive (12.0f);
              x.setLowGain (2.0f);
              x.setLowFrequency (300.0f);
              x.setHighGain (3.0f);
              x.setHighFrequency (3000.0f);
              x.setMix (1.2f);
              x.setOutputGain (0.6f);
          } },
        { EffectType::eq, "EQ", [] (EffectEngines& e) {
              auto& x = engineOf (e.eq, half);
              x.setBandType (0, 3);
              x.setBandFrequency (0, 500.0f);
              x.setBandQ (0, 2.0f);
              x.setBandGain (0, 4.0f);
              x.setBandType (1, 5);
              x.setBandFrequency (1, 4000.0f);
              x.setBandGain (1, 0.3f);
              x.setMix (0.8f);
              x.setOutputGain (0.7f);
          } },
        { EffectType::flanger, "Flanger", [] (EffectEngines& e) {
              auto& x = engineOf (e.flanger, half);
              x.setDepth (0.6f);
              x.setSpeed (1.0f);
              x.setPhase (90.0f);
              x.setWaveform (true);
              x.setFeedback (0.5f);
              x.setMix (0.6f);
              x.setOutputGain (0.8f);
          } },
        { EffectType::limiter, "Limiter", [] (EffectEngines& e) {
              auto& x = engineOf (e.limiter, half);
              x.setInputGain (4.0f);
              x.setCeiling (-3.0f);
              x.setLookahead (false);
              x.setOutputGain (0.7f);
          } },
        // The hold length stays 1: while it glides the hold count drifts, so a
        // glided run would hold other samples than a snapped one.
        { EffectType::lofi, "LoFi", [] (EffectEngines& e) {
              auto& x = engineOf (e.lofi, half);
              x.setBits (6);
              x.setMix (0.8f);
              x.setOutputGain (0.6f);
          } },
        { EffectType::phaser, "Phaser", [] (EffectEngines& e) {
              auto& x = engineOf (e.phaser, half);
              x.setSpeed (1.0f);
              x.setFeedback (0.5f);
              x.setPhase (90.0f);
              x.setNotches (4);
              x.setWaveform (true);
              x.setMix (0.7f);
              x.setOutputGain (0.8f);
          } },
        // Unshifted: the stretcher's own start at a new pitch is no glide of a
        // setting, and it depends on where its hops fall, which silence moves.
        // Its dry and wet paths then carry the same signal, so its mix glide is
        // not heard; the row shows that a snap leaves it as a glided one.
        { EffectType::pitchShifter, "PitchShifter", [] (EffectEngines& e) {
              auto& x = engineOf (e.pitchShifter, half);
              x.setMix (0.5f);
              x.setOutputGain (0.7f);
          }, false },
        { EffectType::reverb, "Reverb", [] (EffectEngines& e) {
              auto& x = engineOf (e.reverb, half);
              x.setPreDelay (10.0f);
              x.setDecayTime (1500.0f);
              x.setDamping (0.0f);
              x.setWidth (0.8f);
              x.setLateLevel (0.5f);
              x.setEarlyLevel (0.7f);
              x.setClarity (2.0f);
              x.setMix (0.4f);
              x.setOutputGain (0.8f);
              x.setLowCut (100.0f);
              x.setModulation (0.0f);
          } },
        { EffectType::saturation, "Saturation", [] (EffectEngines& e) {
              auto& x = engineOf (e.saturation, half);
              x.setDrive (18.0f);
              x.setHighCut (8000.0f);
              x.setCharacter (0.7f);
              x.setDynamic (0.4f);
              x.setCurve (1);
              x.setMix (0.8f);
              x.setOutputGain (0.5f);
          } },
        { EffectType::stereoTools, "StereoTools", [] (EffectEngines& e) {
              auto& x = engineOf (e.stereoTools, half);
              x.setPan (0.5f, 1.0f);
              x.setMidGain (1.5f);
              x.setSideGain (0.5f);
              x.setOutputGain (0.7f);
          } },
        { EffectType::tremolo, "Tremolo", [] (EffectEngines& e) {
              auto& x = engineOf (e.tremolo, half);
              x.setDepth (0.7f);
              x.setSpeed (1.0f);
              x.setPhase (90.0f);
              x.setWaveform (true);
              x.setMix (0.8f);
              x.setOutputGain (0.6f);
          } },
        { EffectType::vibrato, "Vibrato", [] (EffectEngines& e) {
              auto& x = engineOf (e.vibrato, half);
              x.setDepth (0.5f);
              x.setSpeed (1.0f);
              x.setPhase (90.0f);
              x.setMix (0.7f);
              x.setOutputGain (0.8f);
          } },
    };

    /** A prepared set of engines with the case's settings given (not yet glided). */
    std::unique_ptr<EffectEngines> preparedWith (const SnapCase& c)
    {
        auto engines = std::make_unique<EffectEngines>();
        engines->prepare (rate, blockSize);
        c.settings (*engines);
        return engines;
    }

    void run (EffectEngines& engines, EffectType type, juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
            engines.process (half, type, block, n);
        }
    }

    juce::AudioBuffer<float> runOn (EffectEngines& engines, EffectType type, const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> output (input);
        run (engines, type, output);
        return output;
    }

    void runSilence (EffectEngines& engines, EffectType type, int numSamples)
    {
        juce::AudioBuffer<float> silence (2, numSamples);
        silence.clear();
        run (engines, type, silence);
    }

    class EffectEnginesSnap : public ::testing::TestWithParam<SnapCase>
    {
    };
} // namespace

TEST_P (EffectEnginesSnap, FirstBlockAfterSnapEqualsAGlidedRun)
{
    const auto& c = GetParam();
    const auto input = EffectTestHelpers::noise (measuredSamples, 0.3f, 5);

    auto glided = preparedWith (c);
    runSilence (*glided, c.type, settleSamples);
    const auto expected = runOn (*glided, c.type, input);

    auto snapped = preparedWith (c);
    snapped->snapToTargets();
    const auto rendered = runOn (*snapped, c.type, input);

    // Without the snap the same engine glides: the settings of the row matter.
    auto gliding = preparedWith (c);
    const auto unsnapped = runOn (*gliding, c.type, input);

    const auto snappedDb = SignalMeasure::differenceDb (rendered, expected);
    const auto glidingDb = SignalMeasure::differenceDb (unsnapped, expected);
    std::cout << "[ figures  ] " << c.name << ": first 0.2 s against a glided run, snapped " << snappedDb
              << " dB, gliding " << glidingDb << " dB\n";

    EXPECT_LT (snappedDb, -80.0);

    if (c.glideHeard)
    {
        EXPECT_GT (glidingDb, -40.0);
    }
}

TEST_P (EffectEnginesSnap, AtRestLeavesTheAudioStateAlone)
{
    const auto& c = GetParam();

    // Both engines have glided and hold the ringing of a burst of noise.
    std::array<std::unique_ptr<EffectEngines>, 2> engines { preparedWith (c), preparedWith (c) };
    const auto burst = EffectTestHelpers::noise (4800, 0.3f, 9);
    const auto later = EffectTestHelpers::noise (measuredSamples, 0.3f, 11);

    for (auto& e : engines)
    {
        runSilence (*e, c.type, settleSamples);
        runOn (*e, c.type, burst);
    }

    engines[0]->snapToTargets();

    const auto rendered = runOn (*engines[0], c.type, later);
    const auto expected = runOn (*engines[1], c.type, later);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < measuredSamples; ++i)
            ASSERT_EQ (rendered.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (AllEffects, EffectEnginesSnap, ::testing::ValuesIn (snapCases),
                          [] (const auto& info) { return std::string (info.param.name); });
