/*
 * Checks how the processor takes impulse files for its attack and sustain convolutions, from the
 * request to the audio that uses them. A request is made on the test's thread and read by the
 * half's loader queue, and its outcome is seen through the impulse status, the path getters, the
 * saved host state and the stored length. Tests that look at a request in flight first block the
 * queue with a StuckLoader, then let it go and wait for the loader before they read the final
 * status. The serial in the status counts finished requests, so tests compare it before and after
 * a step. The last two tests block both halves and bound how long preparing and destroying the
 * processor may take.
 */
#include "support/AllocationCounter.h"
#include "support/ImpulseFiles.h"
#include "support/ProcessorHarness.h"
#include "support/StuckLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>

namespace
{
    // The queue that runs the load commands of one half. It belongs to the processor's engine and
    // is returned by reference, so it must not be used once the processor is gone.
    juce::velk::BackgroundMessageQueue& loaderOf (KalvoraAudioProcessor& processor, ChainHalf half)
    {
        return engineOf (processor.getEngines().convolution, half).getConvolution().getState().getMessageQueue();
    }

    // Call this before reading a final status, and check the result: a false return means that
    // what the test reads next may still belong to the previous impulse.
    bool waitForLoader (KalvoraAudioProcessor& processor, ChainHalf half)
    {
        return engineOf (processor.getEngines().convolution, half).waitForLoader (20000);
    }

    /** The impulse attributes of the host state the processor saves now. */
    std::pair<juce::String, juce::String> savedAttackImpulse (KalvoraAudioProcessor& processor)
    {
        // Takes the road a host's save takes, binary block to XML, so the tests see what would
        // really be stored. The first of the pair is the file name, the second the full path. Data
        // that does not parse gives two empty strings, which then fail the caller's comparison
        // with a file name instead of crashing the test.
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto element = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

        if (element == nullptr)
            return {};

        return { element->getStringAttribute ("ATTACK_IMPULSE"), element->getStringAttribute ("ATTACK_IMPULSE_FULL_PATH") };
    }

    /** 0.25 s of sound between 0.1 s of silence on each side, at 44.1 kHz:
        the loader keeps exactly the 11025 samples of sound. */
    juce::AudioBuffer<float> paddedSound()
    {
        juce::AudioBuffer<float> buffer (2, 4410 + 11025 + 4410);
        buffer.clear();

        // The level falls in a line from 0.5 to just above 0.25 (at i = 11024: 0.5 * (1 -
        // 0.49995)), so the sound has no quiet edge that trimming could eat into and its first
        // sample is known exactly. The right channel is the left one inverted, so swapped or
        // merged channels would show.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 11025; ++i)
                buffer.setSample (ch, 4410 + i, (ch == 0 ? 0.5f : -0.5f) * (1.0f - 0.5f * (float) i / 11025.0f));

        return buffer;
    }

    /** Writes a sound with silent ends and lets the attack half's loader
        accept it; the file then plays. */
    juce::File playAttackImpulse (ImpulseFiles& files, KalvoraAudioProcessor& processor)
    {
        const auto playing = files.write ("playing", paddedSound(), 44100.0);
        processor.loadAttackImpulse (playing);
        // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in
        // a function that returns a file.
        EXPECT_TRUE (waitForLoader (processor, ChainHalf::attack));
        return playing;
    }
} // namespace

