/*
 * Checks how an impulse response travels from a request, through a loader that runs commands, to a
 * finished engine that is taken from a slot. The builder keeps the stored impulse at its own rate
 * and a prepared one at the current rate, and a new engine reaches the slot after a successful
 * build. Many tests first take the engine out, so that a later null proves nothing new arrived.
 * Tests with a stopped loader decide themselves when commands run; those with a live loader wait
 * until it is idle before looking at results.
 */
#include "velk/dsp/ConvolutionEngineQueue.h"
#include "velk/dsp/ConvolutionMessageQueue.h"

#include "support/ConvolutionReference.h"
#include "support/ImpulseFiles.h"
#include "support/StuckLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace juce::velk;
using namespace convolution_reference;

namespace
{
    using Engine = MultichannelConvolutionEngine;

    /** Channel 0 of an engine's output for a mono signal on both channels. */
    std::vector<float> runEngine (Engine& engine, const std::vector<float>& x, int blockSize)
    {
        // The engine works in place on these copies, so the caller's signal stays intact for
        // comparison.
        std::vector<float> left (x), right (x);
        float* channels[] = { left.data(), right.data() };

        for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
        {
            // The last block may be shorter: 1000 samples in blocks of 64 make 15 full blocks and
            // one of 40.
            const auto n = std::min ((size_t) blockSize, x.size() - start);
            juce::dsp::AudioBlock<float> block (channels, 2, start, n);
            engine.processSamples (block, block);
        }

        return left;
    }

    std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        const auto* p = buffer.getReadPointer (channel);
        // Two pointers select the vector's range constructor, so this is a copy of the samples
        // that outlives the buffer.
        return { p, p + buffer.getNumSamples() };
    }

    /** Waits until the loader has run every queued command. */
    bool waitUntilIdle (BackgroundMessageQueue& queue)
    {
        // Gives up after 5000 sleeps of at least a millisecond, so a stuck loader fails the test
        // instead of hanging it. It needs a running loader thread, since nothing here pops
        // commands.
        for (int i = 0; i < 5000 && queue.getNumUnfinished() > 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return queue.getNumUnfinished() == 0;
    }

    // A window that starts and ends at zero and rises to the amplitude in the middle. The length
    // must be at least 2, because the phase is divided by length - 1.
    juce::AudioBuffer<float> hann (int length, float amplitude)
    {
        juce::AudioBuffer<float> buffer (1, length);
        for (int i = 0; i < length; ++i)
            buffer.setSample (0, i, amplitude * 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (length - 1))));
        return buffer;
    }

    /** An engine queue on a loader whose thread is not running: tests pop by hand. */
    struct StoppedLoader
    {
        // Declared before the queue because the queue is constructed from it, and members are
        // destroyed in reverse, so the loader also outlives this reference to the queue.
        BackgroundMessageQueue loader;
        std::shared_ptr<ConvolutionEngineQueue> queue = std::make_shared<ConvolutionEngineQueue> (loader, 256, true);

        void popAll()
        {
            // Commands run on the calling test's thread, inside popAll, with the pop mutex held
            // throughout.
            const juce::ScopedLock lock (loader.popMutex);
            loader.popAll();
        }
    };
} // namespace

//==============================================================================
TEST (ConvolutionEngineQueue, HeadSizeIsRoundedUpToAPowerOfTwoOfAtLeast64)
{
    BackgroundMessageQueue loader;

    // Zero and negative requests give 0 and are not raised to 64, and a size that is already a
    // power of two, such as 256, is kept.
    for (const auto& [requested, expected] : { std::pair { 0, 0 }, std::pair { -5, 0 }, std::pair { 10, 64 },
                                               std::pair { 100, 128 }, std::pair { 256, 256 }, std::pair { 300, 512 } })
        EXPECT_EQ (ConvolutionEngineQueue (loader, requested, true).getBuilder().getHeadSize(), expected) << requested;
}

