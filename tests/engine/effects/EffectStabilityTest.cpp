// Every modulation and time engine at its minimum, maximum and seeded random
// settings, at three sample rates and several block sizes: the output must stay
// finite and bounded, and the tail after the input stops must not grow. Once
// prepared, no engine allocates in its setters or its process().

#include "engine/effects/DSP_Chorus.h"
#include "engine/effects/DSP_Delay.h"
#include "engine/effects/DSP_Flanger.h"
#include "engine/effects/DSP_LoFi.h"
#include "engine/effects/DSP_Phaser.h"
#include "engine/effects/DSP_Reverb.h"
#include "engine/effects/DSP_StereoTools.h"
#include "engine/effects/DSP_Tremolo.h"
#include "engine/effects/DSP_Vibrato.h"
#include "EffectTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace EffectTestHelpers;

namespace
{
    /** A draw of one setting in 0 .. 1; the engines' ranges are mapped from it. */
    using Draw = std::function<float()>;

    // At -100 dB and below the gain is exactly 0. For example, 24 dB gives about 15.8 and -24 dB
    // about 0.063.
    float decibelsToGain (float db) { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }
    // Takes one draw per call: 0 gives low and 1 gives high.
    float between (const Draw& u, float low, float high) { return low + (high - low) * u(); }
    // Spreads draws evenly over ratios instead of differences, so 0.5 gives the geometric mean:
    // about 447 for 10 to 20000. Low must be above 0.
    float logBetween (const Draw& u, float low, float high) { return low * std::pow (high / low, u()); }

    // Common interface that lets one loop drive engines of unrelated types. The virtual destructor
    // is needed because they are deleted through a pointer to this base.
    struct AnyEngine
    {
        virtual ~AnyEngine() = default;
        virtual void prepare (double fs, int blockSize) = 0;
        virtual void configure (const Draw& u) = 0;
        virtual void process (juce::AudioBuffer<float>& buffer, int n) = 0;
    };

    // Owns an engine and bridges what differs between types: the prepare signature and the setters
    // come in as functions, while process is called directly and so must have the same form in the
    // engines used here.
    template <typename Engine>
    struct Adapter : AnyEngine
    {
        using Prepare = std::function<void (Engine&, double, int)>;
        using Configure = std::function<void (Engine&, const Draw&)>;

        Adapter (Prepare p, Configure c) : prepareEngine (std::move (p)), configureEngine (std::move (c)) {}

        void prepare (double fs, int blockSize) override { prepareEngine (engine, fs, blockSize); }
        void configure (const Draw& u) override { configureEngine (engine, u); }
        void process (juce::AudioBuffer<float>& buffer, int n) override { engine.process (buffer, n); }

        Engine engine;
        Prepare prepareEngine;
        Configure configureEngine;
    };

    // For engines whose prepare takes only the sample rate; the block size is dropped.
    template <typename Engine>
    std::unique_ptr<AnyEngine> withRate (typename Adapter<Engine>::Configure configure)
    {
        return std::make_unique<Adapter<Engine>> ([] (Engine& e, double fs, int) { e.prepare (fs); }, std::move (configure));
    }

    // For engines that also need the largest block size in prepare.
    template <typename Engine>
    std::unique_ptr<AnyEngine> withRateAndBlock (typename Adapter<Engine>::Configure configure)
    {
        return std::make_unique<Adapter<Engine>> ([] (Engine& e, double fs, int block) { e.prepare (fs, block); },
                                                  std::move (configure));
    }

    // Holds a factory instead of an engine, so each test builds its own instance and no state
    // passes between tests.
    struct NamedEngine
    {
        const char* name;
        std::function<std::unique_ptr<AnyEngine>()> make;
    };

