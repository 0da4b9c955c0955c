#include "engine/PluginFolders.h"
#include "support/ImpulseFiles.h"
#include "support/MessageLoop.h"
#include "support/PeakMemory.h"
#include "support/PatchedStates.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"
#include "support/StuckLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// What a host gets right after it restores a state, with no message loop and
// before any block has run: an offline render hears the state's impulses from
// its first sample, whichever of prepare and restore comes first; the latency is
// the state's at once; and an impulse the state names that cannot be used here
// stays the state's choice.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    juce::velk::BackgroundMessageQueue& loaderOf (KalvoraAudioProcessor& processor, ChainHalf half)
    {
        return engineOf (processor.getEngines().convolution, half).getConvolution().getState().getMessageQueue();
    }

    bool waitForLoaders (KalvoraAudioProcessor& processor)
    {
        auto& convolutions = processor.getEngines().convolution;
        return engineOf (convolutions, ChainHalf::attack).waitForLoader (20000)
               && engineOf (convolutions, ChainHalf::sustain).waitForLoader (20000);
    }

    /** The state a fresh processor saves, with the Convolution playing the user
        impulse of that name in both chains and the Pitch Shifter in the attack chain. */
    juce::MemoryBlock convolutionState (const juce::String& impulseName)
    {
        KalvoraAudioProcessor fresh;
        juce::MemoryBlock saved;
        fresh.getStateInformation (saved);
        return PatchedStates::patch (saved, PatchedStates::convolutionAndPitchShifter (impulseName));
    }

    void restore (KalvoraAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** The reference render: the state restored, its impulses loaded, and the
        processor prepared afresh. False when the loaders did not finish. */
    bool renderSettled (const juce::MemoryBlock& state, const juce::AudioBuffer<float>& input,
                        juce::AudioBuffer<float>& rendered)
    {
        ProcessorHarness settled (rate, blockSize);
        restore (settled.processor, state);

        if (! waitForLoaders (settled.processor))
            return false;

        settled.processor.prepareToPlay (rate, blockSize);
        rendered = settled.process (input);
        return true;
    }

    /** Renders input offline while both halves' loaders are held, letting them
        go 100 ms into the block (which waits for them), and says how far the
        render lies from the expected one, printing the figure under its name. */
    double renderReleasingLoadersAgainst (ProcessorHarness& host, StuckLoader& attackStuck, StuckLoader& sustainStuck,
                                          const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& expected,
                                          const char* figureName)
    {
        auto releasing = std::async (std::launch::async, [&]
                                     {
                                         std::this_thread::sleep_for (std::chrono::milliseconds (100));
                                         attackStuck.release();
                                         sustainStuck.release();
                                     });

        const auto rendered = host.process (input);
        releasing.wait();

        const auto decibels = SignalMeasure::differenceDb (rendered, expected);
        std::cout << "[ figures  ] " << figureName << ": " << decibels << " dB\n";
        return decibels;
    }

    std::unique_ptr<juce::XmlElement> savedState (KalvoraAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    /** A fresh impulses folder with the user folder in it, removed afterwards. */
    class KalvoraAudioProcessorRestore : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            getPluginDataFolder().deleteRecursively();
            ASSERT_TRUE (user.createDirectory());
        }

        void TearDown() override { getPluginDataFolder().deleteRecursively(); }

        /** Half a second of decaying stereo noise as User/<name>. */
        juce::File writeHall (const juce::String& name = "Hall.wav")
        {
            const auto written = files.write ("hall", ImpulseFiles::decayingNoise (2, 24000, 6000.0), rate);
            const auto target = user.getChildFile (name);
            target.deleteRecursively();
            EXPECT_TRUE (written.moveFileTo (target));
            return target;
        }

        ImpulseFiles files;
        juce::File user = getImpulsesFolder().getChildFile ("User");
    };

    enum class Order
    {
        prepareThenRestore,
        restoreThenPrepare
    };

    class OfflineRenderAfterARestore : public KalvoraAudioProcessorRestore,
                                       public ::testing::WithParamInterface<Order>
    {
    };
} // namespace