TEST (ConvolutionEngineQueue, UntilALoadNothingIsBuiltAndAskedForTheUnitImpulseItIsTheIdentityAt44k)
{
    StoppedLoader s;
    ASSERT_TRUE (s.queue->prepare ({ 44100.0, 64, 2 }));
    s.popAll();
    EXPECT_EQ (s.queue->takeEngine(), nullptr); // the audio side passes the input through

    // Builds on this thread without going through the loader, so the engine is in the slot as soon
    // as the call returns.
    ASSERT_TRUE (s.queue->getBuilder().rebuildNow());
    juce::dsp::ProcessSpec builtFor;
    const auto engine = s.queue->takeEngine (&builtFor);
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getBlockSize(), 64);
    EXPECT_TRUE (ConvolutionEngineBuilder::isSameSpec (builtFor, { 44100.0, 64, 2 }));

    const auto x = noise (1000, 3u);
    const auto y = runEngine (*engine, x, 64);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1.0e-6f) << i;

    EXPECT_EQ (s.queue->takeEngine(), nullptr); // the slot holds one engine, taken once
}

TEST (ConvolutionEngineQueue, ATrimmedNormalisedSpikeBecomesAnEighthWithoutDelay)
{
    // Also from float samples of 1e30, whose squares overflow single precision.
    for (const auto& [height, bits] : { std::pair { 0.6f, 24 }, std::pair { 1.0e30f, 32 } })
    {
        ImpulseFiles files;
        StoppedLoader s;
        ASSERT_TRUE (s.queue->prepare ({ 48000.0, 128, 2 }));
        // The flags ask for trimming and normalising but not for minimum phase.
        ASSERT_TRUE (s.queue->loadImpulseResponseNow (files.write ("spike", ImpulseFiles::spike (2, 4000, 1000, height), 48000.0,
                                                                   ImpulseFiles::Format::wav, bits),
                                                      true, 0, true, false));

        // One sample remains: trimming removes the silence around the spike and with it the delay,
        // and normalising makes the result the same for both heights.
        EXPECT_EQ (channelOf (s.queue->getBuilder().getPreparedImpulse(), 0), (std::vector<float> { 0.125f })) << height;

        const auto engine = s.queue->takeEngine();
        ASSERT_NE (engine, nullptr);
        const auto x = noise (2000, 4u);
        // Blocks of 100 are shorter than the prepared 128, so the engine must give undelayed
        // output without ever seeing a full block.
        const auto y = runEngine (*engine, x, 100);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], 0.125f * x[i], 1.0e-6f) << height << " " << i;
    }
}

TEST (ConvolutionEngineQueue, ASilentImpulseIsRefusedWhenNormalisingAndThePreviousOneStays)
{
    StoppedLoader s;
    ASSERT_TRUE (s.queue->prepare ({ 48000.0, 256, 2 }));
    ASSERT_TRUE (s.queue->getBuilder().setImpulseResponse (hann (500, 0.5f), 48000.0, false, true, false));
    const auto before = channelOf (s.queue->getBuilder().getPreparedImpulse(), 0);
    // Empties the slot, so that the null checks below can only mean that the refused impulses
    // built nothing.
    ASSERT_NE (s.queue->takeEngine(), nullptr);

    juce::AudioBuffer<float> silent (2, 700), notANumber (1, 10);
    silent.clear();
    notANumber.clear();
    // An impulse of NaN samples must be refused like silence, although a NaN compares unequal to
    // zero.
    for (int i = 0; i < notANumber.getNumSamples(); ++i)
        notANumber.setSample (0, i, std::numeric_limits<float>::quiet_NaN());

    // Four cases: each impulse with and without trimming. The prepared impulse is compared after
    // each one, so a refusal that changed it would be caught at once.
    for (const auto* impulse : { &silent, &notANumber })
        for (const auto trim : { false, true })
        {
            EXPECT_FALSE (s.queue->getBuilder().setImpulseResponse (*impulse, 48000.0, trim, true, false)) << trim;
            EXPECT_EQ (channelOf (s.queue->getBuilder().getPreparedImpulse(), 0), before);
            EXPECT_EQ (s.queue->takeEngine(), nullptr); // nothing new reached the audio thread
        }

    // Without normalisation a silent impulse is what was asked for.
    EXPECT_TRUE (s.queue->getBuilder().setImpulseResponse (silent, 48000.0, false, false, false));
}