    // Each u() call takes the next value of the sequence, so adding or reordering setters in an
    // entry changes its random settings and, in the first test, the noise drawn afterwards.
    // Switches use u() > 0.5f, which makes them false in the minimum run and true in the maximum
    // run.
    const NamedEngine engines[] = {
        { "Chorus", [] { return withRate<DSP_Chorus> ([] (DSP_Chorus& e, const Draw& u) {
              e.setDepth (u() * 100.0f); e.setSpeed (logBetween (u, 0.01f, 20.0f)); e.setStereo (u());
              e.setWaveform (u() > 0.5f); e.setMix (u()); e.setOutputGain (decibelsToGain (between (u, -24.0f, 24.0f))); }); } },
        { "Flanger", [] { return withRate<DSP_Flanger> ([] (DSP_Flanger& e, const Draw& u) {
              e.setDepth (u()); e.setSpeed (logBetween (u, 0.1f, 20.0f)); e.setPhase (u() * 360.0f); e.setWaveform (u() > 0.5f);
              e.setFeedback (u()); e.setMix (u()); e.setOutputGain (decibelsToGain (between (u, -24.0f, 24.0f))); }); } },
        { "Phaser", [] { return withRate<DSP_Phaser> ([] (DSP_Phaser& e, const Draw& u) {
              // Feedback stops at 0.95, also in the maximum run.
              e.setSpeed (logBetween (u, 0.1f, 5.0f)); e.setFeedback (juce::jmin (0.95f, u())); e.setPhase (u() * 180.0f);
              e.setNotches (2 + juce::roundToInt (u() * 10.0f)); e.setWaveform (u() > 0.5f); e.setMix (u());
              e.setOutputGain (decibelsToGain (between (u, -24.0f, 24.0f))); }); } },
        { "Tremolo", [] { return withRate<DSP_Tremolo> ([] (DSP_Tremolo& e, const Draw& u) {
              e.setDepth (u()); e.setSpeed (logBetween (u, 0.1f, 20.0f)); e.setPhase (u() * 360.0f); e.setWaveform (u() > 0.5f);
              e.setX10 (u() > 0.5f); e.setMix (u()); e.setOutputGain (decibelsToGain (between (u, -24.0f, 24.0f))); }); } },
        { "Vibrato", [] { return withRate<DSP_Vibrato> ([] (DSP_Vibrato& e, const Draw& u) {
              e.setDepth (u()); e.setSpeed (logBetween (u, 0.1f, 20.0f)); e.setPhase (u() * 360.0f); e.setWaveform (u() > 0.5f);
              e.setX10 (u() > 0.5f); e.setMix (u()); e.setOutputGain (decibelsToGain (between (u, -24.0f, 24.0f))); }); } },
        { "Delay", [] { return withRateAndBlock<DSP_Delay> ([] (DSP_Delay& e, const Draw& u) {
              // The order in which the two time arguments are evaluated is unspecified, so either
              // one may get the first draw.
              e.setTimes (between (u, 1.0f, 2000.0f), between (u, 1.0f, 2000.0f)); e.setPingPong (u()); e.setMix (u());
              e.setOutputGain (decibelsToGain (between (u, -24.0f, 24.0f))); e.setFeedback (u()); e.setLinked (u() > 0.5f);
              // The two cuts are drawn independently, so the low cut can lie above the high cut.
              // The minimum run puts both at 10 Hz, the maximum run both at 20 kHz.
              e.setLowCut (logBetween (u, 10.0f, 20000.0f)); e.setHighCut (logBetween (u, 10.0f, 20000.0f)); }); } },
        { "Reverb", [] { return withRateAndBlock<DSP_Reverb> ([] (DSP_Reverb& e, const Draw& u) {
              e.setPreDelay (u() * 300.0f); e.setDecayTime (between (u, 250.0f, 25000.0f)); e.setDamping (0.0f);
              // One draw sets both levels as a crossfade: d = 0 gives late 0 and early 1, 0.5
              // gives 1 for both, 0.75 gives late 1 and early 0.5. Two separate draws would break
              // that link.
              e.setWidth (u()); const auto d = u(); e.setLateLevel (juce::jmin (1.0f, 2.0f * d));
              e.setEarlyLevel (juce::jmin (1.0f, 2.0f - 2.0f * d)); e.setClarity (decibelsToGain (between (u, -24.0f, 24.0f)));
              e.setMix (u()); e.setOutputGain (decibelsToGain (between (u, -24.0f, 24.0f)));
              e.setLowCut (logBetween (u, 10.0f, 700.0f)); e.setModulation (0.2f); }); } },
        { "LoFi", [] { return withRate<DSP_LoFi> ([] (DSP_LoFi& e, const Draw& u) {
              // Bits run from 2 to 24 and the rate from 1 to 50, both whole numbers.
              e.setBits (2 + juce::roundToInt (u() * 22.0f)); e.setRate (1 + juce::roundToInt (u() * 49.0f)); e.setMix (u());
              e.setOutputGain (decibelsToGain (between (u, -24.0f, 24.0f))); }); } },
        { "StereoTools", [] { return withRate<DSP_StereoTools> ([] (DSP_StereoTools& e, const Draw& u) {
              // One draw sets both pan values: p = 0 gives 1 and 0, 0.5 gives 1 and 1, and 1 gives
              // 0 and 1.
              const auto p = u(); e.setPan (juce::jmin (1.0f, 2.0f - 2.0f * p), juce::jmin (1.0f, 2.0f * p));
              // -96 dB is above the cutoff of decibelsToGain, so the smallest gain here is tiny
              // but not 0.
              e.setMidGain (decibelsToGain (between (u, -96.0f, 12.0f))); e.setSideGain (decibelsToGain (between (u, -96.0f, 12.0f)));
              e.setInvertLeft (u() > 0.5f); e.setInvertRight (u() > 0.5f);
              e.setOutputGain (decibelsToGain (between (u, -24.0f, 24.0f))); }); } },
    };