//==============================================================================
// The loaders are held in a long read while the state is restored, and let go
// a moment after the render has begun: its first block waits for them.
TEST_P (OfflineRenderAfterARestore, HearsTheStatesImpulseFromItsFirstSample)
{
    writeHall();
    const auto state = convolutionState ("Hall.wav");
    const auto input = ProcessorHarness::noise (24000, 0.25f);

    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (renderSettled (state, input, expected));

    ProcessorHarness host (rate, blockSize); // prepared at once, as hosts do on creation
    auto& processor = host.processor;
    processor.setNonRealtime (true);

    {
        StuckLoader attackStuck (loaderOf (processor, ChainHalf::attack));
        StuckLoader sustainStuck (loaderOf (processor, ChainHalf::sustain));
        ASSERT_TRUE (attackStuck.isHolding() && sustainStuck.isHolding());

        restore (processor, state);

        if (GetParam() == Order::restoreThenPrepare)
            processor.prepareToPlay (rate, blockSize); // never waits for the loaders

        EXPECT_LT (renderReleasingLoadersAgainst (host, attackStuck, sustainStuck, input, expected,
                                                  "offline render right after the restore against the settled one"),
                   -60.0);
    }
}

INSTANTIATE_TEST_SUITE_P (KalvoraAudioProcessorOffline, OfflineRenderAfterARestore,
                          ::testing::Values (Order::prepareThenRestore, Order::restoreThenPrepare),
                          [] (const ::testing::TestParamInfo<Order>& info)
                          { return info.param == Order::prepareThenRestore ? "PrepareThenRestore" : "RestoreThenPrepare"; });

// A host that plays in real time is never held up by a loader, however long it
// reads: the blocks go on with what plays, and the impulse fades in later.
TEST_F (KalvoraAudioProcessorRestore, ARealtimeBlockNeverWaitsForAStuckLoader)
{
    writeHall();
    ProcessorHarness host (rate, blockSize);
    auto& processor = host.processor;

    StuckLoader attackStuck (loaderOf (processor, ChainHalf::attack));
    StuckLoader sustainStuck (loaderOf (processor, ChainHalf::sustain));
    ASSERT_TRUE (attackStuck.isHolding() && sustainStuck.isHolding());
    restore (processor, convolutionState ("Hall.wav"));

    // Far less than the offline bound: a block that waited would not be back.
    auto rendering = std::async (std::launch::async, [&] { host.process (ProcessorHarness::noise (4 * blockSize, 0.25f)); });
    ASSERT_EQ (rendering.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_TRUE (processor.getImpulseStatus (ChainHalf::attack).loading);
}

//==============================================================================
// The latency a state gives is the host's as soon as the state is restored, with
// no block processed and no message loop run; prepared first or not.
TEST_F (KalvoraAudioProcessorRestore, TheHostReadsTheLatencyOfARestoredStateAtOnce)
{
    writeHall();
    const auto state = convolutionState ("Hall.wav");

    ProcessorHarness preparedFirst (rate, blockSize);
    const auto shifterLatency = juce::roundToInt (
        engineOf (preparedFirst.processor.getEngines().pitchShifter, ChainHalf::attack).getLatencyInSamples());
    ASSERT_GT (shifterLatency, 0);
    EXPECT_EQ (preparedFirst.processor.getLatencySamples(), 0);
    restore (preparedFirst.processor, state);
    EXPECT_EQ (preparedFirst.processor.getLatencySamples(), shifterLatency);

    KalvoraAudioProcessor restoredFirst;
    restore (restoredFirst, state);
    restoredFirst.setRateAndBufferSizeDetails (rate, blockSize);
    restoredFirst.prepareToPlay (rate, blockSize);
    EXPECT_EQ (restoredFirst.getLatencySamples(), shifterLatency);

    // A single change is told by the message thread's timer, with no block run.
    preparedFirst.setPlain ("POWER", 0.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return preparedFirst.processor.getLatencySamples() == 0; }, 10000));
}