TEST (ConvolutionEngineQueue, WithoutNormalisationA96kImpulseAt48kHasHalfTheLengthAndTwiceTheGain)
{
    StoppedLoader s;
    ASSERT_TRUE (s.queue->prepare ({ 48000.0, 256, 2 }));

    const auto source = hann (2000, 0.5f);
    ASSERT_TRUE (s.queue->getBuilder().setImpulseResponse (source, 96000.0, false, false, false));

    const auto prepared = s.queue->getBuilder().getPreparedImpulse();
    // 2000 samples at 96 kHz last as long as 1000 at 48 kHz.
    ASSERT_EQ (prepared.getNumSamples(), 1000);

    // Sample for sample at the same instants, twice the source's values...
    for (int i = 100; i < 900; i += 50)
        EXPECT_NEAR (prepared.getSample (0, i), 2.0f * source.getSample (0, 2 * i), 0.01f) << i;

    // ...so the response keeps its level: the engine's DC gain is the source's sum.
    const auto engine = s.queue->takeEngine();
    ASSERT_NE (engine, nullptr);
    // The 3000 ones outlast the 1000 taps, so the last output has settled at the sum of the taps.
    // Half as many taps of twice the height add up to about the source's sum, here close to 500.
    const auto y = runEngine (*engine, std::vector<float> (3000, 1.0f), 256);
    double sourceSum = 0.0;
    for (int i = 0; i < source.getNumSamples(); ++i)
        sourceSum += source.getSample (0, i);

    EXPECT_NEAR (y.back(), sourceSum, 0.01 * sourceSum);
}

TEST (ConvolutionEngineQueue, TheStoredImpulseStaysAtItsRateAndEachPrepareResamplesIt)
{
    ImpulseFiles files;
    StoppedLoader s;
    ASSERT_TRUE (s.queue->prepare ({ 44100.0, 512, 2 }));
    ASSERT_TRUE (s.queue->loadImpulseResponseNow (files.write ("three", ImpulseFiles::decayingNoise (2, 144000, 40000.0), 48000.0),
                                                  true, 0, true, false));

    auto& builder = s.queue->getBuilder();
    // The impulse lasts 3 seconds: 144000 samples at 48 kHz, 132300 at 44.1 kHz and 288000 at 96
    // kHz.
    EXPECT_EQ (builder.getStoredImpulse().getNumSamples(), 144000);
    EXPECT_EQ (builder.getSourceSampleRate(), 48000.0);
    EXPECT_EQ (builder.getPreparedImpulse().getNumSamples(), 132300);
    EXPECT_EQ (s.queue->takeEngine()->getIRSize(), 132300);

    // A new format is rebuilt on the loader from the stored impulse.
    ASSERT_TRUE (s.queue->prepare ({ 96000.0, 64, 2 }));
    // The slot was emptied above and prepare has only queued the rebuild, so there is no engine
    // until the command is popped.
    EXPECT_EQ (s.queue->takeEngine(), nullptr);
    s.popAll();
    const auto engine = s.queue->takeEngine();
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getIRSize(), 288000);
    EXPECT_EQ (engine->getBlockSize(), 64);
    // Resampling starts from this untouched copy each time, so changes of format do not add up
    // their losses.
    EXPECT_EQ (builder.getStoredImpulse().getNumSamples(), 144000);
}

TEST (ConvolutionEngineQueue, MinimumPhaseIsAppliedWhenAsked)
{
    StoppedLoader s;
    ASSERT_TRUE (s.queue->prepare ({ 48000.0, 64, 1 }));

    // The response 0.5 + 1.0/z has its zero at -2, outside the unit circle. Moving it to -0.5
    // gives 1.0 + 0.5/z, which has the same magnitude response, so the two taps swap places.
    juce::AudioBuffer<float> maximumPhase (1, 2);
    maximumPhase.setSample (0, 0, 0.5f);
    maximumPhase.setSample (0, 1, 1.0f);
    ASSERT_TRUE (s.queue->getBuilder().setImpulseResponse (maximumPhase, 48000.0, false, false, true));

    const auto prepared = s.queue->getBuilder().getPreparedImpulse();
    EXPECT_NEAR (prepared.getSample (0, 0), 1.0f, 1.0e-3f);
    EXPECT_NEAR (prepared.getSample (0, 1), 0.5f, 1.0e-3f);
}

