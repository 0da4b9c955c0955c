#include "BoundedRun.h"
#include "Deliverables.h"
#include "support/PatchedStates.h"
#include "support/SignalMeasure.h"
#include "support/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <iostream>
#include <thread>
#include <vector>

// Fresh instances of the built plug-ins in the host tool, as a host that waits
// for the reported tail before it renders: once the tail shows the impulse a
// restored state names, the render plays that impulse in both halves from its
// first sample, whatever the two loaders' timing.

namespace
{
    /** The impulse: stereo noise at 48 kHz, decaying by 40 dB over its length;
        long enough that a rebuild at 192 kHz takes a while. */
    constexpr double impulseSeconds = 3.0;
    /** The tail a run waits for: the impulse's, less what trimming may take. */
    constexpr double awaitedTail = 0.9 * impulseSeconds;
    /** The render: noise, as long as the impulse takes to build up and more. */
    constexpr double renderSeconds = 0.5;
    /** The largest difference, in dB of energy, between a run's render and the
        reference render that still counts as playing the impulse. A render that
        misses the wet signal of one half for a block or more, or starts in a
        fade, lies above -30 dB; one that plays the impulse differs from the
        reference only by rounding (the partitions of the engines' tails run at
        other phases), far below this. */
    constexpr double sameRenderDb = -60.0;

    juce::String rateText (double rate) { return juce::String ((int) rate); }

    //==============================================================================
    /** One user configuration folder with the impulse and a state naming it in
        both chains, and the runs of the host tool on one deliverable that use it. */
    class TailHost
    {
    public:
        TailHost (juce::String hostToolPath, juce::String pluginPath)
            : hostTool (std::move (hostToolPath)), plugin (std::move (pluginPath))
        {
        }

        juce::File file (const juce::String& name) const { return home.get().getChildFile (name); }

        /** Writes the impulse into the user impulses folder and the state: the
            state a fresh instance saves, with the Convolution in the first row
            of both chains and the impulse named for both, so that restoring it
            starts no glide. Empty when it worked, else what failed. */
        juce::String setUp()
        {
            const auto user = home.get().getChildFile (".config/Ostrelmarque/Kalvora/Impulses/User");

            if (! user.createDirectory() || ! writeImpulse (user.getChildFile ("Hall.wav")))
                return "cannot write the impulse";

            const auto fresh = run ({ "--signal", "silence", "--seconds", "0.01", "--latency-settle", "0",
                                      "--save-state", file ("fresh.bin").getFullPathName() },
                                    60000);
            juce::MemoryBlock saved;

            if (! fresh.exitedCleanly() || ! file ("fresh.bin").loadFileAsData (saved))
                return "no fresh state: " + fresh.describe();

            juce::StringPairArray attributes;
            attributes.set ("ATT_CONVOLUTION_INDEX", "0.0625");
            attributes.set ("SUS_CONVOLUTION_INDEX", "0.0625");
            attributes.set ("ATT_CONVOLUTION_ACTIVE", "1");
            attributes.set ("SUS_CONVOLUTION_ACTIVE", "1");
            attributes.set ("ATTACK_IMPULSE", "Hall.wav");
            attributes.set ("SUSTAIN_IMPULSE", "Hall.wav");
            attributes.set ("ATTACK_IMPULSE_FULL_PATH", "User/Hall.wav");
            attributes.set ("SUSTAIN_IMPULSE_FULL_PATH", "User/Hall.wav");
            const auto state = PatchedStates::patch (saved, attributes);

            if (state.isEmpty() || ! file ("state.bin").replaceWithData (state.getData(), state.getSize()))
                return "cannot write the state";

            return {};
        }

        /** A fresh instance at rate: restores the state and renders noise into
            the file. Offline: its first block waits for the impulses and plays
            them from the first sample (the reference). Real time: it first
            processes silence until the reported tail shows the impulse (for at
            most waitLimitSeconds), then renders at once. */
        BoundedRun render (double rate, bool offline, const juce::File& output, double waitLimitSeconds,
                           int timeoutMs, int settleMilliseconds = 0) const
        {
            juce::StringArray arguments { "--rate", rateText (rate), "--load-state", file ("state.bin").getFullPathName(),
                                          "--latency-settle", "0", "--signal", "noise", "--seconds",
                                          juce::String (renderSeconds), "--output", output.getFullPathName() };

            if (offline)
                arguments.add ("--non-realtime");
            else
                arguments.addArray ({ "--wait-for-tail", juce::String (awaitedTail) });

            if (waitLimitSeconds > 0.0)
                arguments.addArray ({ "--tail-wait-limit", juce::String (waitLimitSeconds) });

            if (settleMilliseconds > 0)
                arguments.addArray ({ "--settle", juce::String (settleMilliseconds) });

            return run (arguments, timeoutMs);
        }

