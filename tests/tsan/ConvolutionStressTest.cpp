// Runs under ThreadSanitizer: the convolution's loader queue, engine slot and
// cross-fades while several threads request impulses and the audio thread plays.

#include "velk/dsp/ConvolutionProcessor.h"

#include "support/ImpulseFiles.h"
#include "support/StuckLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using juce::velk::BackgroundMessageQueue;
using juce::velk::ConvolutionMessageQueue;
using juce::velk::ConvolutionProcessor;

namespace
{
    /** Decaying stereo noise impulses of the given lengths, then a broken WAV
        and a missing file: what the loads cycle through. */
    std::vector<juce::String> writeImpulses (ImpulseFiles& files, std::initializer_list<int> lengths)
    {
        std::vector<juce::String> paths;

        for (const int length : lengths)
            paths.push_back (files.write ("impulse" + juce::String (length),
                                          ImpulseFiles::decayingNoise (2, length, length / 4.0 + 1.0, length), 48000.0)
                                 .getFullPathName());

        paths.push_back (files.writeBytes ("broken.wav", juce::MemoryBlock ("RIFFnonsense", 12)).getFullPathName());
        paths.push_back (files.getFolder().getChildFile ("missing.wav").getFullPathName());
        return paths;
    }
} // namespace

TEST (ConvolutionStress, EveryCommandFromTwoProducersRunsExactlyOnce)
{
    // One producer may wait (a thread asking for loads), the other only tries
    // (the audio thread); the loader runs what both pushed.
    constexpr int perProducer = 5000;
    std::atomic<int> ran { 0 };
    int accepted[2] = {};

    {
        ConvolutionMessageQueue loader;
        auto& queue = loader.getQueue();
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;

        // Each pushes until its share is in, retrying when the queue is full or
        // (for the trying one) when the other holds the push lock.
        const auto produce = [&] (int producer)
        {
            while (accepted[producer] < perProducer && juce::Time::getMillisecondCounterHiRes() < deadline)
            {
                BackgroundMessageQueue::IncomingCommand command { [&ran] { ++ran; } };
                const bool pushed = producer == 0 ? queue.push (command) : queue.tryPush (command);
                EXPECT_NE (pushed, static_cast<bool> (command));

                if (pushed)
                    ++accepted[producer];
                else
                    std::this_thread::yield();
            }
        };

        std::thread waiting (produce, 0), trying (produce, 1);
        waiting.join();
        trying.join();

        while (queue.getNumUnfinished() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_EQ (accepted[0], perProducer);
    EXPECT_EQ (accepted[1], perProducer);
    EXPECT_EQ (ran.load(), accepted[0] + accepted[1]);
}

TEST (ConvolutionStress, LoadsFromTwoThreadsWhileTheAudioThreadPlays)
{
    ImpulseFiles files;
    const auto paths = writeImpulses (files, { 1, 300, 2000, 6000 });

    auto processor = std::make_unique<ConvolutionProcessor> (256);
    processor->prepare ({ 48000.0, 256, 2 });

    // The host never prepares while it processes: this lock stands for that rule.
    std::mutex host;
    std::atomic<bool> stop { false }, allFinite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        std::mt19937 random (11);
        std::uniform_real_distribution<float> value (-0.5f, 0.5f);

        while (! stop)
        {
            std::this_thread::yield(); // lets a waiting prepare in between blocks
            const std::lock_guard<std::mutex> lock (host);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, value (random));

            const auto block = juce::dsp::AudioBlock<float> (buffer);
            processor->process (block, block, blocks % 200 == 150);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        allFinite = false;

            ++blocks;
        }
    });

    const auto requestLoads = [&] (unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_int_distribution<size_t> pick (0, paths.size() - 1);
        std::uniform_int_distribution<int> pause (0, 4);

        for (int i = 0; i < 30; ++i)
        {
            processor->loadImpulseResponse (paths[pick (random)]);
            std::this_thread::sleep_for (std::chrono::milliseconds (pause (random)));
        }
    };

    std::thread first (requestLoads, 1u), second (requestLoads, 2u);

    for (const double rate : { 44100.0, 96000.0, 48000.0 })
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        const std::lock_guard<std::mutex> lock (host);
        processor->prepare ({ rate, 256, 2 });
    }

    first.join();
    second.join();
    EXPECT_TRUE (processor->waitForLoader (30000));

    const auto played = blocks.load();
    while (blocks < played + 50) // the last fade ends and its engine is handed back
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_EQ (processor->getState().getNumHeldDeletions(), 0);

    // Loads may still be running when the convolution goes: destruction waits.
    processor->loadImpulseResponse (paths[3]);
    processor.reset();
}