TEST (ConvolutionEngineQueue, RefusedFilesKeepThePreviousImpulseAndSlot)
{
    ImpulseFiles files;
    StoppedLoader s;
    ASSERT_TRUE (s.queue->prepare ({ 48000.0, 64, 2 }));
    // Clears whatever prepare may have left, so that the engine taken after the good load is that
    // load's own.
    s.queue->takeEngine();

    const auto good = files.write ("good", ImpulseFiles::decayingNoise (2, 300, 50.0), 48000.0);
    ASSERT_TRUE (s.queue->loadImpulseResponseNow (good, false, 0, false, false));
    ASSERT_NE (s.queue->takeEngine(), nullptr);
    // Channel 1 is kept for comparison, which also shows that the second channel of the file was
    // stored.
    const auto stored = channelOf (s.queue->getBuilder().getStoredImpulse(), 1);

    juce::MemoryBlock garbage ("not an audio file at all", 24);
    EXPECT_FALSE (s.queue->loadImpulseResponseNow (files.writeBytes ("bad.wav", garbage), false, 0, false, false));
    EXPECT_FALSE (s.queue->loadImpulseResponseNow (files.getFolder(), false, 0, false, false)); // a folder
    EXPECT_FALSE (s.queue->loadImpulseResponseNow (garbage.getData(), garbage.getSize(), false, 0, false, false));
    // The samples are acceptable here and only the rate is not. NaN needs its own case because
    // every ordering comparison with it is false, so a plain test for rates at or below zero would
    // let it through.
    EXPECT_FALSE (s.queue->getBuilder().setImpulseResponse (ImpulseFiles::spike (1, 4, 0), 0.0, false, false, false));
    EXPECT_FALSE (s.queue->getBuilder().setImpulseResponse (ImpulseFiles::spike (1, 4, 0), std::nan (""), false, false, false));

    // Five refusals in a row have put no engine in the slot.
    EXPECT_EQ (s.queue->takeEngine(), nullptr);
    EXPECT_EQ (channelOf (s.queue->getBuilder().getStoredImpulse(), 1), stored);
    // A refused rate must not replace the stored one either, or the next prepare would resample
    // the old impulse from the wrong rate.
    EXPECT_EQ (s.queue->getBuilder().getSourceSampleRate(), 48000.0);

    // The same file from memory is accepted.
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    EXPECT_TRUE (s.queue->loadImpulseResponseNow (bytes.getData(), bytes.getSize(), false, 0, false, false));
}

//==============================================================================
TEST (ConvolutionEngineQueue, TwoQuickLoadsLeaveOnlyTheSecondEngineInTheSlot)
{
    ImpulseFiles files;
    // This loader has its own thread, so the first load may already be running when the second is
    // requested. The outcome has to be the same either way.
    ConvolutionMessageQueue loader;
    auto queue = std::make_shared<ConvolutionEngineQueue> (loader.getQueue(), 256, true);
    ASSERT_TRUE (queue->prepare ({ 48000.0, 64, 2 }));
    queue->takeEngine();

    queue->loadImpulseResponse (files.write ("first", ImpulseFiles::decayingNoise (2, 100, 30.0), 48000.0).getFullPathName(),
                                false, 0, true, false);
    queue->loadImpulseResponse (files.write ("second", ImpulseFiles::decayingNoise (2, 700, 300.0), 48000.0).getFullPathName(),
                                false, 0, true, false);
    ASSERT_TRUE (waitUntilIdle (loader.getQueue()));

    const auto engine = queue->takeEngine();
    ASSERT_NE (engine, nullptr);
    // The lengths differ, 100 and 700, so the size tells which load the engine came from.
    EXPECT_EQ (engine->getIRSize(), 700);
    EXPECT_EQ (queue->takeEngine(), nullptr);
}