// Telling the host may lock and allocate, so the audio thread never does: a
// change it makes (or meets) is told from the message thread.
TEST (KalvoraAudioProcessorLatencyReport, TheAudioThreadNeverTellsTheHost)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                threads.push_back (std::this_thread::get_id());
        }

        std::vector<std::thread::id> threads;
    } listener;

    ProcessorHarness host (rate, blockSize);
    host.processor.addListener (&listener);

    std::thread audio ([&]
                       {
                           host.setChainRow (ChainHalf::attack, EffectType::pitchShifter, 0);
                           auto block = ProcessorHarness::noise (blockSize, 0.25f);
                           juce::MidiBuffer midi;

                           for (int i = 0; i < 4; ++i)
                               host.processor.processBlock (block, midi);
                       });
    audio.join();

    EXPECT_TRUE (listener.threads.empty());
    EXPECT_GT (host.processor.getChainLatencySamples(), 0);

    host.processor.reportLatencyToHost(); // what the message thread's timer does
    ASSERT_EQ (listener.threads.size(), 1u);
    EXPECT_EQ (listener.threads[0], std::this_thread::get_id());
    EXPECT_EQ (host.processor.getLatencySamples(), host.processor.getChainLatencySamples());
    host.processor.removeListener (&listener);
}

//==============================================================================
namespace
{
    enum class Unusable
    {
        missing,
        aFolder,
        notAudio
    };

    class AStateImpulseThatCannotBeUsed : public KalvoraAudioProcessorRestore,
                                          public ::testing::WithParamInterface<Unusable>
    {
    };
} // namespace

// A session opened where its impulse is away (another machine, a drive not
// mounted), unreadable or refused, while nothing else plays: the state saved
// again still names it, the status says why it does not play, and once the file
// is back the state saved meanwhile plays it.
TEST_P (AStateImpulseThatCannotBeUsed, StaysTheStatesChoiceUntilTheFileIsBack)
{
    const auto hall = user.getChildFile ("Hall.wav");

    if (GetParam() == Unusable::aFolder)
    {
        ASSERT_TRUE (hall.createDirectory());
    }
    else if (GetParam() == Unusable::notAudio)
    {
        ASSERT_TRUE (hall.replaceWithText ("not a sound"));
    }

    juce::MemoryBlock savedAway;

    {
        ProcessorHarness host (rate, blockSize);
        restore (host.processor, convolutionState ("Hall.wav"));
        ASSERT_TRUE (waitForLoaders (host.processor));

        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            const auto status = host.processor.getImpulseStatus (half);
            EXPECT_TRUE (status.playingPath.isEmpty());
            EXPECT_EQ (status.unplayablePath, hall.getFullPathName());
            EXPECT_TRUE (status.unplayableReason.isNotEmpty());
        }

        const auto saved = savedState (host.processor);
        EXPECT_EQ (saved->getStringAttribute ("ATTACK_IMPULSE"), "Hall.wav");
        EXPECT_EQ (saved->getStringAttribute ("SUSTAIN_IMPULSE"), "Hall.wav");
        EXPECT_EQ (saved->getStringAttribute ("ATTACK_IMPULSE_FULL_PATH"), "User/Hall.wav");
        EXPECT_EQ (saved->getStringAttribute ("SUSTAIN_IMPULSE_FULL_PATH"), "User/Hall.wav");
        host.processor.getStateInformation (savedAway);
    }

    hall.deleteRecursively();
    writeHall();

    ProcessorHarness host (rate, blockSize);
    restore (host.processor, savedAway);
    ASSERT_TRUE (waitForLoaders (host.processor));

    for (auto half : { ChainHalf::attack, ChainHalf::sustain })
    {
        const auto status = host.processor.getImpulseStatus (half);
        EXPECT_EQ (status.playingPath, hall.getFullPathName());
        EXPECT_TRUE (status.unplayablePath.isEmpty());
    }

    EXPECT_EQ (ProcessorHarness::storedImpulseLength (host.processor, ChainHalf::attack), 24000);
}