        static juce::AudioBuffer<float> read (const juce::File& wavFile)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavFile.createInputStream().release(), true));
            juce::AudioBuffer<float> buffer;

            if (reader != nullptr)
            {
                buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
                reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
            }

            return buffer;
        }

    private:
        BoundedRun run (const juce::StringArray& arguments, int timeoutMs) const
        {
            juce::StringArray command { hostTool, "--plugin", plugin };
            command.addArray (arguments);
            juce::StringPairArray environment;
            environment.set ("XDG_CONFIG_HOME", home.get().getChildFile (".config").getFullPathName());
            environment.set ("HOME", home.get().getFullPathName());
            return runBounded (command, environment, timeoutMs);
        }

        static bool writeImpulse (const juce::File& target)
        {
            const auto length = (int) (impulseSeconds * 48000.0);
            juce::AudioBuffer<float> samples (2, length);
            juce::Random random (11);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    samples.setSample (ch, i, 0.5f * std::pow (0.01f, (float) i / (float) length)
                                                  * (random.nextFloat() * 2.0f - 1.0f));

            target.deleteFile();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (target.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
            return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, length);
        }

        juce::String hostTool, plugin;
        TemporaryFolder home;
    };

    /** What became of one real-time run. */
    struct Outcome
    {
        bool ran = false;         // the tool ran to its end
        bool tailShown = false;   // the tail showed the impulse before the render
        double differenceDb = 0.0; // the render against the reference
        juce::String description;
    };

    Outcome realtimeRun (const TailHost& host, double rate, const juce::AudioBuffer<float>& reference,
                         const juce::String& name, double waitLimitSeconds, int timeoutMs, int settleMilliseconds = 0)
    {
        Outcome outcome;
        const auto output = host.file (name + ".wav");
        const auto run = host.render (rate, false, output, waitLimitSeconds, timeoutMs, settleMilliseconds);
        outcome.description = run.describe();
        outcome.ran = run.exitedCleanly();
        outcome.tailShown = ! run.output.contains ("the tail stayed");
        const auto rendered = TailHost::read (output);
        outcome.differenceDb = rendered.getNumChannels() >= reference.getNumChannels()
                                       && rendered.getNumSamples() >= reference.getNumSamples()
                                   ? SignalMeasure::differenceDb (rendered, reference)
                                   : std::numeric_limits<double>::infinity();
        output.deleteFile();
        return outcome;
    }

    struct TailCase
    {
        Deliverable deliverable;
        double rate;
    };

    void PrintTo (const TailCase& c, std::ostream* stream) { *stream << c.deliverable.label << " " << c.rate; }

    std::vector<TailCase> tailCases()
    {
        std::vector<TailCase> cases;

        for (const auto& deliverable : deliverables)
            for (const auto rate : { 48000.0, 192000.0 })
                cases.push_back ({ deliverable, rate });

        return cases;
    }

    std::string caseName (const ::testing::TestParamInfo<TailCase>& info)
    {
        return std::string (info.param.deliverable.label) + "_" + rateText (info.param.rate).toStdString();
    }

    class ImpulseTail : public ::testing::TestWithParam<TailCase>
    {
    };
} // namespace

