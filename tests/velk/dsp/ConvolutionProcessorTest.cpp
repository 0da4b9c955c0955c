#include "velk/dsp/ConvolutionProcessor.h"

#include "support/AllocationCounter.h"
#include "support/ConvolutionReference.h"
#include "support/ImpulseFiles.h"
#include "support/StuckLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <thread>

using juce::velk::BackgroundMessageQueue;
using juce::velk::ConvolutionProcessor;
using namespace convolution_reference;

namespace
{
    /** A prepared stereo convolution and a few impulse files whose response to a
        DC input of 1 is known once trimmed and normalised. */
    struct Fixture
    {
        explicit Fixture (double rate = 48000.0, int block = 64) : sampleRate (rate), blockSize (block)
        {
            processor.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        }

        /** Writes an impulse of the given taps, at the processing rate. */
        juce::String impulse (const juce::String& name, std::vector<float> taps)
        {
            juce::AudioBuffer<float> buffer (2, (int) taps.size() + 200);
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 100, taps.data(), (int) taps.size());
            return files.write (name, buffer, sampleRate).getFullPathName();
        }

        void load (const juce::String& path)
        {
            processor.loadImpulseResponse (path);
            ASSERT_TRUE (processor.waitForLoader (20000));
        }

        /** Processes numBlocks blocks of a prepared buffer in place, allocating nothing. */
        void runInPlace (juce::AudioBuffer<float>& buffer, int numBlocks)
        {
            const auto block = juce::dsp::AudioBlock<float> (buffer);
            for (int i = 0; i < numBlocks; ++i)
                processor.process (block, block, false);
        }

        /** Processes x (on both channels, in place) in blocks; returns the left output. */
        std::vector<float> run (const std::vector<float>& x, bool bypassed = false)
        {
            std::vector<float> left (x), right (x);
            float* channels[] = { left.data(), right.data() };

            for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
            {
                const auto n = std::min ((size_t) blockSize, x.size() - start);
                juce::dsp::AudioBlock<float> block (channels, 2, start, n);
                processor.process (block, block, bypassed);
                EXPECT_EQ (std::vector<float> (left.begin() + (long) start, left.begin() + (long) (start + n)),
                           std::vector<float> (right.begin() + (long) start, right.begin() + (long) (start + n)));
            }

            return left;
        }

        std::vector<float> dc (int numSamples) const { return std::vector<float> ((size_t) numSamples, 1.0f); }

        int fadeLength() const { return (int) std::floor (0.05 * sampleRate); }

        double sampleRate;
        int blockSize;
        ImpulseFiles files;
        ConvolutionProcessor processor { 256 };
    };

    // DC responses after trimming and normalising to 0.125 / sqrt (energy).
    const std::vector<float> positive { 1.0f };                // +0.125
    const std::vector<float> negative { -1.0f };               // -0.125
    const std::vector<float> twoTaps { 1.0f, 1.0f };           // +0.1768
    const std::vector<float> fourTaps { 1.0f, 1.0f, 1.0f, 1.0f }; // +0.25
    const float twoTapsDC = 2.0f * 0.125f / std::sqrt (2.0f);

    float largestStep (const std::vector<float>& y, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            step = std::max (step, std::abs (y[i] - y[i - 1]));
        return step;
    }
} // namespace

//==============================================================================
TEST (ConvolutionProcessor, DoesNothingBeforePrepare)
{
    ConvolutionProcessor processor (256);
    std::vector<float> in (64, 0.5f), out (64, -3.0f);
    const float* inputs[] = { in.data(), in.data() };
    float* outputs[] = { out.data(), out.data() };
    processor.process (juce::dsp::AudioBlock<const float> (inputs, 2, 64), juce::dsp::AudioBlock<float> (outputs, 2, 64), false);
    EXPECT_EQ (out, std::vector<float> (64, -3.0f));
}

TEST (ConvolutionProcessor, UntilALoadItPassesTheInputThroughAt44k)
{
    Fixture f (44100.0, 128);
    const auto x = noise (3000, 9u);
    const auto y = f.run (x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1.0e-6f) << i;
    EXPECT_FALSE (f.processor.getState().isCrossfading());
}