INSTANTIATE_TEST_SUITE_P (KalvoraAudioProcessorRestore, AStateImpulseThatCannotBeUsed,
                          ::testing::Values (Unusable::missing, Unusable::aFolder, Unusable::notAudio),
                          [] (const ::testing::TestParamInfo<Unusable>& info)
                          {
                              switch (info.param)
                              {
                                  case Unusable::missing: return "Missing";
                                  case Unusable::aFolder: return "AFolder";
                                  default:                return "NotAudio";
                              }
                          });

// The user's impulse that plays is what a state names; a state's impulse that
// cannot be used while it plays changes nothing of that.
TEST_F (KalvoraAudioProcessorRestore, AMissingImpulseWhileTheUsersImpulsePlaysLeavesTheStateNamingWhatPlays)
{
    const auto plate = writeHall ("Plate.wav");
    ProcessorHarness host (rate, blockSize);
    host.processor.loadAttackImpulse (plate);
    ASSERT_TRUE (waitForLoaders (host.processor));

    restore (host.processor, convolutionState ("Away.wav"));
    ASSERT_TRUE (waitForLoaders (host.processor));

    const auto status = host.processor.getImpulseStatus (ChainHalf::attack);
    EXPECT_EQ (status.playingPath, plate.getFullPathName());
    EXPECT_TRUE (status.unplayablePath.isEmpty());
    EXPECT_EQ (savedState (host.processor)->getStringAttribute ("ATTACK_IMPULSE"), "Plate.wav");
}

//==============================================================================
// A DAW that opens a session and exports at once: prepare, the state, a few
// real-time blocks, then the offline render. The real-time blocks neither wait
// nor use up the render's wait: its first block still hears the state's
// impulse from its first sample.
TEST_F (KalvoraAudioProcessorRestore, RealtimeBlocksBetweenTheRestoreAndAnOfflineRenderLeaveItsWait)
{
    writeHall();
    const auto state = convolutionState ("Hall.wav");
    const auto input = ProcessorHarness::noise (24000, 0.25f);

    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (renderSettled (state, input, expected));

    ProcessorHarness host (rate, blockSize);
    auto& processor = host.processor;

    StuckLoader attackStuck (loaderOf (processor, ChainHalf::attack));
    StuckLoader sustainStuck (loaderOf (processor, ChainHalf::sustain));
    ASSERT_TRUE (attackStuck.isHolding() && sustainStuck.isHolding());
    restore (processor, state);

    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();

    for (int i = 0; i < 3; ++i)
        host.process (silence);

    processor.setNonRealtime (true);
    EXPECT_LT (renderReleasingLoadersAgainst (host, attackStuck, sustainStuck, input, expected,
                                              "offline render after three real-time blocks against the settled one"),
               -60.0);
}

namespace
{
    /** Writes seconds of decaying stereo noise at 48 kHz as User/<name>. */
    juce::File writeLongImpulse (ImpulseFiles& files, const juce::String& name, double seconds)
    {
        const auto length = (int) (seconds * rate);
        const auto written = files.write (name, ImpulseFiles::decayingNoise (2, length, length / 4.0), rate);
        const auto target = getImpulsesFolder().getChildFile ("User").getChildFile (name);
        target.deleteRecursively();
        EXPECT_TRUE (written.moveFileTo (target));
        return target;
    }

} // namespace