TEST (ConvolutionEngineQueue, AFullQueueKeepsOnlyTheNewestRequestUntilThereIsRoom)
{
    ImpulseFiles files;
    StoppedLoader s;
    ASSERT_TRUE (s.queue->prepare ({ 48000.0, 64, 2 }));
    // Runs what prepare queued, so that the count of free places below starts from an empty
    // loader.
    s.popAll();
    s.queue->takeEngine();

    int ran = 0;
    // The loader takes one command fewer than its capacity, as the refused push after this loop
    // shows.
    for (int i = 0; i < BackgroundMessageQueue::capacity - 1; ++i)
    {
        BackgroundMessageQueue::IncomingCommand command { [&ran] { ++ran; } };
        ASSERT_TRUE (s.loader.push (command)) << i;
        // A successful push moves the command out and leaves the caller's object empty, hence a
        // fresh command on each pass.
        EXPECT_FALSE (static_cast<bool> (command));
    }

    // Adds 1000 so that the total below would give it away if it ever ran.
    BackgroundMessageQueue::IncomingCommand refused { [&ran] { ran += 1000; } };
    EXPECT_FALSE (s.loader.push (refused));
    EXPECT_FALSE (s.loader.tryPush (refused));
    EXPECT_TRUE (static_cast<bool> (refused)); // left with the caller

    // With no room in the loader, the request is held by the engine queue itself. The second one
    // replaces it, so only "newer" is left to post.
    s.queue->loadImpulseResponse (files.write ("older", ImpulseFiles::decayingNoise (2, 100, 30.0), 48000.0).getFullPathName(),
                                  false, 0, true, false);
    s.queue->loadImpulseResponse (files.write ("newer", ImpulseFiles::decayingNoise (2, 500, 30.0), 48000.0).getFullPathName(),
                                  false, 0, true, false);
    EXPECT_TRUE (s.queue->hasPendingCommand());

    s.queue->postPendingCommand(); // still no room
    EXPECT_TRUE (s.queue->hasPendingCommand());

    s.popAll();
    EXPECT_EQ (ran, BackgroundMessageQueue::capacity - 1);
    // Popping made room but did not post the held request. That takes a call to
    // postPendingCommand.
    EXPECT_EQ (s.queue->takeEngine(), nullptr);

    s.queue->postPendingCommand(); // the next block finds room
    EXPECT_FALSE (s.queue->hasPendingCommand());
    EXPECT_EQ (s.loader.getNumUnfinished(), 1);

    s.popAll();
    const auto engine = s.queue->takeEngine();
    ASSERT_NE (engine, nullptr);
    // 500 samples identify "newer"; "older" had 100.
    EXPECT_EQ (engine->getIRSize(), 500);
}

TEST (ConvolutionEngineQueue, ALoadThatRunsAfterItsQueueIsGoneDoesNothing)
{
    ImpulseFiles files;
    StoppedLoader s;
    const auto path = files.write ("late", ImpulseFiles::decayingNoise (2, 100, 30.0), 48000.0).getFullPathName();

    std::weak_ptr<ConvolutionEngineQueue> watch = s.queue;
    s.queue->loadImpulseResponse (path, true, 0, true, false);
    // Drops the only strong reference while the load is still queued, so the queue is destroyed
    // before its command runs.
    s.queue.reset();
    EXPECT_TRUE (watch.expired()); // the queued command holds it only weakly

    s.popAll();
    // The command found its queue gone, yet it still counts as finished, so nobody waits for it in
    // vain.
    EXPECT_EQ (s.loader.getNumUnfinished(), 0);
}

TEST (ConvolutionEngineQueue, AThrowingCommandDoesNotStopTheLoader)
{
    ConvolutionMessageQueue loader;
    std::atomic<bool> ranAfter { false };

    BackgroundMessageQueue::IncomingCommand throwing { [] { throw std::runtime_error ("failed"); } };
    BackgroundMessageQueue::IncomingCommand next { [&ranAfter] { ranAfter = true; } };
    // The throwing command goes in first, so the flag can only be set if the loader carries on
    // after the exception.
    ASSERT_TRUE (loader.getQueue().push (throwing));
    ASSERT_TRUE (loader.getQueue().push (next));

    // A command that throws must be counted as finished too, or this wait would run out.
    EXPECT_TRUE (waitUntilIdle (loader.getQueue()));
    EXPECT_TRUE (ranAfter.load());
}