TEST (ConvolutionProcessor, ReloadingTheSameImpulseLeavesTheOutputUnchanged)
{
    // Weights that sum to one make a fade between equal engines inaudible.
    Fixture f;
    const auto path = f.impulse ("positive", positive);
    f.load (path);
    f.run (f.dc (4 * f.fadeLength()));

    f.load (path);
    const auto y = f.run (f.dc (2 * f.fadeLength()));
    ASSERT_FALSE (f.processor.getState().isCrossfading());

    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], 0.125f, 1.0e-6f) << i;
}

TEST (ConvolutionProcessor, ALoadFadesAlongTheCurveOverFiftyMilliseconds)
{
    Fixture f;
    ASSERT_EQ (f.processor.getState().getCrossfadeLength(), 2400);
    f.load (f.impulse ("positive", positive));
    f.run (f.dc (4 * f.fadeLength()));

    f.load (f.impulse ("negative", negative));
    const auto y = f.run (f.dc (2 * f.fadeLength()));

    // y = 0.125 w - 0.125 (1 - w): the new engine's weight is (0.125 - y) / 0.25.
    const auto newWeight = [&y] (int i) { return (0.125 - (double) y[(size_t) i]) / 0.25; };
    const int n = f.fadeLength();

    EXPECT_NEAR (newWeight (0), 1.0e-4, 2.0e-5);              // -80 dB
    EXPECT_NEAR (newWeight (n / 4 - 1), 1.0e-3, 2.0e-5);      // -60 dB
    EXPECT_NEAR (newWeight (n / 2 - 1), 1.0e-2, 2.0e-4);      // -40 dB
    EXPECT_NEAR (newWeight (3 * n / 4 - 1), 1.0e-1, 2.0e-3);  // -20 dB
    EXPECT_NEAR (newWeight (n - 1), 1.0, 1.0e-4);

    for (int i = 1; i < n; ++i)
        ASSERT_GT (newWeight (i), newWeight (i - 1)) << i;

    for (int i = n; i < (int) y.size(); ++i)
        ASSERT_NEAR (y[(size_t) i], -0.125f, 1.0e-6f) << i;

    // No step: the largest change per sample is that of the curve's steep end.
    EXPECT_LT (largestStep (y, 0, y.size()), 0.002f);
}

TEST (ConvolutionProcessor, OfThreeQuickLoadsTheThirdFollowsWhenTheFirstFadeEnds)
{
    Fixture f;
    f.load (f.impulse ("positive", positive));
    f.run (f.dc (4 * f.fadeLength()));

    f.load (f.impulse ("first", negative));
    auto y = f.run (f.dc (f.blockSize)); // installed at once: the fade starts here
    f.load (f.impulse ("second", fourTaps));
    f.load (f.impulse ("third", twoTaps));

    const auto rest = f.run (f.dc (3 * f.fadeLength()));
    y.insert (y.end(), rest.begin(), rest.end());

    // The first fade ends inside block 37; the third engine comes in at the next
    // block boundary, 2432 samples after the first.
    const int n = f.fadeLength();
    const int thirdStart = (n / f.blockSize + 1) * f.blockSize;

    for (int i = n; i < thirdStart; ++i)
        ASSERT_NEAR (y[(size_t) i], -0.125f, 1.0e-6f) << i;

    EXPECT_GT (y[(size_t) thirdStart], -0.125f);
    EXPECT_NEAR (y.back(), twoTapsDC, 1.0e-5f);

    // The second (DC 0.25) is never heard.
    EXPECT_LE (*std::max_element (y.begin(), y.end()), twoTapsDC + 1.0e-5f);
    EXPECT_LT (largestStep (y, 0, y.size()), 0.003f);
}

