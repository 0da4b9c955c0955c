#include "BoundedRun.h"
#include "Deliverables.h"
#include "HostSession.h"
#include "ToolRun.h"
#include "support/PatchedStates.h"
#include "support/PeakMemory.h"
#include "support/SignalMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The built plug-ins driven as a batch host drives them: no message loop runs
// (this program never dispatches one), the host renders offline, and it calls
// prepare and restore in either order. The render right after the restore hears
// the state's impulse from its first sample, the latency is the state's at once,
// every layout accepted reports the latency its output has, and an impulse the
// state names that is away stays the state's choice.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    /** The Pitch Shifter's latency at 48 kHz, the only latency in these states. */
    constexpr int shifterLatency = 4096;

    juce::File impulsesFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Ostrelmarque/Kalvora/Impulses");
    }

    /** Half a second of decaying stereo noise at 48 kHz as User/<name>. */
    bool writeHall (const juce::String& name)
    {
        const auto file = impulsesFolder().getChildFile ("User").getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        juce::AudioBuffer<float> samples (2, 24000);
        juce::Random random (7);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples.getNumSamples(); ++i)
                samples.setSample (ch, i, 0.5f * std::exp (-(float) i / 6000.0f) * (random.nextFloat() * 2.0f - 1.0f));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    /** The state a plug-in saves right after it was loaded, with attributes replaced. */
    juce::MemoryBlock freshStateWith (const HostSession& session, const juce::StringPairArray& attributes)
    {
        juce::MemoryBlock saved;
        return session.getPluginChunk (saved) ? PatchedStates::patch (saved, attributes) : juce::MemoryBlock();
    }

    juce::AudioBuffer<float> noise (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::Random random (3);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    }

    /** Renders silence until the plug-in reports a tail of at least seconds (an
        impulse counts in it once loaded), for at most ten seconds. */
    bool waitForTail (HostSession& session, double seconds)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();

        for (int i = 0; i < 2000 && session.getPlugin()->getTailLengthSeconds() < seconds; ++i)
        {
            session.render (silence);
            juce::Thread::sleep (5);
        }

        return session.getPlugin()->getTailLengthSeconds() >= seconds;
    }

    /** For a reference render: once one half's impulse counts in the tail, gives
        the other half's loader, which works beside it, time to finish too; the
        next prepare then plays both (prepare itself never waits for a loader). */
    bool waitForBothImpulses (HostSession& session, double seconds)
    {
        if (! waitForTail (session, seconds))
            return false;

        juce::Thread::sleep (500);
        return true;
    }

    /** A fresh impulses folder, removed afterwards. */
    class BatchHost : public ::testing::Test
    {
    protected:
        void SetUp() override { impulsesFolder().deleteRecursively(); }
        void TearDown() override { impulsesFolder().deleteRecursively(); }
    };

    struct OrderCase
    {
        Deliverable deliverable;
        bool restoreFirst;
    };

    void PrintTo (const OrderCase& c, std::ostream* stream)
    {
        *stream << c.deliverable.label << (c.restoreFirst ? " restore-then-prepare" : " prepare-then-restore");
    }

    class BatchHostRender : public BatchHost, public ::testing::WithParamInterface<OrderCase>
    {
    };
    /** A batch host on the deliverable at path: non-realtime, its state
        restored after its first prepare, or before it when restoreFirst.
        Empty when that went through, else what failed. */
    juce::String startBatch (HostSession& batch, const juce::String& path, const juce::MemoryBlock& state,
                             bool restoreFirst)
    {
        HostSession::Setup setup;
        setup.nonRealtime = true;
        setup.prepare = ! restoreFirst;

        if (const auto error = batch.load (juce::File (path), rate, blockSize, setup); error.isNotEmpty())
            return error;

        if (! batch.setPluginChunk (state))
            return "the state was not taken";

        if (restoreFirst)
            batch.prepare();

        return {};
    }
} // namespace

