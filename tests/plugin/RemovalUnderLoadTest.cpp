#include "BoundedRun.h"
#include "Deliverables.h"
#include "support/StateBlocks.h"
#include "support/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// The built plug-ins under a load of two spinning threads per core, as on a
// machine at a load far above its cores: states naming two 59-second impulses
// at 192 kHz, each followed at once by a new prepare, then the plug-in's
// removal and the library's unloading while the loads run. No thread of the
// plug-in may be stopped with a time-out there: the framework kills a thread
// that outlives its stop's time-out (a pthread cancellation, whose unwinding
// aborts the host), and on a loaded machine any time-out can pass. The one
// such thread a plug-in without an editor could start is the framework's
// shared Timer thread (stopped with a 4 s time-out when the library shuts the
// framework down); the plug-in must never start it. The runs keep all their
// output, so an abort shows what the plug-in and the framework said.

namespace
{
    // Far above the 5 to 30 s a run takes on a loaded machine: only a hang reaches it.
    constexpr int runTimeLimitMs = 180000;

    class RemovalUnderLoad : public ::testing::TestWithParam<Deliverable>
    {
    protected:
        juce::File config() const { return home.get().getChildFile (".config"); }
        juce::File user() const { return config().getChildFile ("Ostrelmarque/Kalvora/Impulses/User"); }

        /** A stereo impulse of decaying noise, 48 kHz, 16 bits. */
        bool writeImpulse (const juce::String& name, double seconds) const
        {
            const auto target = user().getChildFile (name);
            target.getParentDirectory().createDirectory();
            const auto length = (int) (seconds * 48000.0);
            juce::AudioBuffer<float> samples (2, length);
            juce::Random random (5);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    samples.setSample (ch, i, 0.4f * (1.0f - 0.7f * (float) i / (float) length) * (random.nextFloat() * 2.0f - 1.0f));

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (target.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
            return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, length);
        }

        /** A state with the Convolution first in both chains playing the user
            impulse of that name, and a Pitch Shifter (a latency to report). */
        juce::File writeState (const juce::String& stateName, const juce::String& impulseName) const
        {
            juce::XmlElement element ("Kalvora");
            element.setAttribute ("ATT_CONVOLUTION_INDEX", "0.0625");
            element.setAttribute ("SUS_CONVOLUTION_INDEX", "0.0625");
            element.setAttribute ("ATT_PITCHSHIFTER_INDEX", "0.125");
            element.setAttribute ("ATT_PITCHSHIFTER_ACTIVE", "1");
            element.setAttribute ("ATTACK_IMPULSE", impulseName);
            element.setAttribute ("SUSTAIN_IMPULSE", impulseName);
            element.setAttribute ("ATTACK_IMPULSE_FULL_PATH", "User/" + impulseName);
            element.setAttribute ("SUSTAIN_IMPULSE_FULL_PATH", "User/" + impulseName);

            const auto target = home.get().getChildFile (stateName);
            const auto block = makeStateBlock (element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            target.replaceWithData (block.getData(), block.getSize());
            return target;
        }

        BoundedRun run (const juce::StringArray& arguments) const
        {
            juce::StringArray command { KALVORA_HOST_TOOL, "--plugin", GetParam().path, "--thread-census" };
            command.addArray (arguments);
            juce::StringPairArray environment;
            environment.set ("XDG_CONFIG_HOME", config().getFullPathName());
            environment.set ("HOME", home.get().getFullPathName());
            return runBounded (command, environment, runTimeLimitMs, (rlim_t) 12 << 30);
        }

        /** How many framework Timer threads the census before the removal
            counted; the tool's own is one of them. -1 without a census. */
        static int timerThreads (const BoundedRun& run)
        {
            const auto line = run.output.fromLastOccurrenceOf ("threads: ", false, false).upToFirstOccurrenceOf ("\n", false, false);

            if (line.isEmpty())
                return -1;

            if (! line.contains ("JUCE Timer x"))
                return 0;

            return line.fromFirstOccurrenceOf ("JUCE Timer x", false, false).getIntValue();
        }

        TemporaryFolder home;
    };
} // namespace

// Without any load: a plug-in played, its state restored and the plug-in
// prepared, released and removed, with and without a message loop in the
// host, never started the framework's Timer thread.
TEST_P (RemovalUnderLoad, ThePlugInNeverStartsTheFrameworkTimerThread)
{
    ASSERT_TRUE (writeImpulse ("Short.wav", 0.2));
    const auto state = writeState ("short.bin", "Short.wav");

    for (const auto* loop : { "--latency-settle", "--no-message-loop" })
    {
        juce::StringArray arguments { "--load-state", state.getFullPathName(), "--settle", "300", "--prepare-after-restore",
                                      "--signal", "noise", "--seconds", "0.5", "--set", "ATT_PITCHSHIFTER_ACTIVE=OFF" };

        if (juce::String (loop) == "--latency-settle")
            arguments.addArray ({ "--latency-settle", "50" });
        else
            arguments.add (loop);

        const auto result = run (arguments);
        ASSERT_TRUE (result.exitedCleanly()) << loop << ": " << result.describe();
        EXPECT_EQ (timerThreads (result), 1) << loop << ": the tool's own Timer thread and no other\n" << result.describe();
    }
}

TEST_P (RemovalUnderLoad, PrepareAndRemovalDuringLongLoadsAt192kHzEndCleanly)
{
    ASSERT_TRUE (writeImpulse ("Long1.wav", 59.0));
    ASSERT_TRUE (writeImpulse ("Long2.wav", 59.0));
    const auto first = writeState ("first.bin", "Long1.wav");
    const auto second = writeState ("second.bin", "Long2.wav");

    const auto result = run ({ "--busy-threads", "2", "--rate", "192000", "--signal", "silence", "--seconds", "0.1",
                               "--load-state", first.getFullPathName(), "--load-state", second.getFullPathName(),
                               "--prepare-after-restore", "--quit-after-restore" });

    ASSERT_TRUE (result.exitedCleanly()) << result.describe();
    EXPECT_FALSE (result.output.contains ("killing thread by force")) << result.describe();
    EXPECT_EQ (timerThreads (result), 1) << result.describe();
}

INSTANTIATE_TEST_SUITE_P (Deliverables, RemovalUnderLoad, ::testing::ValuesIn (deliverables),
                          [] (const auto& info) { return std::string (info.param.label); });