TEST (ConvolutionProcessor, PrepareAtANewRateInstallsTheImpulseWithoutAFade)
{
    Fixture f;
    f.load (f.impulse ("taps", twoTaps));
    f.run (f.dc (4 * f.fadeLength()));

    f.processor.prepare ({ 96000.0, 64, 2 });
    EXPECT_FALSE (f.processor.getState().isCrossfading());
    ASSERT_TRUE (f.processor.waitForLoader (20000)); // rebuilt on the loader
    f.processor.installNewestImpulseAtOnce(); // unless prepare found it built already

    f.sampleRate = 96000.0;
    const auto y = f.run (f.dc (256));
    EXPECT_FALSE (f.processor.getState().isCrossfading());

    // Normalised again at the new rate: the response settles within the impulse
    // (a few samples) and then stays.
    for (size_t i = 8; i < y.size(); ++i)
        ASSERT_NEAR (y[i], y.back(), 1.0e-6f) << i;
    EXPECT_GT (y.back(), 0.1f);
}

TEST (ConvolutionProcessor, BypassFadesToTheDryInputAndBack)
{
    Fixture f;
    f.load (f.impulse ("positive", positive));
    f.run (f.dc (4 * f.fadeLength()));

    const int n = f.fadeLength();
    auto y = f.run (f.dc (f.blockSize), true); // takes effect from the next block
    EXPECT_NEAR (y.back(), 0.125f, 1.0e-6f);

    y = f.run (f.dc (2 * n), true);
    for (int i = 0; i < n; i += 200)
    {
        const auto dry = (float) (i + 1) / (float) n;
        EXPECT_NEAR (y[(size_t) i], dry + (1.0f - dry) * 0.125f, 1.0e-4f) << i;
    }
    EXPECT_EQ (y.back(), 1.0f);

    y = f.run (f.dc (f.blockSize), false);
    EXPECT_EQ (y.back(), 1.0f);

    y = f.run (f.dc (2 * n), false);
    for (int i = 0; i < n; i += 200)
    {
        const auto wet = (float) (i + 1) / (float) n;
        EXPECT_NEAR (y[(size_t) i], (1.0f - wet) + wet * 0.125f, 1.0e-4f) << i;
    }
    EXPECT_NEAR (y.back(), 0.125f, 1.0e-6f);
}

TEST (ConvolutionProcessor, RefusedFilesKeepThePreviousImpulseWithoutAFade)
{
    Fixture f;
    f.load (f.impulse ("positive", positive));
    f.run (f.dc (4 * f.fadeLength()));

    juce::MemoryBlock garbage ("RIFF....WAVEnonsense", 20);
    f.load (f.files.writeBytes ("broken.wav", garbage).getFullPathName());
    f.load (f.files.getFolder().getChildFile ("missing.wav").getFullPathName());
    f.load ("relative/path.wav");
    f.load ({});

    const auto y = f.run (f.dc (f.fadeLength()));
    EXPECT_FALSE (f.processor.getState().isCrossfading());
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], 0.125f, 1.0e-6f) << i;
}

TEST (ConvolutionProcessor, BlocksLongerThanPreparedAreProcessedInPieces)
{
    Fixture f (48000.0, 64);
    f.load (f.impulse ("positive", positive));
    f.run (f.dc (4 * f.fadeLength()));

    f.blockSize = 1000; // more than prepared
    const auto x = noise (5000, 12u);
    const auto y = f.run (x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], 0.125f * x[i], 1.0e-6f) << i;
}