TEST (ConvolutionStress, ReportsComeOnceInOrderEndingWithTheNewestWhileAudioPlaysAndPrepareMeetsAStuckLoader)
{
    ImpulseFiles files;
    const auto paths = writeImpulses (files, { 1, 300, 2000 });

    auto processor = std::make_unique<ConvolutionProcessor> (256);
    processor->prepare ({ 48000.0, 256, 2 });

    // What a requester keeps of the reports: written on the loader thread, read here.
    std::mutex reportLock;
    std::vector<juce::uint64> reported;
    std::atomic<int> accepted { 0 };
    juce::StringArray refusals;
    processor->setLoadListener ([&] (const juce::velk::ConvolutionEngineQueue::LoadResult& result)
    {
        if (result.accepted && result.samples != nullptr && result.samples->getNumSamples() > 0)
            ++accepted;

        const std::lock_guard<std::mutex> lock (reportLock);
        reported.push_back (result.requestId);
        refusals.add (result.path.fromLastOccurrenceOf ("/", false, false) + ": " + result.refusal);
    });

    std::mutex host; // the host never prepares while it processes
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();

        while (! stop)
        {
            std::this_thread::yield();
            const std::lock_guard<std::mutex> lock (host);
            const auto block = juce::dsp::AudioBlock<float> (buffer);
            processor->process (block, block, false);
            ++blocks;
        }
    });

    // Requests are numbered and posted one at a time, as the plug-in does.
    std::mutex requestLock;
    juce::uint64 lastId = 0;
    const auto requestLoads = [&] (unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_int_distribution<size_t> pick (0, paths.size() - 1);

        for (int i = 0; i < 25; ++i)
        {
            {
                const std::lock_guard<std::mutex> lock (requestLock);
                processor->loadImpulseResponse (paths[pick (random)], ++lastId);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };

    std::thread first (requestLoads, 3u), second (requestLoads, 4u);

    {
        // A prepare that meets a loader stuck in a long command returns at once.
        StuckLoader stuck (processor->getState().getMessageQueue());
        EXPECT_TRUE (stuck.isHolding());
        const std::lock_guard<std::mutex> lock (host);
        processor->prepare ({ 44100.0, 256, 2 });
    }

    first.join();
    second.join();

    // The loader builds only the newest request, so under load the random
    // picks alone may end on a broken or missing file: the newest names a good
    // impulse, which must be built whatever was dropped before it.
    {
        const std::lock_guard<std::mutex> lock (requestLock);
        processor->loadImpulseResponse (paths[1], ++lastId);
    }

    EXPECT_TRUE (processor->waitForLoader (30000));

    stop = true;
    audio.join();

    // Requests superseded before or during their load are not reported; the
    // others are, once each, in the order they were asked, and the newest is.
    const std::lock_guard<std::mutex> lock (reportLock);
    ASSERT_FALSE (reported.empty());
    ASSERT_LE (reported.size(), (size_t) lastId);
    EXPECT_EQ (reported.back(), lastId);

    for (size_t i = 1; i < reported.size(); ++i)
        EXPECT_LT (reported[i - 1], reported[i]);

    EXPECT_GT (accepted.load(), 0) << refusals.joinIntoString ("\n");
    processor.reset();
}