//==============================================================================
TEST_P (BatchHostRender, RightAfterTheRestoreEqualsARenderAfterTheLoadSettled)
{
    const auto& [deliverable, restoreFirst] = GetParam();
    ASSERT_TRUE (writeHall ("Hall.wav"));
    const auto input = noise (24000);

    // The reference: the impulses loaded, then a fresh start.
    HostSession settled;
    ASSERT_EQ (settled.load (juce::File (deliverable.path), rate, blockSize), juce::String());
    const auto state = freshStateWith (settled, PatchedStates::convolutionAndPitchShifter ("Hall.wav"));
    ASSERT_TRUE (settled.setPluginChunk (state));
    ASSERT_TRUE (waitForBothImpulses (settled, 0.45));
    settled.prepare();
    const auto expected = settled.render (input);

    HostSession batch;
    ASSERT_EQ (startBatch (batch, deliverable.path, state, restoreFirst), juce::String());

    // What a host reads at this moment: the format's own latency, and JUCE's
    // copy of it (renewed by its prepare; a VST3's notice of a later change
    // reaches it only through a message loop).
    const auto formatLatency = batch.getFormatLatency();
    const auto hostLatency = batch.getPlugin()->getLatencySamples();
    std::cout << "[ figures  ] " << deliverable.label << (restoreFirst ? " restore, prepare" : " prepare, restore")
              << ": format latency " << formatLatency << ", JUCE host's copy " << hostLatency << "\n";
    EXPECT_EQ (formatLatency, shifterLatency);

    if (restoreFirst)
        EXPECT_EQ (hostLatency, shifterLatency);

    const auto rendered = batch.render (input);
    const auto decibels = SignalMeasure::differenceDb (rendered, expected);
    std::cout << "[ figures  ] " << deliverable.label << " render right after the restore against the settled one: "
              << decibels << " dB\n";
    EXPECT_LT (decibels, -60.0);
}

// A state of many values that glide (levels, mix, classifier, EQ, compressor,
// saturation, delay, modulation, enhancer, limiter, convolution) rendered from
// its first sample against the same state rendered once every glide is over.
TEST_P (BatchHostRender, RightAfterARestoreNothingGlidesIntoItsValues)
{
    const auto& [deliverable, restoreFirst] = GetParam();
    const auto input = noise (9600); // 0.2 s

    // Two seconds of silence end every glide and bring the LFOs (0.5, 1 and
    // 2 Hz) and the Lo-Fi's hold back where they started.
    HostSession settled;
    ASSERT_EQ (settled.load (juce::File (deliverable.path), rate, blockSize), juce::String());
    juce::MemoryBlock fresh;
    ASSERT_TRUE (settled.getPluginChunk (fresh));
    const auto state = PatchedStates::patch (fresh, PatchedStates::manySmoothedValues (fresh));
    ASSERT_TRUE (settled.setPluginChunk (state));
    settled.prepare();
    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    settled.render (silence);
    const auto expected = settled.render (input);

    HostSession batch;
    ASSERT_EQ (startBatch (batch, deliverable.path, state, restoreFirst), juce::String());

    const auto decibels = SignalMeasure::differenceDb (batch.render (input), expected);
    std::cout << "[ figures  ] " << deliverable.label << (restoreFirst ? " restore, prepare" : " prepare, restore")
              << ": first 0.2 s of a state of many values against its settled render " << decibels << " dB\n";
    EXPECT_LT (decibels, -60.0);
}

namespace
{
    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        return samples;
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }
} // namespace

