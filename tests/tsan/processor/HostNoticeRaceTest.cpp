#include "engine/KalvoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The plug-in formats keep what they last told their host in plain fields
// that every notice writes (the VST3 controller's lastLatencySamples, the VST2
// wrapper's HostChangeUpdater). The listener below keeps its own the same
// way, so ThreadSanitizer reports any two threads that tell the host at once:
// here one thread restores states while the message thread changes the
// latency and reports it, as its latency poll did.

namespace
{
    /** Stands in for a format's wrapper: plain fields, written by every notice. */
    struct WrapperLikeListener : juce::AudioProcessorListener
    {
        void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
        {
            ++notices;

            if (details.latencyChanged && processor->getLatencySamples() != lastLatencySamples)
                lastLatencySamples = processor->getLatencySamples();
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        int notices = 0;
        int lastLatencySamples = 0;
    };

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
} // namespace

TEST (HostNoticeRace, RestoresOnOneThreadWhileTheMessageThreadReportsTheLatency)
{
    KalvoraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    WrapperLikeListener wrapper;
    processor.addListener (&wrapper);

    const juce::MemoryBlock states[] = { shifterState (processor, true), shifterState (processor, false) };
    std::atomic<bool> restoring { true };

    std::thread host ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            const auto& state = states[i % 2];
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        restoring = false;
    });

    // The message thread: parameter changes that move the latency, the report
    // of it, and the message loop that delivers what other threads asked for.
    auto* active = processor.findParameter ("ATT_PITCHSHIFTER_ACTIVE");
    bool on = false;

    while (restoring)
    {
        on = ! on;
        active->setValue (on ? 1.0f : 0.0f);
        active->sendValueChangedMessageToListeners (on ? 1.0f : 0.0f);
        processor.reportLatencyToHost();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    processor.removeListener (&wrapper);

    EXPECT_GT (wrapper.notices, 0);
}