// Restores that keep arriving while an offline block waits (a host's automation
// or undo during an export) each supersede the loads the block waits for: it
// waits for what was asked before it, never for what came after.
TEST_F (KalvoraAudioProcessorRestore, AnOfflineBlockNeverWaitsForRestoresThatCameAfterIt)
{
    writeLongImpulse (files, "First.wav", 10.0);
    writeLongImpulse (files, "Second.wav", 12.0);
    const juce::MemoryBlock states[] = { convolutionState ("First.wav"), convolutionState ("Second.wav") };

    ProcessorHarness host (rate, blockSize);
    auto& processor = host.processor;
    processor.setNonRealtime (true);
    restore (processor, states[0]);

    constexpr int maximumRestores = 2000; // 10 ms apart: far longer than a block that waits only for its own
    std::atomic<bool> blockDone { false };
    std::atomic<int> restores { 0 };

    auto restoring = std::async (std::launch::async, [&]
                                 {
                                     for (int i = 1; i <= maximumRestores && ! blockDone; ++i)
                                     {
                                         restore (processor, states[i % 2]);
                                         ++restores;
                                         std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                     }
                                 });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    host.process (ProcessorHarness::noise (blockSize, 0.25f));
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    const auto restoresDuringTheBlock = restores.load();
    blockDone = true;
    restoring.wait();

    std::cout << "[ figures  ] an offline block with restores arriving every 10 ms waited " << waited << " ms ("
              << restoresDuringTheBlock << " restores meanwhile)\n";
    EXPECT_LT (restoresDuringTheBlock, maximumRestores);
    ASSERT_TRUE (waitForLoaders (processor));
}

// A burst of restores (preset browsing with the arrows, a DAW's undo, program
// changes) while the host renders: only the newest impulse of each half is
// loaded, so the burst costs a few impulses' memory, not one per restore.
TEST_F (KalvoraAudioProcessorRestore, ABurstOfRestoresWhileRenderingCostsTheMemoryOfAFewImpulses)
{
    writeLongImpulse (files, "First.wav", 20.0);
    writeLongImpulse (files, "Second.wav", 24.0);
    const juce::MemoryBlock states[] = { convolutionState ("First.wav"), convolutionState ("Second.wav") };

    ProcessorHarness host (rate, blockSize);
    auto& processor = host.processor;
    std::atomic<bool> rendering { true };
    auto renderer = std::async (std::launch::async, [&]
                                {
                                    const auto input = ProcessorHarness::noise (blockSize, 0.25f);

                                    while (rendering)
                                    {
                                        host.process (input);
                                        std::this_thread::sleep_for (std::chrono::milliseconds (2));
                                    }
                                });

    const auto measure = [&] (int numRestores, double& growth)
    {
        ASSERT_TRUE (waitForLoaders (processor));
        const auto before = PeakMemory::residentMegabytes();
        PeakMemory peak;

        for (int i = 0; i < numRestores; ++i)
            restore (processor, states[i % 2]);

        ASSERT_TRUE (waitForLoaders (processor));
        growth = peak.get() - before;
    };

    double one = 0.0, burst = 0.0;
    measure (1, one);
    measure (100, burst);
    rendering = false;
    renderer.wait();

    std::cout << "[ figures  ] resident memory grew by " << burst << " MB over 100 restores, " << one
              << " MB over one\n";
    // One restore loads both halves; a burst may have a superseded load or two
    // under way beside them. One load per restore would be fifty times as much.
    EXPECT_LT (burst, 6.0 * std::max (one, 100.0));
}

//==============================================================================
namespace
{
    /** A VST2 host's side of the process level: the callback the format's client
        hands over answers with whatever level the test sets, as a host does on
        its audio thread. */
    struct Vst2Host
    {
        /** Hands the callback to the processor the way the VST2 client does: to
            a processor that takes it. False when the processor takes none. */
        bool connect (KalvoraAudioProcessor& processor)
        {
            auto* handler = dynamic_cast<juce::VSTCallbackHandler*> (&processor);

            if (handler == nullptr)
                return false;

            handler->handleVstHostCallbackAvailable (
                [this] (juce::int32 opcode, juce::int32, juce::pointer_sized_int, void*, float) -> juce::pointer_sized_int
                { return opcode == 23 ? level.load() : 0; }); // the process level's opcode
            return true;
        }