//==============================================================================
TEST (ConvolutionEngineQueue, EveryRequestThatRunsIsReportedWithItsNumberAcceptedOrRefused)
{
    ImpulseFiles files;
    ConvolutionMessageQueue loader;
    auto queue = std::make_shared<ConvolutionEngineQueue> (loader.getQueue(), 256, true);
    ASSERT_TRUE (queue->prepare ({ 48000.0, 64, 2 }));

    // The listener runs on the loader thread while the vectors belong to the test, so both sides
    // take this lock.
    std::mutex lock;
    std::vector<ConvolutionEngineQueue::LoadResult> results;
    std::vector<std::thread::id> threads;
    queue->setLoadListener ([&] (const ConvolutionEngineQueue::LoadResult& result)
    {
        const std::lock_guard<std::mutex> guard (lock);
        results.push_back (result);
        threads.push_back (std::this_thread::get_id());
    });

    // 300 samples of sound between silences, at 44.1 kHz.
    juce::AudioBuffer<float> sound (2, 600);
    sound.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 100; i < 400; ++i)
            sound.setSample (ch, i, 0.5f);

    juce::AudioBuffer<float> silence (2, 600);
    silence.clear();

    // The reader's reasons are its own; only the builder's is checked word for word.
    const struct
    {
        juce::String path;
        bool accepted;
        const char* reason; // when refused: the exact reason, or nullptr for any
    } requests[] = {
        { files.write ("sound", sound, 44100.0).getFullPathName(), true, nullptr },
        { files.writeBytes ("text.wav", juce::MemoryBlock ("just some words", 15)).getFullPathName(), false, nullptr },
        { files.getFolder().getChildFile ("missing.wav").getFullPathName(), false, nullptr },
        { files.getFolder().getFullPathName(), false, nullptr },
        { "relative/path.wav", false, nullptr },
        { files.write ("silence", silence, 44100.0).getFullPathName(), false, ConvolutionEngineBuilder::silentImpulseMessage },
    };

    // One at a time: a request that a newer one supersedes is not reported.
    juce::uint64 id = 0;
    for (const auto& request : requests)
    {
        // The flags ask for trimming and normalising. Normalising is what makes the silent file a
        // refusal and not a valid impulse.
        queue->loadImpulseResponse (request.path, true, 0, true, false, ++id);
        ASSERT_TRUE (waitUntilIdle (loader.getQueue()));
    }

    // The vectors and the lock were declared after the queue and are destroyed before it, so the
    // listener that refers to them is removed first.
    queue->setLoadListener ({});

    const std::lock_guard<std::mutex> guard (lock);
    // Must hold before the loop, which uses the same index for results, threads and requests.
    ASSERT_EQ (results.size(), std::size (requests));

    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto& result = results[i];
        // The number is incremented before each request, so result 0 carries number 1.
        EXPECT_EQ (result.requestId, (juce::uint64) i + 1);
        EXPECT_EQ (result.path, requests[i].path);
        EXPECT_NE (threads[i], std::this_thread::get_id()); // on the loader thread

        if (requests[i].accepted)
        {
            EXPECT_TRUE (result.accepted);
            EXPECT_EQ (result.refusal, juce::String());
            EXPECT_EQ (result.sampleRate, 44100.0);
            // The length is that of the trimmed sound, 300 of the file's 600 samples, or about 6.8
            // ms.
            EXPECT_DOUBLE_EQ (result.seconds, 300.0 / 44100.0);
            ASSERT_NE (result.samples, nullptr);
            EXPECT_EQ (result.samples->getNumChannels(), 2);
            EXPECT_EQ (result.samples->getNumSamples(), 300);
            // Still 0.5 although normalising was asked for: the reported samples are the impulse
            // before its level is changed. Index 299 is the last one, so the end was trimmed
            // exactly.
            EXPECT_FLOAT_EQ (result.samples->getSample (1, 299), 0.5f);
        }
        else
        {
            EXPECT_FALSE (result.accepted) << result.path;
            EXPECT_EQ (result.samples, nullptr);
            EXPECT_TRUE (result.refusal.isNotEmpty()) << result.path;

            if (requests[i].reason != nullptr)
            {
                EXPECT_EQ (result.refusal, juce::String (requests[i].reason));
            }
        }
    }

    // The refusals left the accepted impulse stored: the samples reported are it.
    EXPECT_EQ (queue->getBuilder().getStoredImpulse().getNumSamples(), 300);
}