//==============================================================================
TEST (ConvolutionProcessor, ProcessingNeverAllocatesOrFreesThroughLoadsAndFades)
{
    Fixture f;
    const auto first = f.impulse ("first", twoTaps);
    const auto second = f.impulse ("second", std::vector<float> (3000, 0.01f)); // with a tail past the head
    auto buffer = ImpulseFiles::decayingNoise (2, f.blockSize, 1.0e9);

    for (const auto& path : { first, second, first })
    {
        f.load (path);

        AllocationCounter counter;
        f.runInPlace (buffer, 50); // installation, the whole fade, the old engine handed back

        EXPECT_EQ (counter.count(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }
}

TEST (ConvolutionProcessor, WithTheLoaderQueueFullReplacedEnginesWaitAndAudioContinues)
{
    Fixture f;
    f.load (f.impulse ("positive", positive));
    f.run (f.dc (4 * f.fadeLength()));
    f.load (f.impulse ("negative", negative));
    f.run (f.dc (f.blockSize)); // the fade to the new engine starts

    // Keep the loader busy with one command and fill every other slot.
    auto& loader = f.processor.getState().getMessageQueue();
    juce::WaitableEvent release;
    std::atomic<bool> busy { false };
    BackgroundMessageQueue::IncomingCommand blocker { [&] { busy = true; release.wait(); } };
    ASSERT_TRUE (loader.push (blocker));
    while (! busy)
        std::this_thread::yield();

    for (int i = 0; i < BackgroundMessageQueue::capacity - 2; ++i)
    {
        BackgroundMessageQueue::IncomingCommand nothing { [] {} };
        ASSERT_TRUE (loader.push (nothing)) << i;
    }

    BackgroundMessageQueue::IncomingCommand extra { [] {} };
    ASSERT_FALSE (loader.push (extra));

    // A load now has to wait for room as well.
    f.processor.loadImpulseResponse (f.impulse ("taps", twoTaps));

    juce::AudioBuffer<float> ones (2, f.blockSize);
    {
        AllocationCounter counter;
        for (int i = 0; i < 2 * f.fadeLength() / f.blockSize; ++i) // the fade ends; its old engine cannot be posted
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, f.blockSize);
            f.runInPlace (ones, 1);
        }
        EXPECT_EQ (counter.count(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }

    EXPECT_EQ (f.processor.getState().getNumHeldDeletions(), 1);
    EXPECT_NEAR (ones.getSample (0, f.blockSize - 1), -0.125f, 1.0e-6f);

    release.signal();
    while (loader.getNumUnfinished() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // The next block posts the held engine and the waiting load.
    f.run (f.dc (f.blockSize));
    EXPECT_EQ (f.processor.getState().getNumHeldDeletions(), 0);
    ASSERT_TRUE (f.processor.waitForLoader (20000));

    const auto y = f.run (f.dc (2 * f.fadeLength()));
    EXPECT_NEAR (y.back(), twoTapsDC, 1.0e-5f);
}

TEST (ConvolutionProcessor, DestroyingItDuringALongLoadWaitsAndLeavesNothingBehind)
{
    ImpulseFiles files;
    const auto path = files.write ("long", ImpulseFiles::decayingNoise (2, 44100 * 20, 44100.0), 44100.0).getFullPathName();

    auto processor = std::make_unique<ConvolutionProcessor> (256);
    processor->prepare ({ 48000.0, 512, 2 });
    const auto engineQueue = processor->getState().getEngineQueue();

    processor->loadImpulseResponse (path);
    std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the loader is reading now
    EXPECT_GT (processor->getState().getMessageQueue().getNumUnfinished(), 0);

    processor.reset();

    // The load finished or was dropped, its engine was freed with the queue, and
    // no thread holds the queue any more.
    EXPECT_TRUE (engineQueue.expired());
}

//==============================================================================
TEST (ConvolutionProcessor, PrepareReturnsWhileTheLoaderIsStuckAndTheAudioThreadNeverWaits)
{
    Fixture f;
    f.load (f.impulse ("positive", positive));
    f.run (f.dc (4 * f.fadeLength()));
    const auto negativePath = f.impulse ("negative", negative);

    StuckLoader stuck (f.processor.getState().getMessageQueue());
    ASSERT_TRUE (stuck.isHolding());
    f.processor.loadImpulseResponse (negativePath); // waits behind the stuck command

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto preparing = std::async (std::launch::async, [&f] { f.processor.prepare ({ 48000.0, 64, 2 }); });
    ASSERT_EQ (preparing.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    std::cout << "[ figures  ] prepare with the loader stuck returned in "
              << juce::Time::getMillisecondCounterHiRes() - start << " ms\n";

    // The audio thread plays on with what the builder held, allocating nothing.
    juce::AudioBuffer<float> ones (2, f.blockSize);
    {
        AllocationCounter counter;
        for (int i = 0; i < 2 * f.fadeLength() / f.blockSize; ++i)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, f.blockSize);
            f.runInPlace (ones, 1);
        }
        EXPECT_EQ (counter.count(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }
    EXPECT_NEAR (ones.getSample (0, f.blockSize - 1), 0.125f, 1.0e-6f);

    // Released, the waiting load arrives with a fade.
    stuck.release();
    ASSERT_TRUE (f.processor.waitForLoader (20000));
    const auto y = f.run (f.dc (3 * f.fadeLength()));
    EXPECT_NEAR (y.back(), -0.125f, 1.0e-6f);
}

TEST (ConvolutionProcessor, ALoadRequestedJustBeforePrepareIsInstalledAtOnceOnceLoaded)
{
    // What an offline render does: restore (request) and prepare at once, then
    // wait for the loader before its first block. Prepare itself never waits.
    Fixture f;
    f.processor.loadImpulseResponse (f.impulse ("positive", positive));
    f.processor.prepare ({ 48000.0, 64, 2 });
    ASSERT_TRUE (f.processor.waitForLoadGeneration (f.processor.getNewestLoadGeneration(), 20000));
    f.processor.installNewestImpulseAtOnce(); // unless prepare found it loaded already

    const auto y = f.run (f.dc (f.blockSize));
    EXPECT_FALSE (f.processor.getState().isCrossfading());
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], 0.125f, 1.0e-6f) << i;
}

// A host that prepares while a long impulse loads (a rate change during a
// load) gets prepare back at once: the loader rebuilds for the new format in
// the background, and the load is reported only once its engine is built.
TEST (ConvolutionProcessor, PrepareDuringALongLoadNeverWaitsForIt)
{
    ImpulseFiles files;
    const auto path = files.write ("minute", ImpulseFiles::decayingNoise (2, 48000 * 60, 48000.0 * 15.0), 48000.0).getFullPathName();

    ConvolutionProcessor processor (256);
    processor.prepare ({ 48000.0, 512, 2 });

    std::atomic<int> reports { 0 };
    processor.setLoadListener ([&reports] (const juce::velk::ConvolutionEngineQueue::LoadResult&) { ++reports; });
    processor.loadImpulseResponse (path, 1);

    double longest = 0.0;

    for (const auto newRate : { 192000.0, 96000.0, 192000.0 })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.prepare ({ newRate, 512, 2 });
        longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - start);
        EXPECT_EQ (reports.load(), 0) << newRate; // prepare returned before the load ended
    }

    std::cout << "[ figures  ] prepare while a 60 s impulse loads for 192 kHz: longest " << longest << " ms\n";

    // Until the rebuilt impulse comes the input passes through unchanged.
    juce::AudioBuffer<float> ones (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 512);
    const auto block = juce::dsp::AudioBlock<float> (ones);
    processor.process (block, block, false);
    EXPECT_EQ (ones.getSample (0, 511), 1.0f);

    ASSERT_TRUE (processor.waitForLoader (120000));
    EXPECT_EQ (reports.load(), 1);
    ASSERT_TRUE (processor.installNewestImpulseAtOnce());
}

// Removing a convolution while its loader is at any step of a long load (the
// read, the resampling to 192 kHz, the engine's construction) waits for the
// loader, which gives up at its next look at the stop: promptly, and never by
// killing the thread.
TEST (ConvolutionProcessor, RemovalDuringALongLoadAt192kWaitsOnlyForTheNextCheck)
{
    ImpulseFiles files;
    const auto path = files.write ("minute", ImpulseFiles::decayingNoise (2, 48000 * 60, 48000.0 * 15.0), 48000.0).getFullPathName();
    double longest = 0.0;

    for (const auto delayMs : { 0, 50, 200, 500, 1000, 1500, 2500 })
    {
        auto processor = std::make_unique<ConvolutionProcessor> (256);
        processor->prepare ({ 192000.0, 512, 2 });
        processor->loadImpulseResponse (path, 1);
        std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.reset();
        const auto removal = juce::Time::getMillisecondCounterHiRes() - start;
        longest = std::max (longest, removal);
        EXPECT_LT (removal, 10000.0) << delayMs; // a hang, not a measure: see the figure
    }

    std::cout << "[ figures  ] removal while a 60 s impulse loads at 192 kHz: longest " << longest << " ms\n";
}