        static constexpr juce::pointer_sized_int unknown = 0, user = 1, realtime = 2, prefetch = 3, offline = 4;
        std::atomic<juce::pointer_sized_int> level { realtime };
    };

    class Vst2RenderAfterRealtimeBlocks : public KalvoraAudioProcessorRestore,
                                          public ::testing::WithParamInterface<int>
    {
    };
} // namespace

// A VST2 host that plays, then switches to offline and renders without
// resuming the plug-in, says so only when asked for its process level: every
// block asks, so the render waits for the state's impulses as a VST3's does.
TEST_P (Vst2RenderAfterRealtimeBlocks, HearsTheHostGoOfflineWithoutBeingResumed)
{
    writeHall();
    const auto state = convolutionState ("Hall.wav");
    const auto input = ProcessorHarness::noise (24000, 0.25f);

    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (renderSettled (state, input, expected));

    ProcessorHarness host (rate, blockSize);
    auto& processor = host.processor;
    Vst2Host vst2;
    ASSERT_TRUE (vst2.connect (processor)) << "the processor takes no VST2 host callback";

    StuckLoader attackStuck (loaderOf (processor, ChainHalf::attack));
    StuckLoader sustainStuck (loaderOf (processor, ChainHalf::sustain));
    ASSERT_TRUE (attackStuck.isHolding() && sustainStuck.isHolding());
    restore (processor, state);

    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();

    for (int i = 0; i < GetParam(); ++i)
        host.process (silence);

    EXPECT_FALSE (processor.isNonRealtime());
    vst2.level = Vst2Host::offline;
    const auto name = "VST2 offline render after " + juce::String (GetParam()) + " real-time blocks against the settled one";
    EXPECT_LT (renderReleasingLoadersAgainst (host, attackStuck, sustainStuck, input, expected, name.toRawUTF8()), -60.0);
    EXPECT_TRUE (processor.isNonRealtime());
}

INSTANTIATE_TEST_SUITE_P (KalvoraAudioProcessorOffline, Vst2RenderAfterRealtimeBlocks, ::testing::Values (1, 600),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return "After" + std::to_string (info.param) + "Blocks"; });

// The level a VST2 host answers is followed block by block, both ways, as a
// VST3's client sets the mode with every block: offline exactly when the host
// says offline; any other answer, "unknown" (a host without the opcode)
// included, is real time, where no block ever waits.
TEST (KalvoraAudioProcessorVst2ProcessLevel, FollowsTheHostsAnswerEveryBlock)
{
    ProcessorHarness host (rate, blockSize);
    Vst2Host vst2;
    ASSERT_TRUE (vst2.connect (host.processor));

    const struct
    {
        juce::pointer_sized_int answer;
        bool offline;
    } blocks[] = { { Vst2Host::realtime, false }, { Vst2Host::offline, true },  { Vst2Host::realtime, false },
                   { Vst2Host::offline, true },   { Vst2Host::unknown, false }, { Vst2Host::offline, true },
                   { Vst2Host::prefetch, false }, { Vst2Host::offline, true },  { Vst2Host::user, false } };

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (const auto& b : blocks)
    {
        vst2.level = b.answer;
        block.clear();
        host.processor.processBlock (block, midi);
        EXPECT_EQ (host.processor.isNonRealtime(), b.offline) << "answer " << (int) b.answer;
        host.processor.processBlockBypassed (block, midi);
        EXPECT_EQ (host.processor.isNonRealtime(), b.offline) << "answer " << (int) b.answer << ", bypassed";
    }
}