// The same through the host tool, as a batch render runs it: no message loop,
// offline, the state restored after the plug-in was prepared or before.
TEST_P (BatchHostRender, TheHostToolRendersARestoredStateFromItsFirstSample)
{
    const auto& [deliverable, restoreFirst] = GetParam();
    const juce::TemporaryFile inputFile (".wav"), stateFile (".bin"), outputFile (".wav");
    auto quiet = noise (9600);
    quiet.applyGain (0.2f);
    ASSERT_TRUE (writeWav (inputFile.getFile(), quiet));
    const auto input = readWav (inputFile.getFile()); // as the tool reads it, 24-bit

    HostSession settled;
    ASSERT_EQ (settled.load (juce::File (deliverable.path), rate, blockSize), juce::String());
    juce::MemoryBlock fresh;
    ASSERT_TRUE (settled.getPluginChunk (fresh));
    const auto state = PatchedStates::patch (fresh, PatchedStates::manySmoothedValues (fresh));
    ASSERT_TRUE (stateFile.getFile().replaceWithData (state.getData(), state.getSize()));
    ASSERT_TRUE (settled.setPluginChunk (state));
    settled.prepare();
    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    settled.render (silence);
    auto expected = settled.render (input);

    // A WAV file holds the output within full scale; this state drives it beyond.
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clip (expected.getWritePointer (ch), expected.getReadPointer (ch), -1.0f, 1.0f,
                                           expected.getNumSamples());

    juce::StringArray command { KALVORA_HOST_TOOL, "--plugin", deliverable.path, "--input",
                                inputFile.getFile().getFullPathName(), "--load-state",
                                stateFile.getFile().getFullPathName(), "--non-realtime", "--no-message-loop",
                                "--output", outputFile.getFile().getFullPathName() };

    if (restoreFirst)
        command.add ("--restore-before-prepare");

    const auto run = runToEnd (command);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto rendered = readWav (outputFile.getFile());
    ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
    const auto decibels = SignalMeasure::differenceDb (rendered, expected);
    std::cout << "[ figures  ] host tool, " << deliverable.label
              << (restoreFirst ? " restore, prepare" : " prepare, restore")
              << ": first 0.2 s of a state of many values against its settled render " << decibels << " dB\n";
    EXPECT_LT (decibels, -60.0);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, BatchHostRender,
                          ::testing::Values (OrderCase { deliverables[0], false }, OrderCase { deliverables[0], true },
                                             OrderCase { deliverables[1], false }, OrderCase { deliverables[1], true }),
                          [] (const ::testing::TestParamInfo<OrderCase>& info)
                          {
                              return std::string (info.param.deliverable.label)
                                     + (info.param.restoreFirst ? "RestoreThenPrepare" : "PrepareThenRestore");
                          });

//==============================================================================
namespace
{
    struct LayoutCase
    {
        Deliverable deliverable;
        int inputs, outputs;
        bool accepted;
    };

    void PrintTo (const LayoutCase& c, std::ostream* stream)
    {
        *stream << c.deliverable.label << " " << c.inputs << ":" << c.outputs;
    }

    class BatchHostLayout : public BatchHost, public ::testing::WithParamInterface<LayoutCase>
    {
    };
} // namespace

// Each layout: accepted or not, and for those accepted, the latency reported
// (by the format and by JUCE's copy after a prepare) against where an impulse
// comes out with the Pitch Shifter in a chain.
TEST_P (BatchHostLayout, AnAcceptedLayoutReportsTheLatencyItsOutputHas)
{
    const auto& c = GetParam();
    HostSession::Setup setup;
    setup.inputChannels = c.inputs;
    setup.outputChannels = c.outputs;
    setup.nonRealtime = true;

    HostSession session;
    const auto error = session.load (juce::File (c.deliverable.path), rate, blockSize, setup);
    ASSERT_EQ (error.isEmpty(), c.accepted) << error;

    if (! c.accepted)
        return;

    juce::StringPairArray attributes;
    attributes.set ("SUS_PITCHSHIFTER_INDEX", "0.0625");
    attributes.set ("SUS_PITCHSHIFTER_ACTIVE", "1");
    ASSERT_TRUE (session.setPluginChunk (freshStateWith (session, attributes)));
    session.prepare();

    juce::AudioBuffer<float> impulse (2, shifterLatency + 4096);
    impulse.clear();
    impulse.setSample (0, 0, 0.5f);
    impulse.setSample (1, 0, 0.5f);
    const auto output = session.render (impulse);

    int measured = -1;
    for (int i = 0; i < output.getNumSamples() && measured < 0; ++i)
        if (std::abs (output.getSample (0, i)) > 1.0e-3f)
            measured = i;

    std::cout << "[ figures  ] " << c.deliverable.label << " " << c.inputs << ":" << c.outputs << " reports "
              << session.getFormatLatency() << " (JUCE's copy " << session.getPlugin()->getLatencySamples()
              << "), the impulse leaves at " << measured << "\n";
    EXPECT_EQ (measured, shifterLatency);
    EXPECT_EQ (session.getFormatLatency(), measured);
    EXPECT_EQ (session.getPlugin()->getLatencySamples(), measured);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, BatchHostLayout,
                          ::testing::Values (LayoutCase { deliverables[0], 1, 1, false }, LayoutCase { deliverables[0], 2, 1, false },
                                             LayoutCase { deliverables[0], 1, 2, true }, LayoutCase { deliverables[0], 2, 2, true },
                                             LayoutCase { deliverables[1], 1, 1, false }, LayoutCase { deliverables[1], 2, 1, false },
                                             LayoutCase { deliverables[1], 1, 2, true }, LayoutCase { deliverables[1], 2, 2, true }),
                          [] (const ::testing::TestParamInfo<LayoutCase>& info)
                          {
                              return std::string (info.param.deliverable.label) + "In" + std::to_string (info.param.inputs)
                                     + "Out" + std::to_string (info.param.outputs);
                          });