    /** Largest RMS over consecutive windows of a channel pair in [start, end). */
    double largestWindowRms (const juce::AudioBuffer<float>& buffer, int start, int end, int window)
    {
        double largest = 0.0;

        // Only whole windows count: a remainder shorter than one window is skipped, and a range
        // too short for any window gives 0.
        for (int i = start; i + window <= end; i += window)
            for (int c = 0; c < 2; ++c)
                largest = std::max (largest, rms (buffer, c, i, window));

        return largest;
    }
} // namespace

TEST (EffectStability, FiniteBoundedAndDecayingAtEveryRateBlockSizeAndSetting)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 1, 64, 257, 512 };
    const char* settingNames[] = { "minimum", "maximum", "random" };

    for (const auto& named : engines)
    {
        // One engine per type across all runs, so every prepare() also re-prepares.
        auto engine = named.make();

        for (size_t r = 0; r < std::size (rates); ++r)
        {
            for (int setting = 0; setting < 3; ++setting)
            {
                const auto fs = rates[r];
                // Rotates the sizes instead of testing every combination: 1, 64, 257 at the first
                // rate, 64, 257, 512 at the second and 257, 512, 1 at the third.
                const auto blockSize = blockSizes[(r + (size_t) setting) % std::size (blockSizes)];
                // Seeds 1 to 9, one per pair of rate and setting, so a failing run can be repeated
                // and engines share the same seeds.
                juce::Random random ((juce::int64) (r * 3 + (size_t) setting + 1));
                const Draw draw = [&]
                {
                    // The fixed settings leave the generator untouched; it still supplies the
                    // input noise below.
                    return setting == 0 ? 0.0f : setting == 1 ? 1.0f : random.nextFloat();
                };

                // 512 is the largest of the block sizes, so no run exceeds the prepared maximum.
                engine->prepare (fs, 512);
                engine->configure (draw);

                const auto inputLength = (int) (fs * 0.25);
                const auto total = (int) (fs * 1.75);
                // A quarter second of noise, then 1.5 seconds of silence for the tail: 12000 of
                // 84000 samples at 48 kHz.
                auto buffer = makeSignal (total, [&] (int, int i) { return i < inputLength ? random.nextFloat() - 0.5f : 0.0f; });

                for (int start = 0; start < total; start += blockSize)
                {
                    const auto n = juce::jmin (blockSize, total - start);
                    // Refers to the samples of buffer without copying them, so the engine's output
                    // replaces the input in place.
                    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
                    engine->process (block, n);
                }

                const auto context = std::string (named.name) + " at " + std::to_string ((int) fs) + " Hz, "
                                   + settingNames[setting] + ", blocks of " + std::to_string (blockSize);
                ASSERT_TRUE (finiteAndBounded (buffer, 1000.0f)) << context;

                const auto window = (int) (fs * 0.05);
                // The last 0.2 seconds hold four windows of 50 ms. At 48 kHz they start at sample
                // 74400, and the earlier tail covers samples 12000 to 74400.
                const auto finalStart = total - (int) (fs * 0.2);
                const auto earlierTail = largestWindowRms (buffer, inputLength, finalStart, window);
                const auto finalTail = largestWindowRms (buffer, finalStart, total, window);
                // Comparing the loudest window of each span lets a pulsing tail pass as long as
                // its peaks do not rise. The factor allows 5 % of variation, and the constant
                // covers tails that are close to silence.
                EXPECT_LE (finalTail, earlierTail * 1.05 + 1e-5) << context;
            }
        }
    }
}

TEST (EffectStability, NoEngineAllocatesAfterPrepare)
{
    for (const auto& named : engines)
    {
        auto engine = named.make();
        engine->prepare (48000.0, 512);
        juce::Random random (17);
        const Draw draw = [&random] { return random.nextFloat(); };
        // Created before the counter, like the engine and the draw function. Each call below
        // starts at sample 0 again and works on what earlier calls left there; the content does
        // not matter, as only allocations are checked.
        auto buffer = noise (2048, 0.5f);

        AllocationCounter counter;

        for (int round = 0; round < 4; ++round)
        {
            // The generator runs on between rounds, so each round applies new settings to an
            // engine that is already running.
            engine->configure (draw);

            // Uneven blocks, one longer than the prepared maximum.
            for (const auto n : { 1, 37, 512, 1498 })
                engine->process (buffer, n);
        }

        EXPECT_EQ (counter.count(), 0) << named.name;
    }
}