//==============================================================================
// Releasing the instance while an offline block waits for a loader (a host that
// stops an export, or closes the session) ends the wait at once: the release
// returns and so does the block. What was not loaded still settles before the
// first offline block after the next prepare.
TEST_F (KalvoraAudioProcessorRestore, ReleaseEndsAnOfflineBlocksWaitAtOnce)
{
    writeHall();
    const auto state = convolutionState ("Hall.wav");
    const auto input = ProcessorHarness::noise (24000, 0.25f);

    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (renderSettled (state, input, expected));

    ProcessorHarness host (rate, blockSize);
    auto& processor = host.processor;
    processor.setNonRealtime (true);

    StuckLoader attackStuck (loaderOf (processor, ChainHalf::attack));
    StuckLoader sustainStuck (loaderOf (processor, ChainHalf::sustain));
    ASSERT_TRUE (attackStuck.isHolding() && sustainStuck.isHolding());
    restore (processor, state);

    double blockEnded = 0.0;
    auto rendering = std::async (std::launch::async, [&]
                                 {
                                     host.process (ProcessorHarness::noise (blockSize, 0.25f));
                                     blockEnded = juce::Time::getMillisecondCounterHiRes();
                                 });

    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.releaseResources();
    const auto released = juce::Time::getMillisecondCounterHiRes() - start;

    // Far below the offline bound of a minute, which the loaders held here
    // would otherwise cost the block.
    const auto ended = rendering.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    std::cout << "[ figures  ] release during an offline block's wait took " << released << " ms; the block ended "
              << (ended ? juce::String (blockEnded - start, 1) + " ms after the release" : juce::String ("not within 20 s"))
              << "\n";
    EXPECT_TRUE (ended);

    if (! ended)
    {
        attackStuck.release();
        sustainStuck.release();
        rendering.wait();
        return;
    }

    processor.prepareToPlay (rate, blockSize);
    EXPECT_LT (renderReleasingLoadersAgainst (host, attackStuck, sustainStuck, input, expected,
                                              "offline render after a release that ended a wait, and a prepare"),
               -60.0);
}

namespace
{
    struct FixedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            return info;
        }
    };
} // namespace

// A host that destroys the instance while an offline block waits for a loader
// on another thread: the destruction ends the wait at once and frees nothing
// until the block has left, which the sanitizers of this build check. The
// block leaves silence; a block that comes after destruction began does
// nothing at all.
TEST_F (KalvoraAudioProcessorRestore, DestructionDuringAnOfflineBlocksWaitEndsItAndWaitsForTheBlock)
{
    writeHall();
    const auto state = convolutionState ("Hall.wav");
    FixedPlayHead playHead;

    auto processor = std::make_unique<KalvoraAudioProcessor>();
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    processor->setNonRealtime (true);

    StuckLoader attackStuck (loaderOf (*processor, ChainHalf::attack));
    StuckLoader sustainStuck (loaderOf (*processor, ChainHalf::sustain));
    ASSERT_TRUE (attackStuck.isHolding() && sustainStuck.isHolding());
    restore (*processor, state);

    auto* const instance = processor.get();
    auto block = ProcessorHarness::noise (blockSize, 0.25f);
    std::atomic<bool> entering { false };
    double blockEnded = 0.0;
    auto rendering = std::async (std::launch::async, [&, instance]
                                 {
                                     juce::MidiBuffer midi;
                                     entering = true;
                                     instance->processBlock (block, midi);
                                     blockEnded = juce::Time::getMillisecondCounterHiRes();
                                 });

    // The instance must not be gone before the block has come in: the host's
    // part of the contract.
    while (! entering)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    const auto destroyed = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_EQ (rendering.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    std::cout << "[ figures  ] destruction during an offline block's wait took " << destroyed
              << " ms; the block ended " << (blockEnded - start) << " ms after it began\n";
    // Far below the offline bound of a minute, which the held loaders would
    // otherwise cost.
    EXPECT_LT (destroyed, 20000.0);
    EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f);
}