//==============================================================================
namespace
{
    class BatchHostMissingImpulse : public BatchHost, public ::testing::WithParamInterface<Deliverable>
    {
    };

    juce::String savedAttribute (const HostSession& session, const char* name)
    {
        juce::MemoryBlock chunk;

        if (! session.getPluginChunk (chunk))
            return "(no state)";

        const auto element = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        return element != nullptr ? element->getStringAttribute (name) : "(unreadable state)";
    }
} // namespace

// Saved after a restore with its impulse away, the state still names it; with
// the file back, that state loads and plays it.
TEST_P (BatchHostMissingImpulse, StaysNamedUntilTheFileIsBack)
{
    const auto& deliverable = GetParam();
    juce::MemoryBlock savedAway;

    {
        HostSession away;
        ASSERT_EQ (away.load (juce::File (deliverable.path), rate, blockSize), juce::String());
        ASSERT_TRUE (away.setPluginChunk (freshStateWith (away, PatchedStates::convolutionAndPitchShifter ("Hall.wav"))));
        EXPECT_EQ (savedAttribute (away, "ATTACK_IMPULSE"), "Hall.wav");
        EXPECT_EQ (savedAttribute (away, "SUSTAIN_IMPULSE_FULL_PATH"), "User/Hall.wav");
        ASSERT_TRUE (away.getPluginChunk (savedAway));
    }

    ASSERT_TRUE (writeHall ("Hall.wav"));

    HostSession back;
    ASSERT_EQ (back.load (juce::File (deliverable.path), rate, blockSize), juce::String());
    ASSERT_TRUE (back.setPluginChunk (savedAway));
    EXPECT_TRUE (waitForTail (back, 0.45)) << "tail " << back.getPlugin()->getTailLengthSeconds();
    EXPECT_EQ (savedAttribute (back, "ATTACK_IMPULSE"), "Hall.wav");
    EXPECT_EQ (savedAttribute (back, "ATTACK_IMPULSE_FULL_PATH"), "User/Hall.wav");
}

INSTANTIATE_TEST_SUITE_P (Deliverables, BatchHostMissingImpulse, ::testing::ValuesIn (deliverables),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
namespace
{
    class BatchHostExport : public BatchHost, public ::testing::WithParamInterface<Deliverable>
    {
    };
} // namespace

// A DAW that exports right after opening a session: prepare, the state, a few
// real-time blocks, then the offline export. The real-time blocks do not use
// up the export's wait: it hears the state's impulse from its first sample.
TEST_P (BatchHostExport, RealtimeBlocksBeforeTheExportLeaveItsWaitForTheImpulse)
{
    const auto& deliverable = GetParam();
    ASSERT_TRUE (writeHall ("Hall.wav"));
    const auto input = noise (24000);

    HostSession settled;
    ASSERT_EQ (settled.load (juce::File (deliverable.path), rate, blockSize), juce::String());
    const auto state = freshStateWith (settled, PatchedStates::convolutionAndPitchShifter ("Hall.wav"));
    ASSERT_TRUE (settled.setPluginChunk (state));
    ASSERT_TRUE (waitForBothImpulses (settled, 0.45));
    settled.prepare();
    const auto expected = settled.render (input);

    HostSession daw; // real-time, prepared at once
    ASSERT_EQ (daw.load (juce::File (deliverable.path), rate, blockSize), juce::String());
    ASSERT_TRUE (daw.setPluginChunk (state));

    juce::AudioBuffer<float> silence (2, 3 * blockSize);
    silence.clear();
    daw.render (silence);

    // A VST3 is told the mode with every block; a VST2 asks its host with
    // every block: neither is suspended and resumed to export.
    daw.getPlugin()->setNonRealtime (true);

    const auto rendered = daw.render (input);
    const auto decibels = SignalMeasure::differenceDb (rendered, expected);
    std::cout << "[ figures  ] " << deliverable.label
              << " export after three real-time blocks against the settled render: " << decibels << " dB\n";
    EXPECT_LT (decibels, -60.0);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, BatchHostExport, ::testing::ValuesIn (deliverables),
                          [] (const ::testing::TestParamInfo<Deliverable>& info)
                          { return std::string (info.param.label); });

//==============================================================================
namespace
{
    /** seconds of slowly decaying stereo noise at 48 kHz as User/<name>. */
    bool writeLongImpulse (const juce::String& name, double seconds)
    {
        const auto file = impulsesFolder().getChildFile ("User").getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        const auto length = (int) (seconds * rate);
        juce::AudioBuffer<float> samples (2, length);
        juce::Random random (11);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                samples.setSample (ch, i, 0.5f * std::exp (-4.0f * (float) i / (float) length) * (random.nextFloat() * 2.0f - 1.0f));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, length);
    }

    class BatchHostLongLoad : public BatchHost, public ::testing::WithParamInterface<Deliverable>
    {
    };
} // namespace

