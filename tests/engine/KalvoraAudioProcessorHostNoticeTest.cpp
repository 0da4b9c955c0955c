#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// What the processor tells its host (latency, display, program) reaches the
// plug-in format's listener on the message thread alone, whatever thread
// restores, prepares or changes parameters: the formats keep what they last
// told in plain fields. A restore or prepare off the message thread still
// returns with the latency told, as batch hosts read it at once. And an
// instance without an editor never starts the framework's shared Timer
// thread, which the framework kills by force when it is slow to stop.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** Stands in for a plug-in format's wrapper: records on which thread each
        notice arrives, and the latency the processor states then. */
    struct RecordingHost : juce::AudioProcessorListener
    {
        void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            threads.push_back (juce::Thread::getCurrentThreadId());
            onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());

            if (details.latencyChanged)
                lastLatency = processor->getLatencySamples();
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        int notices() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return (int) threads.size();
        }

        int noticesOffTheMessageThread() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return (int) std::count (onMessageThread.begin(), onMessageThread.end(), false);
        }

        mutable std::mutex mutex;
        std::vector<juce::Thread::ThreadID> threads;
        std::vector<bool> onMessageThread;
        std::atomic<int> lastLatency { -1 };
    };

    /** A state of the processor with its Pitch Shifter in the attack chain
        (on), or taken out (off), the only latency these states have. */
    juce::MemoryBlock shifterState (KalvoraAudioProcessor& processor, bool on)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        auto element = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        element->setAttribute ("ATT_PITCHSHIFTER_INDEX", on ? "0.0625" : "0.0");
        element->setAttribute ("ATT_PITCHSHIFTER_ACTIVE", on ? "1" : "0");
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*element, state);
        return state;
    }

    /** Runs the message loop until done() or ten seconds passed. */
    template <typename Condition>
    bool runMessageLoopUntil (Condition done)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;

        while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return done();
    }

    /** Framework threads of this process with that name (Linux names every
        thread in /proc/self/task/<id>/comm). */
    int countThreadsNamed (const juce::String& name)
    {
        int count = 0;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString().trim() == name)
                ++count;

        return count;
    }
} // namespace

//==============================================================================
TEST (KalvoraAudioProcessorHostNotices, EveryNoticeReachesTheHostOnTheMessageThread)
{
    ProcessorHarness harness (rate, blockSize);
    auto& processor = harness.processor;
    RecordingHost host;
    processor.addListener (&host);

    const auto withShifter = shifterState (processor, true);
    const auto withoutShifter = shifterState (processor, false);
    std::atomic<bool> done { false };
    std::atomic<int> wrongLatencies { 0 };

    // A host thread that restores and prepares while this (the message) thread
    // runs its loop, reading the latency the moment each call returns; and
    // parameter changes from it as automation would come.
    std::thread hostThread ([&]
    {
        for (int i = 0; i < 6; ++i)
        {
            const auto& state = i % 2 == 0 ? withShifter : withoutShifter;
            processor.setStateInformation (state.getData(), (int) state.getSize());
            wrongLatencies += processor.getLatencySamples() != processor.computeLatencySamples() ? 1 : 0;

            processor.prepareToPlay (rate, blockSize);
            wrongLatencies += processor.getLatencySamples() != processor.computeLatencySamples() ? 1 : 0;

            auto* active = processor.findParameter ("ATT_PITCHSHIFTER_ACTIVE");
            active->setValueNotifyingHost (active->getValue() > 0.5f ? 0.0f : 1.0f);
        }

        done = true;
    });

    ASSERT_TRUE (runMessageLoopUntil ([&] { return done.load(); }));
    hostThread.join();

    // The last parameter change (automation) is told through the watcher.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return host.lastLatency.load() == processor.computeLatencySamples(); }))
        << "the host holds " << host.lastLatency.load() << ", the parameters give " << processor.computeLatencySamples();

    EXPECT_GT (host.notices(), 6);
    EXPECT_EQ (host.noticesOffTheMessageThread(), 0) << "of " << host.notices() << " notices";
    EXPECT_EQ (wrongLatencies.load(), 0);
    processor.removeListener (&host);
}

// A parameter changed on the audio thread, where nothing may post a message,
// reaches the host through the watcher, with no call of reportLatencyToHost.
TEST (KalvoraAudioProcessorHostNotices, ALatencyChangedOnTheAudioThreadIsToldByTheMessageThread)
{
    ProcessorHarness harness (rate, blockSize);
    auto& processor = harness.processor;
    RecordingHost host;
    processor.addListener (&host);
    harness.setChainRow (ChainHalf::attack, EffectType::pitchShifter, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return host.lastLatency.load() > 0; }));
    const auto withShifter = host.lastLatency.load();

    std::thread audio ([&]
    {
        auto* active = processor.findParameter ("ATT_PITCHSHIFTER_ACTIVE");
        active->setValue (0.0f);
        active->sendValueChangedMessageToListeners (0.0f);
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
    });
    audio.join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return host.lastLatency.load() != withShifter; }));
    EXPECT_EQ (host.lastLatency.load(), processor.computeLatencySamples());
    EXPECT_EQ (host.noticesOffTheMessageThread(), 0);
    processor.removeListener (&host);
}

// Run in a fresh process of its own (the framework's Timer thread, once
// started by any test, lives until the program ends): the whole life of an
// instance that a host never opens the editor of, preset actions included,
// starts no "JUCE Timer" thread.
TEST (KalvoraAudioProcessorHostNotices, AnInstanceWithoutAnEditorStartsNoFrameworkTimerThread)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto lifeOfAnInstance = []
    {
        {
            ProcessorHarness harness (rate, blockSize);
            auto& processor = harness.processor;
            const auto state = shifterState (processor, true);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            processor.prepareToPlay (rate, blockSize);
            harness.process (ProcessorHarness::noise (8 * blockSize, 0.25f));
            harness.setNormalised ("ATT_PITCHSHIFTER_ACTIVE", 0.0f);

            const auto preset = processor.getPresetsFolder (true).getChildFile ("Timerless.kvp");
            processor.savePresetFile (preset);
            processor.loadPresetFile (preset);
            processor.loadDefaultPreset();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            processor.releaseResources();
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // _Exit: the count is the exit code, with no leak check of the framework left running.
        std::_Exit (countThreadsNamed ("JUCE Timer"));
    };

    EXPECT_EXIT (lifeOfAnInstance(), ::testing::ExitedWithCode (0), "")
        << "a non-zero code counts the framework Timer threads the instance started";
}