//==============================================================================
// A few fresh instances per format and rate. Each waits (however long its loads
// take on a busy machine) until the tail shows the impulse, then renders at
// once: no silence in between for an engine still on its way to catch up.
TEST_P (ImpulseTail, FreshInstancesPlayTheImpulseFromTheFirstSampleOnceTheTailShowsIt)
{
    const auto& [deliverable, rate] = GetParam();
    TailHost host (KALVORA_HOST_TOOL, deliverable.path);
    ASSERT_EQ (host.setUp(), juce::String());

    const auto referenceRun = host.render (rate, true, host.file ("reference.wav"), 0.0, 180000);
    ASSERT_TRUE (referenceRun.exitedCleanly()) << referenceRun.describe();
    const auto reference = TailHost::read (host.file ("reference.wav"));
    ASSERT_EQ (reference.getNumSamples(), (int) (renderSeconds * rate));

    for (int instance = 0; instance < 3; ++instance)
    {
        const auto outcome = realtimeRun (host, rate, reference, "instance" + juce::String (instance), 150.0, 180000);
        ASSERT_TRUE (outcome.ran) << outcome.description;
        ASSERT_TRUE (outcome.tailShown) << outcome.description;
        std::cout << "[ figures  ] " << deliverable.label << " at " << rateText (rate) << " Hz, instance " << instance
                  << ": render against the reference " << outcome.differenceDb << " dB" << std::endl;
        EXPECT_LT (outcome.differenceDb, sameRenderDb) << outcome.description;
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, ImpulseTail, ::testing::ValuesIn (tailCases()), caseName);

//==============================================================================
// The measurement, run by hand (it takes minutes):
//   build/tests/kalvora_e2e_tests --gtest_also_run_disabled_tests \
//       --gtest_filter='*DISABLED_HundredFreshInstances*'
// KALVORA_TAIL_INSTANCES (default 100) fresh instances per format and rate,
// KALVORA_TAIL_PARALLEL (default 4) at a time, which loads the machine. Each
// waits for the tail for at most 5 s, the host tool's default, then processes
// silence for KALVORA_TAIL_SETTLE_MS (default 0) and renders. KALVORA_TAIL_BUILD names a folder holding another build's kalvora_host,
// Kalvora.vst3 and Kalvora.so to measure instead (an older build, for a before
// and after).
TEST (ImpulseTailMeasurement, DISABLED_HundredFreshInstances)
{
    const auto environment = [] (const char* name, const juce::String& fallback)
    {
        const auto* value = std::getenv (name);
        return value != nullptr ? juce::String (value) : fallback;
    };

    const auto instances = environment ("KALVORA_TAIL_INSTANCES", "100").getIntValue();
    const auto parallel = juce::jmax (1, environment ("KALVORA_TAIL_PARALLEL", "4").getIntValue());
    const auto settleMilliseconds = juce::jmax (0, environment ("KALVORA_TAIL_SETTLE_MS", "0").getIntValue());
    const juce::File other (environment ("KALVORA_TAIL_BUILD", {}));
    const auto useOther = other.isDirectory();

    for (const auto& c : tailCases())
    {
        const juce::String hostTool = useOther ? other.getChildFile ("kalvora_host").getFullPathName() : KALVORA_HOST_TOOL;
        const juce::String plugin = useOther ? other.getChildFile (juce::String (c.deliverable.label) == "VST3" ? "Kalvora.vst3"
                                                                                                             : "Kalvora.so")
                                                   .getFullPathName()
                                             : c.deliverable.path;
        TailHost host (hostTool, plugin);
        ASSERT_EQ (host.setUp(), juce::String());
        const auto referenceRun = host.render (c.rate, true, host.file ("reference.wav"), 0.0, 180000);
        ASSERT_TRUE (referenceRun.exitedCleanly()) << referenceRun.describe();
        const auto reference = TailHost::read (host.file ("reference.wav"));

        std::vector<Outcome> outcomes ((size_t) instances);
        std::atomic<int> next { 0 };
        std::vector<std::thread> workers;

        for (int w = 0; w < parallel; ++w)
            workers.emplace_back ([&]
            {
                for (int i = next++; i < instances; i = next++)
                    outcomes[(size_t) i] = realtimeRun (host, c.rate, reference, "run" + juce::String (i), 0.0, 180000,
                                                        settleMilliseconds);
            });

        for (auto& worker : workers)
            worker.join();

        int ran = 0, shown = 0, played = 0;
        auto worst = -200.0, best = 200.0;

        for (const auto& outcome : outcomes)
        {
            ran += outcome.ran ? 1 : 0;

            if (outcome.ran && outcome.tailShown)
            {
                ++shown;
                played += outcome.differenceDb < sameRenderDb ? 1 : 0;
                worst = juce::jmax (worst, outcome.differenceDb);
                best = juce::jmin (best, outcome.differenceDb);
            }
        }

        std::cout << "[ figures  ] " << c.deliverable.label << " at " << rateText (c.rate) << " Hz"
                  << (useOther ? " (" + other.getFullPathName() + ")" : juce::String()) << ", settling "
                  << settleMilliseconds << " ms: " << instances
                  << " fresh instances, " << ran << " ran, the tail showed the impulse in " << shown << ", of which "
                  << played << " played it from the first sample (renders against the reference: best " << best
                  << " dB, worst " << worst << " dB)" << std::endl;
        EXPECT_EQ (played, shown);
    }
}