TEST (ConvolutionEngineQueue, WaitingForCommandsPushedSoFarEndsAtItsBoundWhileOneIsStuck)
{
    ConvolutionMessageQueue loader;
    auto& queue = loader.getQueue();
    EXPECT_TRUE (queue.waitForCommandsPushedSoFar (0)); // nothing pushed yet

    // "entered" tells the test that the loader is inside the command, and "release" lets the
    // command go. Its own limit of 20 seconds keeps a failing test from blocking for good.
    juce::WaitableEvent release, entered;
    BackgroundMessageQueue::IncomingCommand stuck { [&] { entered.signal(); release.wait (20000); } };
    ASSERT_TRUE (queue.push (stuck));
    ASSERT_TRUE (entered.wait (10000));

    // The stuck command was pushed before this call, so the wait gives up after 50 ms and reports
    // false.
    EXPECT_FALSE (queue.waitForCommandsPushedSoFar (50));

    std::atomic<bool> ranAfter { false };
    BackgroundMessageQueue::IncomingCommand after { [&ranAfter] { ranAfter = true; } };
    // Pushed while the first command is still held, so the next wait has two commands to cover and
    // must not return after the first.
    ASSERT_TRUE (queue.push (after));
    release.signal();
    EXPECT_TRUE (queue.waitForCommandsPushedSoFar (20000));
    EXPECT_TRUE (ranAfter.load());
}

//==============================================================================
// A burst of requests (preset browsing, a host's undo, program changes) loads
// only the newest: the ones it superseded before their load started never run,
// and one superseded during its load stops at its next look at the stop. Only
// the request that ran to the end is reported.
TEST (ConvolutionEngineQueue, OfABurstOfRequestsOnlyTheNewestIsLoadedAndReported)
{
    ImpulseFiles files;
    ConvolutionMessageQueue loader;
    auto queue = std::make_shared<ConvolutionEngineQueue> (loader.getQueue(), 256, true);
    queue->prepare ({ 48000.0, 512, 2 });

    std::mutex lock;
    std::vector<juce::uint64> reported;
    queue->setLoadListener ([&] (const ConvolutionEngineQueue::LoadResult& result)
    {
        const std::lock_guard<std::mutex> guard (lock);
        reported.push_back (result.requestId);
    });

    const auto shorter = files.write ("shorter", ImpulseFiles::decayingNoise (2, 300, 50.0), 48000.0).getFullPathName();
    const auto longer = files.write ("longer", ImpulseFiles::decayingNoise (2, 700, 50.0), 48000.0).getFullPathName();

    {
        // Holds the loader until the end of this scope, so all hundred requests arrive before any
        // of them can start.
        StuckLoader stuck (loader.getQueue());
        ASSERT_TRUE (stuck.isHolding());

        // Odd numbers ask for the 700 samples and even ones for the 300, so number 100, the
        // newest, must give an engine of 300.
        for (juce::uint64 id = 1; id <= 100; ++id)
            queue->loadImpulseResponse (id % 2 == 1 ? longer : shorter, false, 0, true, false, id);

        EXPECT_LE (loader.getQueue().getNumUnfinished(), 2); // the stuck command and one pass
    }

    ASSERT_TRUE (waitUntilIdle (loader.getQueue()));

    {
        const std::lock_guard<std::mutex> guard (lock);
        EXPECT_EQ (reported, (std::vector<juce::uint64> { 100 }));
        // Starts the second part with an empty list, so that it can check for number 102 alone.
        reported.clear();
    }

    auto engine = queue->takeEngine();
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getIRSize(), 300);

    // Superseded while it loads: 30 s of impulse gives way to a short one.
    const auto huge = files.write ("huge", ImpulseFiles::decayingNoise (2, 48000 * 30, 48000.0 * 7.5), 48000.0).getFullPathName();
    queue->loadImpulseResponse (huge, false, 0, true, false, 101);
    // Gives the loader time to start on request 101. It has to be unfinished when 102 arrives,
    // because a completed load would be reported as well.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    queue->loadImpulseResponse (longer, false, 0, true, false, 102);
    ASSERT_TRUE (waitUntilIdle (loader.getQueue()));
    // The time is only printed, not checked, since it depends on the machine.
    std::cout << "[ figures  ] a load superseded while it read 30 s of impulse gave way in "
              << juce::Time::getMillisecondCounterHiRes() - start << " ms\n";

    {
        const std::lock_guard<std::mutex> guard (lock);
        EXPECT_EQ (reported, (std::vector<juce::uint64> { 102 }));
    }

    engine = queue->takeEngine();
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getIRSize(), 700);
    // The interrupted load must not leave its own samples behind: the stored impulse belongs to
    // the same request as the engine.
    EXPECT_EQ (queue->getBuilder().getStoredImpulse().getNumSamples(), 700);
}

