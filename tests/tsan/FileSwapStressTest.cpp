// Runs under ThreadSanitizer: opens, reads and impulse loads of a path that a
// thread keeps giving to a regular WAV file and to a FIFO, and convolutions
// removed while their loaders read that path. Nothing may wait on the FIFO:
// every open returns at once, and each read gives the WAV file or a refusal.

#include "velk/dsp/ConvolutionMessageQueue.h"
#include "velk/dsp/ConvolutionProcessor.h"
#include "velk/dsp/ImpulsePreparation.h"
#include "velk/files/BoundedFileReader.h"

#include "support/FileSwapper.h"
#include "support/ImpulseFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

using juce::velk::BoundedFileReader;
using juce::velk::ConvolutionProcessor;

namespace
{
    /** Seconds each stress test swaps for: long enough for thousands of swaps
        and opens, the ground on which a blocking open lost in every run tried. */
    constexpr double swapSeconds = 1.5;

    /** A stereo WAV impulse and its bytes, and the path that is swapped. */
    struct SwappedImpulse
    {
        SwappedImpulse()
        {
            const auto file = files.write ("source", ImpulseFiles::decayingNoise (2, length, 200.0, 5), 48000.0);
            EXPECT_TRUE (file.loadFileAsData (bytes));
            swapper = std::make_unique<FileSwapper> (path, bytes);
            EXPECT_TRUE (swapper->isReady());

            // What a loader that trims keeps of it.
            const auto read = juce::velk::ImpulsePreparation::loadFileToBuffer (file, 0);
            EXPECT_TRUE (read.isValid());
            trimmedLength = juce::velk::ImpulsePreparation::trimImpulseResponse (read.samples).getNumSamples();
        }

        static constexpr int length = 2000;
        int trimmedLength = 0;
        ImpulseFiles files;
        juce::MemoryBlock bytes;
        juce::File path { files.getFolder().getChildFile ("swapped.wav") };
        std::unique_ptr<FileSwapper> swapper;
    };
} // namespace

TEST (FileSwapStress, OpensAndReadsGiveTheRegularFileOrARefusalAndNeverWait)
{
    SwappedImpulse impulse;
    std::atomic<int> whole { 0 }, refused { 0 }, wrong { 0 };

    const auto readWhole = [&]
    {
        juce::MemoryBlock destination;
        const auto outcome = BoundedFileReader::read (impulse.path, 1 << 20, destination);

        // A refusal may name what the path was at the check or at the open.
        if (outcome == BoundedFileReader::Outcome::read)
            (destination == impulse.bytes ? whole : wrong)++;
        else
            (destination.isEmpty() ? refused : wrong)++;
    };

    const auto openAndRead = [&]
    {
        const auto stream = BoundedFileReader::openRegularFile (impulse.path);

        if (stream == nullptr)
        {
            ++refused;
            return;
        }

        juce::MemoryBlock destination;
        const auto ok = stream->getTotalLength() == (juce::int64) impulse.bytes.getSize()
                        && BoundedFileReader::readAll (*stream, 1 << 20, destination) && destination == impulse.bytes;
        (ok ? whole : wrong)++;
    };

    const auto decode = [&]
    {
        const auto result = juce::velk::ImpulsePreparation::loadFileToBuffer (impulse.path, 0);

        if (! result.isValid())
            ++refused;
        else if (result.samples.getNumSamples() == SwappedImpulse::length && result.samples.getNumChannels() == 2)
            ++whole;
        else
            ++wrong;
    };

    const auto run = runWhileSwapping (*impulse.swapper, swapSeconds, { readWhole, openAndRead, decode, readWhole });

    EXPECT_FALSE (run.someoneBlocked) << "an open waited on the FIFO";
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (whole + refused, run.operations);
    EXPECT_GT (run.swaps, 100);
    std::cout << run.operations << " opens over " << run.swaps << " swaps: " << whole.load() << " read whole, "
              << refused.load() << " refused" << std::endl;
}

TEST (FileSwapStress, LoaderLoadsGiveTheImpulseOrARefusalAndRemovalReturnsPromptly)
{
    // Each round creates a convolution, asks it for the swapped path a few
    // times and removes it while its loader is at work: a loader stuck in an
    // open would make the removal wait for ever.
    SwappedImpulse impulse;
    std::atomic<int> accepted { 0 }, refused { 0 }, wrong { 0 };
    std::mutex longestLock;
    double longestRemovalMs = 0.0;

    const auto round = [&]
    {
        auto processor = std::make_unique<ConvolutionProcessor> (256);
        processor->setLoadListener ([&] (const juce::velk::ConvolutionEngineQueue::LoadResult& result)
        {
            if (! result.accepted)
                ++refused;
            else if (result.samples != nullptr && result.samples->getNumSamples() == impulse.trimmedLength)
                ++accepted;
            else
                ++wrong;
        });
        processor->prepare ({ 48000.0, 256, 2 });

        for (int i = 0; i < 4; ++i)
        {
            processor->loadImpulseResponse (impulse.path.getFullPathName(), (juce::uint64) i + 1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        const auto start = std::chrono::steady_clock::now();
        processor.reset();
        const std::chrono::duration<double, std::milli> removal = std::chrono::steady_clock::now() - start;

        const std::lock_guard<std::mutex> lock (longestLock);
        longestRemovalMs = std::max (longestRemovalMs, removal.count());
    };

    const auto run = runWhileSwapping (*impulse.swapper, swapSeconds, { round, round });

    EXPECT_FALSE (run.someoneBlocked) << "a removal waited for a loader stuck on the FIFO";
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_GT (accepted + refused, 0);
    EXPECT_GT (run.operations, 0);

    // The removal waits for the loader, never kills it: every step looks at
    // the stop often, so even this sanitised build is back well within this.
    EXPECT_LT (longestRemovalMs, 10000.0);
    std::cout << run.operations << " removals, longest " << longestRemovalMs << " ms; " << accepted.load()
              << " loads accepted, " << refused.load() << " refused" << std::endl;
}