TEST (KalvoraAudioProcessorImpulses, FoldersLieUnderTheUserConfigurationFolder)
{
    // The test process's own temporary home, never the real user's.
    const auto home = juce::File (juce::String (std::getenv ("HOME")));
    const auto config = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    // Both of these must be fatal. The test goes on to create, overwrite and recursively delete
    // folders below this place, so it has to stop here if the configuration folder is not inside
    // the temporary home.
    ASSERT_TRUE (config.isAChildOf (home));
    ASSERT_TRUE (home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));

    EXPECT_EQ (getPluginDataFolder().getFullPathName(), config.getChildFile ("Ostrelmarque").getChildFile ("Kalvora").getFullPathName());
    EXPECT_EQ (getImpulsesFolder().getFullPathName(), getPluginDataFolder().getChildFile ("Impulses").getFullPathName());
    EXPECT_FALSE (getPluginDataFolder().exists()); // nothing is created

    EXPECT_FALSE (impulsesFolderExists());
    // Creates the parent alone, so that a plain file can take the name of the impulses folder. A
    // check that only asked whether something exists there would wrongly say yes.
    ASSERT_TRUE (getImpulsesFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (getImpulsesFolder().replaceWithText ("a file, not a folder"));
    EXPECT_FALSE (impulsesFolderExists());
    ASSERT_TRUE (getImpulsesFolder().deleteFile());
    ASSERT_TRUE (getImpulsesFolder().createDirectory());
    EXPECT_TRUE (impulsesFolderExists());
    // Leaves the home as it was found: the check above that the data folder does not exist would
    // fail on a repeated run in the same process otherwise.
    getPluginDataFolder().deleteRecursively();
}

TEST (KalvoraAudioProcessorImpulses, LoadingAFileHandsItToItsHalfAndRemembersThePath)
{
    // Declared before the harness and so destroyed after it: the folder helper outlives the
    // processor whose loaders read from it.
    ImpulseFiles files;
    ProcessorHarness harness (48000.0, 256);
    auto& processor = harness.processor;
    EXPECT_EQ (processor.getAttackImpulsePath(), juce::String());
    EXPECT_EQ (processor.getSustainImpulsePath(), juce::String());

    // The lengths differ, 300 and 700 samples, so that a file handed to the wrong half shows in
    // the stored length. Both are at the processor's own 48 kHz.
    const auto attack = files.write ("attack", ImpulseFiles::decayingNoise (2, 300, 50.0), 48000.0);
    const auto sustain = files.write ("sustain", ImpulseFiles::decayingNoise (2, 700, 100.0), 48000.0);

    // While the loader reads it, the file handed over is the one named; once
    // accepted, the one that plays.
    processor.loadAttackImpulse (attack);
    EXPECT_EQ (processor.getAttackImpulsePath(), attack.getFullPathName());
    EXPECT_EQ (processor.getSustainImpulsePath(), juce::String());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300);
    // A half that was given no file reports a length of 1, so this shows that the attack load did
    // not reach the sustain half.
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 1);

    EXPECT_EQ (processor.getAttackImpulsePath(), attack.getFullPathName());

    processor.loadSustainImpulse (sustain);
    EXPECT_EQ (processor.getSustainImpulsePath(), sustain.getFullPathName());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 700);
    EXPECT_EQ (processor.getSustainImpulsePath(), sustain.getFullPathName());

    // What does not name an existing file changes nothing.
    for (const auto& file : { files.getFolder().getChildFile ("missing.wav"), files.getFolder(), juce::File() })
    {
        processor.loadAttackImpulse (file);
        processor.loadSustainImpulse (file);
    }

    // Path and stored length are checked together: a request that was dropped from the path but
    // still cleared the engine would pass the first check alone.
    EXPECT_EQ (processor.getAttackImpulsePath(), attack.getFullPathName());
    EXPECT_EQ (processor.getSustainImpulsePath(), sustain.getFullPathName());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 700);
}