// Requests and formats are counted, so that a caller can wait for what was
// asked up to a moment and no longer: a newer request ends that wait.
TEST (ConvolutionEngineQueue, AWaitForWhatWasAskedEndsWhenItIsDoneOrSuperseded)
{
    ImpulseFiles files;
    StoppedLoader s;
    const auto path = files.write ("taps", ImpulseFiles::decayingNoise (2, 300, 50.0), 48000.0).getFullPathName();

    s.queue->prepare ({ 48000.0, 64, 2 });
    s.queue->loadImpulseResponse (path, true, 0, true, false, 1);
    // Taken after both the format and the request, so settling at this number means that both are
    // done.
    const auto target = s.queue->getNewestGeneration();
    // The loader has no thread here, so nothing can settle before popAll.
    EXPECT_FALSE (s.queue->hasSettled (target));

    s.popAll();
    EXPECT_TRUE (s.queue->hasSettled (target));
    EXPECT_TRUE (s.queue->isIdle());

    // The same format again asks nothing of the loader.
    EXPECT_FALSE (s.queue->prepare ({ 48000.0, 64, 2 }));
    // An unchanged number means that an earlier target stays valid when a host prepares the same
    // format twice.
    EXPECT_EQ (s.queue->getNewestGeneration(), target);

    s.queue->loadImpulseResponse (path, true, 0, true, false, 2);
    const auto second = s.queue->getNewestGeneration();
    EXPECT_FALSE (s.queue->hasSettled (second));
    s.queue->loadImpulseResponse (path, true, 0, true, false, 3);
    // Nothing has been popped since request 2, so it is request 3 alone that ends the wait for it.
    EXPECT_TRUE (s.queue->hasSettled (second)); // superseded: not waited for
    EXPECT_FALSE (s.queue->hasSettled (s.queue->getNewestGeneration()));
    s.popAll();
    EXPECT_TRUE (s.queue->isIdle());
}

// A step that takes longer than any time-out is waited for: the loader thread
// is never killed (a kill inside a destructor ends the host).
TEST (ConvolutionMessageQueue, DestructionWaitsForALongStepInsteadOfKillingTheThread)
{
    // Declared outside the scope because the step writes it while the loader is being destroyed.
    std::atomic<bool> finished { false };

    {
        ConvolutionMessageQueue loader;
        juce::WaitableEvent entered;
        BackgroundMessageQueue::IncomingCommand longStep { [&]
        {
            entered.signal();
            std::this_thread::sleep_for (std::chrono::milliseconds (10500)); // looks at no stop
            finished = true;
        } };
        ASSERT_TRUE (loader.getQueue().push (longStep));
        // Makes sure that the step has begun, so that the loader's destructor at the end of this
        // scope meets a running command and not a queued one.
        ASSERT_TRUE (entered.wait (10000));
    }

    // The flag is set only after the sleep, so it is true here only if the destructor stayed until
    // the step had ended.
    EXPECT_TRUE (finished.load());
}