// A host that releases and prepares the plug-in (a rate change, an export's
// start) while a minute-long impulse loads for 192 kHz gets prepare back at
// once: the load goes on behind it, and no prepare waits for it.
TEST_P (BatchHostLongLoad, PrepareWhileAMinuteLongImpulseLoadsAt192kNeverWaitsForIt)
{
    const auto& deliverable = GetParam();
    ASSERT_TRUE (writeLongImpulse ("Long.wav", 60.0));

    HostSession session;
    ASSERT_EQ (session.load (juce::File (deliverable.path), 192000.0, blockSize), juce::String());
    const auto state = freshStateWith (session, PatchedStates::convolutionAndPitchShifter ("Long.wav"));
    ASSERT_TRUE (session.setPluginChunk (state));

    double longest = 0.0;

    for (int i = 0; i < 3; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        session.prepare();
        longest = juce::jmax (longest, juce::Time::getMillisecondCounterHiRes() - start);
    }

    // The impulse counts in the tail once it plays: not yet.
    const auto tailWhenPrepared = session.getPlugin()->getTailLengthSeconds();
    std::cout << "[ figures  ] " << deliverable.label << " prepare while a 60 s impulse loads at 192 kHz: longest "
              << longest << " ms\n";
    EXPECT_LT (tailWhenPrepared, 59.0);

    // It arrives afterwards all the same.
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();

    for (int i = 0; i < 12000 && session.getPlugin()->getTailLengthSeconds() < 59.0; ++i)
    {
        session.render (silence);
        juce::Thread::sleep (5);
    }

    EXPECT_GE (session.getPlugin()->getTailLengthSeconds(), 59.0);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, BatchHostLongLoad, ::testing::ValuesIn (deliverables),
                          [] (const ::testing::TestParamInfo<Deliverable>& info)
                          { return std::string (info.param.label); });

//==============================================================================
namespace
{
    class BatchHostRestores : public BatchHost, public ::testing::WithParamInterface<Deliverable>
    {
    };

    /** Renders silence until the tail is that of an impulse of about seconds,
        then gives the other half's loader time to finish beside it. */
    bool waitForLongImpulse (HostSession& session, double seconds)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();

        const auto isThere = [&]
        {
            const auto tail = session.getPlugin()->getTailLengthSeconds();
            return tail > seconds - 0.5 && tail < seconds + 2.0;
        };

        for (int i = 0; i < 12000 && ! isThere(); ++i)
        {
            session.render (silence);
            juce::Thread::sleep (5);
        }

        juce::Thread::sleep (500);
        return isThere();
    }
} // namespace