TEST (KalvoraAudioProcessorImpulses, ProcessBlockNeverAllocatesOrFreesWhileImpulsesArrive)
{
    ImpulseFiles files;
    ProcessorHarness harness (48000.0, 512);
    auto& processor = harness.processor;
    harness.setChainRow (ChainHalf::attack, EffectType::convolution, 0);
    harness.setChainRow (ChainHalf::sustain, EffectType::convolution, 0);
    harness.setPlain ("ATT_CONVOLUTION_PREDELAY", 20.0f);
    harness.setPlain ("SUS_CONVOLUTION_MIX", 80.0f);

    juce::AudioBuffer<float> block = ProcessorHarness::noise (512, 0.3f);
    juce::MidiBuffer midi;
    // Run before any counter exists, as the work that follows a chain change is not what this test
    // measures.
    processor.processBlock (block, midi); // the update pass after the chain change

    // The two files differ in length, channels and rate: 0.5 s of stereo at 48 kHz against about
    // 20 ms of mono at 44.1 kHz. Loading them in both orders makes each half go from one to the
    // other.
    const auto longer = files.write ("longer", ImpulseFiles::decayingNoise (2, 24000, 4000.0), 48000.0);
    const auto shorter = files.write ("shorter", ImpulseFiles::decayingNoise (1, 900, 100.0), 44100.0);

    for (const auto& [attack, sustain] : { std::pair { longer, shorter }, std::pair { shorter, longer } })
    {
        processor.loadAttackImpulse (attack);
        processor.loadSustainImpulse (sustain);
        // Both loaders must be done before the counter is made. Otherwise their own allocations
        // could overlap with the measured blocks, and the new impulses might arrive after the last
        // of them.
        ASSERT_TRUE (engineOf (processor.getEngines().convolution, ChainHalf::attack).waitForLoader (20000));
        ASSERT_TRUE (engineOf (processor.getEngines().convolution, ChainHalf::sustain).waitForLoader (20000));

        // The 20 blocks are 10240 samples, about 213 ms at 48 kHz, which has to be long enough for
        // the whole change of engines. If the fade is made longer, raise the number of blocks with
        // it, or the handing back of the old engines falls outside the count.
        AllocationCounter counter;
        for (int i = 0; i < 20; ++i) // installation, the whole fade, the old engines handed back
            processor.processBlock (block, midi);

        EXPECT_EQ (counter.count(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }

    // The block is processed in place, each output being the next input, so after 41 passes a NaN
    // or infinity from an earlier pass would most likely still be there.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (c, i)));
}

//==============================================================================
TEST (KalvoraAudioProcessorImpulses, AnAcceptedLoadIsWhatPlaysWithTheLengthAndSamplesTheLoaderKept)
{
    ImpulseFiles files;
    ProcessorHarness harness (48000.0, 256);
    auto& processor = harness.processor;

    // The starting point for the checks below: serial 0 means that no request has finished yet,
    // and there is no sample buffer to look at.
    const auto initial = processor.getImpulseStatus (ChainHalf::attack);
    EXPECT_EQ (initial.playingPath, juce::String());
    EXPECT_EQ (initial.playingSamples, nullptr);
    EXPECT_EQ (initial.serial, 0u);
    EXPECT_FALSE (initial.loading);

    const auto file = files.write ("padded", paddedSound(), 44100.0);
    processor.loadAttackImpulse (file);
    ASSERT_TRUE (waitForLoader (processor, ChainHalf::attack));

    const auto status = processor.getImpulseStatus (ChainHalf::attack);
    EXPECT_EQ (status.playingPath, file.getFullPathName());
    EXPECT_DOUBLE_EQ (status.playingSeconds, 0.25); // trimmed, at the file's own rate
    EXPECT_EQ (status.playingSampleRate, 44100.0);
    ASSERT_NE (status.playingSamples, nullptr);
    EXPECT_EQ (status.playingSamples->getNumChannels(), 2);
    // The samples in the status are those of the file after trimming, before any change of rate:
    // at the processor's 48 kHz the same 0.25 s would be 12000 samples.
    EXPECT_EQ (status.playingSamples->getNumSamples(), 11025);
    EXPECT_NEAR (status.playingSamples->getSample (0, 0), 0.5f, 1.0e-5f);
    EXPECT_NEAR (status.playingSamples->getSample (1, 0), -0.5f, 1.0e-5f);
    EXPECT_EQ (status.serial, 1u);
    EXPECT_FALSE (status.loading);
    EXPECT_EQ (status.refusedPath, juce::String());
    EXPECT_EQ (status.refusalReason, juce::String());

    // The other half heard nothing of it.
    EXPECT_EQ (processor.getImpulseStatus (ChainHalf::sustain).serial, 0u);
    EXPECT_EQ (processor.getImpulseStatus (ChainHalf::sustain).playingPath, juce::String());
}

TEST (KalvoraAudioProcessorImpulses, ALoadInFlightIsWhatTheStateNamesAndARefusalNamesWhatPlaysAgain)
{
    ImpulseFiles files;
    ProcessorHarness harness (48000.0, 256);
    auto& processor = harness.processor;

    const auto playing = playAttackImpulse (files, processor);
    // Kept to compare with after each refusal, which must leave the playing impulse untouched.
    const auto before = processor.getImpulseStatus (ChainHalf::attack);

    // Both files exist, so the check for a missing path lets them through and it takes the loader
    // to refuse them. The first has no audio header at all; the second has the RIFF and WAVE
    // marks, then nonsense.
    for (const auto& refused : { files.writeBytes ("text.wav", juce::MemoryBlock ("just some words\n", 16)),
                                 files.writeBytes ("broken.wav", juce::MemoryBlock ("RIFF....WAVEnonsense", 20)) })
    {
        // Read anew in each round, as the refusal of the round before has already raised it by
        // one.
        const auto serial = processor.getImpulseStatus (ChainHalf::attack).serial;

        {
            // The inner scope matters: the holder has to be gone before the wait below, which
            // could not succeed while the queue is blocked.
            StuckLoader stuck (loaderOf (processor, ChainHalf::attack));
            ASSERT_TRUE (stuck.isHolding());
            processor.loadAttackImpulse (refused);

            // Not read yet: a state saved now must keep the file it was asked for.
            const auto inFlight = processor.getImpulseStatus (ChainHalf::attack);
            EXPECT_TRUE (inFlight.loading);
            EXPECT_EQ (inFlight.serial, serial);
            EXPECT_EQ (inFlight.playingPath, playing.getFullPathName());
            // The getter and the status part ways here: the getter names the file asked for, while
            // playingPath still names the one that is heard.
            EXPECT_EQ (processor.getAttackImpulsePath(), refused.getFullPathName());
            EXPECT_EQ (savedAttackImpulse (processor).first, refused.getFileName());
        }

        ASSERT_TRUE (waitForLoader (processor, ChainHalf::attack));
        const auto after = processor.getImpulseStatus (ChainHalf::attack);
        EXPECT_FALSE (after.loading);
        EXPECT_EQ (after.serial, serial + 1);
        EXPECT_EQ (after.refusedPath, refused.getFullPathName());
        EXPECT_TRUE (after.refusalReason.isNotEmpty());

        // What played before plays on, and the state names it again.
        EXPECT_EQ (after.playingPath, playing.getFullPathName());
        // Compares the pointers, not the contents: the refusal must leave the very same buffer in
        // place, not an equal copy loaded again.
        EXPECT_EQ (after.playingSamples, before.playingSamples);
        EXPECT_EQ (after.playingSeconds, before.playingSeconds);
        EXPECT_EQ (processor.getAttackImpulsePath(), playing.getFullPathName());
        EXPECT_EQ (savedAttackImpulse (processor).first, playing.getFileName());
        EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 11025);
    }

    // The next accepted file clears the refusal.
    const auto next = files.write ("next", ImpulseFiles::spike (1, 100, 10), 48000.0);
    processor.loadAttackImpulse (next);
    ASSERT_TRUE (waitForLoader (processor, ChainHalf::attack));
    const auto accepted = processor.getImpulseStatus (ChainHalf::attack);
    EXPECT_EQ (accepted.playingPath, next.getFullPathName());
    EXPECT_EQ (accepted.refusedPath, juce::String());
    EXPECT_EQ (accepted.refusalReason, juce::String());
}

TEST (KalvoraAudioProcessorImpulses, APathThatNamesNoFileIsRefusedAtOnceWithoutReachingTheLoader)
{
    ImpulseFiles files;
    ProcessorHarness harness (48000.0, 256);
    auto& processor = harness.processor;

    const auto playing = playAttackImpulse (files, processor);

    // With the loader held, only an answer given on this thread can arrive.
    StuckLoader stuck (loaderOf (processor, ChainHalf::attack));
    ASSERT_TRUE (stuck.isHolding());

    const auto missing = files.getFolder().getChildFile ("missing.wav");
    // Each path is paired with the message the processor gives for it, taken from its own
    // constants so that a new wording needs no change here.
    const struct
    {
        juce::File file;
        const char* reason;
    } cases[] = { { missing, KalvoraAudioProcessor::missingImpulseMessage },
                  { files.getFolder(), KalvoraAudioProcessor::notAFileImpulseMessage } };

    for (const auto& c : cases)
    {
        const auto serial = processor.getImpulseStatus (ChainHalf::attack).serial;
        processor.loadAttackImpulse (c.file);

        const auto status = processor.getImpulseStatus (ChainHalf::attack);
        // The loader is blocked, so a serial that has already risen shows that the refusal was
        // given inside the call. It counts as a finished request like one that was read.
        EXPECT_EQ (status.serial, serial + 1) << c.reason;
        EXPECT_FALSE (status.loading);
        EXPECT_EQ (status.refusedPath, c.file.getFullPathName());
        EXPECT_EQ (status.refusalReason, juce::String (c.reason));
        EXPECT_EQ (status.playingPath, playing.getFullPathName());
        EXPECT_EQ (processor.getAttackImpulsePath(), playing.getFullPathName());
    }

    // An empty path is no request at all.
    const auto serial = processor.getImpulseStatus (ChainHalf::attack).serial;
    processor.loadAttackImpulse (juce::File());
    EXPECT_EQ (processor.getImpulseStatus (ChainHalf::attack).serial, serial);
    // Also covers the two refused paths: had either been queued, it would be waiting behind the
    // held command and the number would be higher.
    EXPECT_EQ (loaderOf (processor, ChainHalf::attack).getNumUnfinished(), 1); // only the held command
}

TEST (KalvoraAudioProcessorImpulses, EachFinishedRequestCountsOnceAndOnlyTheNewestNamesTheState)
{
    ImpulseFiles files;
    ProcessorHarness harness (48000.0, 256);
    auto& processor = harness.processor;
    const auto first = files.write ("first", ImpulseFiles::spike (1, 300, 10), 48000.0);
    const auto second = files.write ("second", ImpulseFiles::spike (1, 300, 20), 48000.0);

    {
        StuckLoader stuck (loaderOf (processor, ChainHalf::sustain));
        // Without the hold the first file could be read before the second is asked for, and the
        // serial would then end at 2 instead of 1.
        ASSERT_TRUE (stuck.isHolding());
        processor.loadSustainImpulse (first);
        processor.loadSustainImpulse (second);
        EXPECT_EQ (processor.getSustainImpulsePath(), second.getFullPathName());
        EXPECT_TRUE (processor.getImpulseStatus (ChainHalf::sustain).loading);
    }

    // The first was superseded before its load started: only the second ran
    // and was reported, and it finishes the first's request too.
    ASSERT_TRUE (waitForLoader (processor, ChainHalf::sustain));
    const auto status = processor.getImpulseStatus (ChainHalf::sustain);
    // Two requests but one report, so the serial is not a count of calls: code that waits for its
    // own request must not expect one step for each.
    EXPECT_EQ (status.serial, 1u);
    EXPECT_FALSE (status.loading);
    EXPECT_EQ (status.playingPath, second.getFullPathName());
    EXPECT_EQ (processor.getSustainImpulsePath(), second.getFullPathName());
}

//==============================================================================
TEST (KalvoraAudioProcessorImpulses, PrepareAndAudioGoOnWhileBothLoadersAreStuck)
{
    ImpulseFiles files;
    ProcessorHarness harness (48000.0, 512);
    auto& processor = harness.processor;
    harness.setChainRow (ChainHalf::attack, EffectType::convolution, 0);
    harness.setChainRow (ChainHalf::sustain, EffectType::convolution, 0);
    // Lets the processor take up the new chains before the loaders are blocked, so that the
    // convolutions are in use for the blocks below.
    harness.settle (512);

    StuckLoader attackStuck (loaderOf (processor, ChainHalf::attack));
    StuckLoader sustainStuck (loaderOf (processor, ChainHalf::sustain));
    ASSERT_TRUE (attackStuck.isHolding() && sustainStuck.isHolding());

    const auto file = files.write ("waiting", ImpulseFiles::decayingNoise (2, 2000, 300.0), 48000.0);
    processor.loadAttackImpulse (file);
    processor.loadSustainImpulse (file);

    // prepareToPlay never waits for a convolution's loader, stuck or not.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Run on another thread so that the wait can be bounded. The loaders are not released until
    // later, so a prepare that waited for them could not be ready here. The new rate, 44.1 kHz
    // after 48, makes it a real change and not a repeat.
    auto preparing = std::async (std::launch::async, [&processor] { processor.prepareToPlay (44100.0, 512); });
    ASSERT_EQ (preparing.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    std::cout << "[ figures  ] prepareToPlay with both loaders stuck returned in " << elapsed << " ms\n";

    // The audio thread never waits for the loaders either.
    juce::AudioBuffer<float> block = ProcessorHarness::noise (512, 0.3f);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
        processor.processBlock (block, midi);

    // Shows that the loaders were still blocked through the prepare and all 20 blocks; if loading
    // had ended earlier, the test would have proved nothing.
    EXPECT_TRUE (processor.getImpulseStatus (ChainHalf::attack).loading);
    EXPECT_EQ (processor.getAttackImpulsePath(), file.getFullPathName());

    attackStuck.release();
    sustainStuck.release();
    ASSERT_TRUE (waitForLoader (processor, ChainHalf::attack));
    ASSERT_TRUE (waitForLoader (processor, ChainHalf::sustain));
    // The requests were made before the change of rate and must survive it: each half ends up with
    // the file it was asked for, with no second request.
    EXPECT_EQ (processor.getImpulseStatus (ChainHalf::attack).playingPath, file.getFullPathName());
    EXPECT_EQ (processor.getImpulseStatus (ChainHalf::sustain).playingPath, file.getFullPathName());
}

TEST (KalvoraAudioProcessorImpulses, RemovingThePluginDuringLongReadsReturnsPromptly)
{
    // Held by a pointer instead of the harness, because the test itself has to choose when, and on
    // which thread, the processor is destroyed.
    auto processor = std::make_unique<KalvoraAudioProcessor>();
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    // Reads that only end when told to, in both halves at once.
    StuckLoader attackStuck (loaderOf (*processor, ChainHalf::attack));
    StuckLoader sustainStuck (loaderOf (*processor, ChainHalf::sustain));
    // If a loader were not really held, the destruction below would be quick for the wrong reason.
    ASSERT_TRUE (attackStuck.isHolding() && sustainStuck.isHolding());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The holders stay alive past the processor, since sawExit is asked after it is gone. Ten
    // seconds is the limit that fails the test; the time printed is for information.
    auto removing = std::async (std::launch::async, [&processor] { processor.reset(); });
    ASSERT_EQ (removing.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    std::cout << "[ figures  ] the processor was destroyed during two stuck reads in "
              << juce::Time::getMillisecondCounterHiRes() - start << " ms\n";

    // This test calls no release, so the held reads must have ended because the destruction asked
    // them to. A prompt return alone would not tell that from reads simply left behind.
    EXPECT_TRUE (attackStuck.sawExit());
    EXPECT_TRUE (sustainStuck.sawExit());
}