// Restores that keep arriving while an export's first block waits (automation
// or undo during the export) supersede what it waits for: it never waits for
// what came after it.
TEST_P (BatchHostRestores, AnOfflineBlockNeverWaitsForRestoresThatCameAfterIt)
{
    const auto& deliverable = GetParam();
    ASSERT_TRUE (writeLongImpulse ("First.wav", 10.0));
    ASSERT_TRUE (writeLongImpulse ("Second.wav", 12.0));

    HostSession::Setup setup;
    setup.nonRealtime = true;
    HostSession batch;
    ASSERT_EQ (batch.load (juce::File (deliverable.path), rate, blockSize, setup), juce::String());
    const juce::MemoryBlock states[] = {
        freshStateWith (batch, PatchedStates::convolutionAndPitchShifter ("First.wav")),
        freshStateWith (batch, PatchedStates::convolutionAndPitchShifter ("Second.wav")),
    };
    ASSERT_TRUE (batch.setPluginChunk (states[0]));

    // The host restores on this thread, its message thread, as hosts do; the
    // export renders on another.
    constexpr int maximumRestores = 2000; // 10 ms apart: far longer than a block that waits only for its own
    std::atomic<bool> blockDone { false };
    std::atomic<int> restores { 0 };
    double waited = 0.0;

    std::thread exporting ([&]
                           {
                               const auto input = noise (blockSize);
                               const auto start = juce::Time::getMillisecondCounterHiRes();
                               batch.render (input);
                               waited = juce::Time::getMillisecondCounterHiRes() - start;
                               blockDone = true;
                           });

    for (int i = 1; i <= maximumRestores && ! blockDone; ++i)
    {
        batch.setPluginChunk (states[i % 2]);
        ++restores;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    const auto restoresDuringTheBlock = restores.load();
    exporting.join();

    std::cout << "[ figures  ] " << deliverable.label << " offline block with restores arriving every 10 ms waited "
              << waited << " ms (" << restoresDuringTheBlock << " restores meanwhile)\n";
    EXPECT_LT (restoresDuringTheBlock, maximumRestores);
}

// A burst of restores (preset browsing, a DAW's undo, program changes) while
// the host plays costs the memory of a few impulses: only the newest of each
// half is loaded.
TEST_P (BatchHostRestores, ABurstOfRestoresWhilePlayingCostsTheMemoryOfAFewImpulses)
{
    const auto& deliverable = GetParam();
    ASSERT_TRUE (writeLongImpulse ("First.wav", 20.0));
    ASSERT_TRUE (writeLongImpulse ("Second.wav", 24.0));

    HostSession session;
    ASSERT_EQ (session.load (juce::File (deliverable.path), rate, blockSize), juce::String());
    const juce::MemoryBlock states[] = {
        freshStateWith (session, PatchedStates::convolutionAndPitchShifter ("First.wav")),
        freshStateWith (session, PatchedStates::convolutionAndPitchShifter ("Second.wav")),
    };

    // One restore of the second, then back to the first: the figure for one.
    ASSERT_TRUE (session.setPluginChunk (states[1]));
    ASSERT_TRUE (waitForLongImpulse (session, 24.0));
    auto before = PeakMemory::residentMegabytes();
    double one = 0.0;

    {
        PeakMemory peak;
        ASSERT_TRUE (session.setPluginChunk (states[0]));
        ASSERT_TRUE (waitForLongImpulse (session, 20.0));
        one = peak.get() - before;
    }

    std::atomic<bool> playing { true };
    std::thread player ([&]
                        {
                            const auto input = noise (blockSize);

                            while (playing)
                            {
                                session.render (input);
                                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                            }
                        });

    before = PeakMemory::residentMegabytes();
    double burst = 0.0;

    {
        PeakMemory peak;

        for (int i = 1; i <= 100; ++i)
            session.setPluginChunk (states[i % 2]);

        playing = false;
        player.join();
        ASSERT_TRUE (waitForLongImpulse (session, 20.0)); // the hundredth names the first
        burst = peak.get() - before;
    }

    std::cout << "[ figures  ] " << deliverable.label << " resident memory grew by " << burst
              << " MB over 100 restores while playing, " << one << " MB over one\n";
    // One load per restore would hold dozens of impulses' engines at once.
    EXPECT_LT (burst, 6.0 * juce::jmax (one, 100.0));
}

INSTANTIATE_TEST_SUITE_P (Deliverables, BatchHostRestores, ::testing::ValuesIn (deliverables),
                          [] (const ::testing::TestParamInfo<Deliverable>& info)
                          { return std::string (info.param.label); });

//==============================================================================
namespace
{
    class BatchHostExportAfterPlayback : public BatchHost, public ::testing::WithParamInterface<Deliverable>
    {
    };

    /** The Convolution playing the user impulse of that name in the attack
        chain only, and the Pitch Shifter after it: one loader, so the tail
        tells when the impulse plays. */
    juce::StringPairArray attackConvolutionAndPitchShifter (const juce::String& impulseName)
    {
        auto attributes = PatchedStates::convolutionAndPitchShifter (impulseName);
        attributes.set ("SUS_CONVOLUTION_INDEX", "0");
        attributes.set ("SUSTAIN_IMPULSE", "");
        attributes.set ("SUSTAIN_IMPULSE_FULL_PATH", "");
        return attributes;
    }
} // namespace

// A DAW that plays, then exports: prepare, the state naming a minute-long
// impulse (for the attack half), one or many real-time blocks, then the host switches to offline and
// renders without releasing or preparing the plug-in. The VST3 hears it with
// the next block; the VST2 hears it only when it asks the host's process level
// (JUCE's hosting answers it), so each block asks. The render waits for the
// impulse and equals a settled one, in process and through the host tool.
TEST_P (BatchHostExportAfterPlayback, TheRenderWaitsForTheImpulseAsASettledOneHearsIt)
{
    const auto& deliverable = GetParam();
    ASSERT_TRUE (writeLongImpulse ("Minute.wav", 59.0));
    const juce::TemporaryFile inputFile (".wav"), stateFile (".bin"), outputFile (".wav");
    auto quiet = noise (24000);
    quiet.applyGain (0.2f); // within full scale after the impulse, as a WAV file holds it
    ASSERT_TRUE (writeWav (inputFile.getFile(), quiet));
    const auto input = readWav (inputFile.getFile()); // as the tool reads it, 24-bit

    HostSession settled;
    ASSERT_EQ (settled.load (juce::File (deliverable.path), rate, blockSize), juce::String());
    const auto state = freshStateWith (settled, attackConvolutionAndPitchShifter ("Minute.wav"));
    ASSERT_TRUE (stateFile.getFile().replaceWithData (state.getData(), state.getSize()));
    ASSERT_TRUE (settled.setPluginChunk (state));
    ASSERT_TRUE (waitForLongImpulse (settled, 59.0));
    settled.prepare();
    const auto expected = settled.render (input);

    for (const auto realtimeBlocks : { 1, 600 })
    {
        HostSession daw; // real-time, prepared at once
        ASSERT_EQ (daw.load (juce::File (deliverable.path), rate, blockSize), juce::String());
        ASSERT_TRUE (daw.setPluginChunk (state));

        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();

        for (int i = 0; i < realtimeBlocks; ++i)
            daw.render (silence);

        daw.getPlugin()->setNonRealtime (true);
        const auto decibels = SignalMeasure::differenceDb (daw.render (input), expected);
        std::cout << "[ figures  ] " << deliverable.label << " export after " << realtimeBlocks
                  << " real-time blocks against the settled render: " << decibels << " dB\n";
        EXPECT_LT (decibels, -60.0) << realtimeBlocks << " real-time blocks";
    }

    const auto run = runToEnd ({ KALVORA_HOST_TOOL, "--plugin", deliverable.path, "--input",
                                 inputFile.getFile().getFullPathName(), "--load-state",
                                 stateFile.getFile().getFullPathName(), "--realtime-blocks", "600",
                                 "--no-message-loop", "--output", outputFile.getFile().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto rendered = readWav (outputFile.getFile());
    ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
    const auto decibels = SignalMeasure::differenceDb (rendered, expected);
    std::cout << "[ figures  ] host tool, " << deliverable.label
              << " export after 600 real-time blocks against the settled render: " << decibels << " dB\n";
    EXPECT_LT (decibels, -60.0);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, BatchHostExportAfterPlayback, ::testing::ValuesIn (deliverables),
                          [] (const ::testing::TestParamInfo<Deliverable>& info)
                          { return std::string (info.param.label); });

//==============================================================================
namespace
{
    struct EndCase
    {
        Deliverable deliverable;
        bool release, destroy;
    };

    void PrintTo (const EndCase& c, std::ostream* stream)
    {
        *stream << c.deliverable.label << (c.release ? " release" : "") << (c.destroy ? " destroy" : "");
    }

    class BatchHostEndDuringAWait : public BatchHost, public ::testing::WithParamInterface<EndCase>
    {
    };

    /** The number the tool printed after the first line that starts with
        lineStart, and after `after` within it; -1 when there is no such line. */
    double printedNumber (const juce::String& output, const juce::String& lineStart, const juce::String& after)
    {
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith (lineStart))
                return line.fromFirstOccurrenceOf (after, false, false).getDoubleValue();

        return -1.0;
    }
} // namespace

// A host that releases and or destroys the instance while an offline block
// waits for a minute-long impulse loading for 192 kHz (a user closing the
// session during an export), the block running on the host's render thread:
// neither call waits out the load, a release ends the block's wait (the block
// has left while the impulse is still loading, so the tail does not count it
// yet), and a destruction lets the block leave before anything it reads is
// freed. A VST3 is released through its component, as JUCE's hosting would
// wait for the block under its own lock.
TEST_P (BatchHostEndDuringAWait, ReleaseAndDestructionReturnAtOnce)
{
    const auto& [deliverable, release, destroy] = GetParam();
    ASSERT_TRUE (writeLongImpulse ("Minute.wav", 59.0));
    const juce::TemporaryFile stateFile (".bin");

    {
        HostSession fresh;
        ASSERT_EQ (fresh.load (juce::File (deliverable.path), rate, blockSize), juce::String());
        const auto state = freshStateWith (fresh, PatchedStates::convolutionAndPitchShifter ("Minute.wav"));
        ASSERT_TRUE (stateFile.getFile().replaceWithData (state.getData(), state.getSize()));
    }

    juce::StringArray command { KALVORA_HOST_TOOL, "--plugin", deliverable.path, "--rate", "192000", "--signal",
                                "noise", "--seconds", "1", "--load-state", stateFile.getFile().getFullPathName(),
                                "--non-realtime", "--no-message-loop" };

    if (release)
        command.addArray ({ "--release-during-render", "300" });

    if (destroy)
        command.addArray ({ "--destroy-during-render", "300" });

    // Bounded, and told apart from a crash (a block reading what the
    // destruction freed), which a plain run reports as a clean exit.
    const auto run = runBounded (command, {}, 120000, (rlim_t) 8 << 30);
    ASSERT_TRUE (run.exitedCleanly()) << run.describe();

    const auto released = release ? printedNumber (run.output, "released during the render", " in ") : 0.0;
    const auto destroyed = destroy ? printedNumber (run.output, "destroyed ", " in ") : 0.0;
    const auto stopped = printedNumber (run.output, "the render stopped ", "stopped ");
    std::cout << "[ figures  ] " << deliverable.label << " during an offline block's wait for a 59 s impulse at 192 kHz:"
              << (release ? " release " + juce::String (released, 1) + " ms" : juce::String())
              << (destroy ? " destruction " + juce::String (destroyed, 1) + " ms" : juce::String())
              << ", the render stopped " << stopped << " ms after it began\n";
    ASSERT_GE (released, 0.0) << run.output;
    ASSERT_GE (destroyed, 0.0) << run.output;
    ASSERT_GE (stopped, 0.0) << run.output;

    // Released, the block left before the impulse had loaded: a block that
    // waited out the load would leave it counted in the tail.
    if (release)
        EXPECT_LT (printedNumber (run.output, "tail when the render stopped: ", ": "), 30.0) << run.output;

    // Only a hang guard: the calls take milliseconds, the load seconds.
    EXPECT_LT (released + destroyed, 20000.0);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, BatchHostEndDuringAWait,
                          ::testing::Values (EndCase { deliverables[0], true, false }, EndCase { deliverables[0], true, true },
                                             EndCase { deliverables[1], true, false }, EndCase { deliverables[1], false, true },
                                             EndCase { deliverables[1], true, true }),
                          [] (const ::testing::TestParamInfo<EndCase>& info)
                          {
                              return std::string (info.param.deliverable.label) + (info.param.release ? "Release" : "")
                                     + (info.param.destroy ? "Destroy" : "");
                          });
