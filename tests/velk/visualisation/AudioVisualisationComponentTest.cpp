/*
 * Checks a display component that takes audio blocks on one thread and turns them into frames on
 * another. A derived probe exposes the sample rings, the push lock and the frame hook, so the
 * tests can compare slots and indices directly. Samples enter through pushBuffer or pushChannel,
 * wait in one ring per channel, and are read back as a window of the newest values. Settings and
 * the sample rate fix the window, and prepare must run before pushes have an effect. Later tests
 * call handleAsyncUpdate and paint by hand to check when frames are made and drawn.
 */
#include "support/AllocationCounter.h"
#include "velk/visualisation/AudioVisualisationComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using juce::velk::AudioVisualisationComponent;

namespace
{
    /** Opens the base's rings and hooks to the tests. */
    class ProbeDisplay : public AudioVisualisationComponent
    {
    public:
        explicit ProbeDisplay (int channels = 2) : AudioVisualisationComponent (channels) {}
        // Rendering ends while onUpdateFrame and framesMade still exist, because the updateFrame
        // override uses both.
        ~ProbeDisplay() override { stopRendering(); }

        using AudioVisualisationComponent::frameFifos;
        using AudioVisualisationComponent::pushChannel;
        using AudioVisualisationComponent::pushLock;
        using AudioVisualisationComponent::sampleFifoBuffer;
        using AudioVisualisationComponent::sampleFifos;

        /** The newest window of a ring, oldest value first, by the reader's rule. */
        std::vector<float> readWindow (int channel)
        {
            // The window may wrap past the end of the ring, so it comes as two pieces: span.first
            // values from span.start, then span.second values from slot 0. With 80 slots, a window
            // of 10 and 84 samples written, that is 6 values from slot 74 and 4 from slot 0. The
            // copy must be done before finishedRead, which lets writers into those slots again.
            auto& fifo = *sampleFifos[channel];
            const auto span = fifo.prepareToRead();
            std::vector<float> values;
            const auto* ring = sampleFifoBuffer.getReadPointer (channel);
            values.insert (values.end(), ring + span.start, ring + span.start + span.first);
            values.insert (values.end(), ring, ring + span.second);
            fifo.finishedRead();
            return values;
        }

        // Runs inside the frame, on the thread that called handleAsyncUpdate. It may stay empty,
        // since updateFrame tests it before the call.
        std::function<void()> onUpdateFrame;
        int framesMade = 0;

    protected:
        void updateFrame() override
        {
            // The base does its own frame work first, so the hook sees a frame that is still in
            // progress but already counted.
            AudioVisualisationComponent::updateFrame();
            ++framesMade;

            if (onUpdateFrame)
                onUpdateFrame();
        }
    };

    AudioVisualisationComponent::Settings millisecondWindow (double ms)
    {
        AudioVisualisationComponent::Settings s;
        // With this flag the length depends on the sample rate: 50 ms at 44100 Hz is 2205 samples.
        // Tests that leave it unset give sampleFifoLength as a plain number of samples.
        s.sampleFifoLengthInMs = true;
        s.sampleFifoLength = ms;
        return s;
    }

    /** A ramp 1, 2, 3 ... so every sample says where it came from. */
    juce::AudioBuffer<float> ramp (int numSamples, float first = 1.0f, int channels = 1)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);

        // Every channel gets the same values. They are whole numbers small enough for a float to
        // hold exactly, which is why the tests can compare with ASSERT_EQ.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, first + (float) i);

        return buffer;
    }

    void push (AudioVisualisationComponent& display, const juce::AudioBuffer<float>& buffer, float gain = 1.0f)
    {
        // The block only refers to the buffer's memory, so the buffer must live until pushBuffer
        // returns. A temporary passed to push does, as it lasts to the end of the full expression.
        display.pushBuffer (juce::dsp::AudioBlock<const float> (buffer), gain);
    }
} // namespace

//==============================================================================
TEST (AudioVisualisationComponent, RenderPeriodIsTheNearestMillisecondOfTheRefreshRate)
{
    struct Case { int refreshRate; int periodMs; };
    // 0 and absurd rates are held to 1 .. 1000 Hz instead of dividing by zero.
    for (const auto c : { Case { 60, 17 }, Case { 30, 33 }, Case { 1, 1000 }, Case { 0, 1000 },
                          Case { -5, 1000 }, Case { 5000, 1 } })
    {
        ProbeDisplay display;
        auto s = display.getSettings();
        s.refreshRate = c.refreshRate;
        display.setSettings (s);
        display.startRendering();
        // The period is 1000 divided by the rate, rounded: 1000 / 60 = 16.67 gives 17 and 1000 /
        // 30 = 33.3 gives 33.
        EXPECT_EQ (display.getTimerInterval(), c.periodMs) << c.refreshRate << " Hz";
        EXPECT_TRUE (display.isRenderingActive());
        display.stopRendering();
        EXPECT_EQ (display.getTimerInterval(), 0);
    }
}

TEST (AudioVisualisationComponent, ChangingTheRefreshRateRestartsTheTimerWithTheNewPeriod)
{
    ProbeDisplay display;
    display.startRendering();
    EXPECT_EQ (display.getTimerInterval(), 17);

    auto s = display.getSettings();
    s.refreshRate = 30;
    // No second startRendering follows, so setSettings itself has to replace the running period.
    display.setSettings (s);
    EXPECT_TRUE (display.isRenderingActive());
    EXPECT_EQ (display.getTimerInterval(), 33);
}

TEST (AudioVisualisationComponent, RingsAreSizedFromTheSettingsAndTheSampleRate)
{
    ProbeDisplay display;
    EXPECT_EQ (display.sampleFifos[0]->capacity, 64); // before any prepare
    EXPECT_EQ (display.sampleFifos[0]->windowSize, 1);

    display.prepare (44100.0, 512, true);
    EXPECT_EQ (display.sampleFifos[1]->windowSize, 1); // default: one sample
    EXPECT_EQ (display.sampleFifos[1]->capacity, 8);

    // Once prepared, new settings resize the rings at once. The window is 44100 * 0.05 = 2205
    // samples and the ring holds eight windows, 8 * 2205 = 17640.
    display.setSettings (millisecondWindow (50.0));
    for (auto* fifo : display.sampleFifos)
    {
        EXPECT_EQ (fifo->windowSize, 2205);
        EXPECT_EQ (fifo->capacity, 17640);
        EXPECT_EQ (fifo->writeIndex.load(), 0);
        // After a resize the guard equals the capacity, one past the last slot, so it names no
        // slot of the ring.
        EXPECT_EQ (fifo->readGuard.load(), 17640);
    }
    EXPECT_EQ (display.sampleFifoBuffer.getNumSamples(), 17640);
    EXPECT_EQ (display.sampleFifoBuffer.getNumChannels(), 2);
}

TEST (AudioVisualisationComponent, ALongBlockIsCutToWhatTheRingAccepts)
{
    ProbeDisplay display (1);
    display.setSettings (millisecondWindow (50.0));
    display.prepare (44100.0, 512, true);

    const auto input = ramp (20000);
    push (display, input);

    const auto& fifo = *display.sampleFifos[0];
    // One window and one further slot are held back from a single write. The first 15434 samples
    // are kept and the remaining 4566 of the 20000 are dropped.
    ASSERT_EQ (fifo.writeIndex.load(), 15434); // 17640 - 2205 - 1
    for (int i = 0; i < 15434; ++i)
        ASSERT_EQ (display.sampleFifoBuffer.getSample (0, i), input.getSample (0, i)) << i;
    // The slot after the last accepted sample still holds the zero from the reset, so the write
    // stopped exactly at the limit.
    EXPECT_EQ (display.sampleFifoBuffer.getSample (0, 15434), 0.0f);
}

TEST (AudioVisualisationComponent, TheWindowIsTheNewestSamplesOldestFirstAcrossTheWrap)
{
    ProbeDisplay display (1);
    auto s = display.getSettings();
    s.sampleFifoLength = 10.0; // a window of 10, a ring of 80
    display.setSettings (s);
    display.prepare (48000.0, 512, true);

    std::vector<float> history;
    // The fixed seed gives the same block sizes on every run, so a failure can be repeated.
    juce::Random random (7);

    for (int block = 0; block < 40; ++block)
    {
        // Sizes run from 1 to 60, below the 80 - 10 - 1 = 69 samples this ring accepts at once. A
        // cut block would make history differ from the ring.
        const auto size = 1 + random.nextInt (60);
        const auto input = ramp (size, (float) history.size() + 1.0f);
        push (display, input);

        for (int i = 0; i < size; ++i)
            history.push_back (input.getSample (0, i));

        const auto window = display.readWindow (0);
        ASSERT_EQ (window.size(), 10u);

        for (size_t i = 0; i < 10; ++i)
        {
            // Before ten samples have arrived the oldest slots still hold the reset's zeros.
            const auto fromEnd = 10 - i;
            // With 3 samples in history, slot 7 has fromEnd 3 and expects history[0], while slot 6
            // has fromEnd 4 and expects zero.
            const auto expected = fromEnd <= history.size() ? history[history.size() - fromEnd] : 0.0f;
            ASSERT_EQ (window[i], expected) << "block " << block << " slot " << i;
        }
    }
}

TEST (AudioVisualisationComponent, GainScalesAndSeveralChannelsAreAveraged)
{
    ProbeDisplay display (1);
    auto s = display.getSettings();
    s.sampleFifoLength = 16.0;
    display.setSettings (s);
    display.prepare (48000.0, 512, true);

    const auto input = ramp (4, 1.0f, 2);
    // Both input channels go into ring 0. They are equal, so their average is the ramp itself and
    // slot 0 gets 3; a plain sum would give 6.
    display.pushChannel (juce::dsp::AudioBlock<const float> (input), 0, 3.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (display.sampleFifoBuffer.getSample (0, i), 3.0f * (1.0f + (float) i));

    display.pushChannel (juce::dsp::AudioBlock<const float> (input), 0, 0.0f);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ (display.sampleFifoBuffer.getSample (0, i), 0.0f);
}

TEST (AudioVisualisationComponent, PushesDoNothingBeforePrepareOrAfterRelease)
{
    ProbeDisplay display (2);
    const auto input = ramp (32, 1.0f, 2);

    push (display, input);
    EXPECT_EQ (display.sampleFifos[0]->writeIndex.load(), 0);
    EXPECT_EQ (display.sampleFifoBuffer.getSample (0, 0), 0.0f);

    auto s = display.getSettings();
    // A window of 16 makes a ring of 128 that accepts 111 samples, so the 32 pushed below fit. The
    // default ring of 8 would cut them.
    s.sampleFifoLength = 16.0;
    display.setSettings (s);
    EXPECT_FALSE (display.isSampleFifosPrepared()); // settings alone prepare nothing
    EXPECT_EQ (display.sampleFifos[0]->capacity, 64);

    display.prepare (48000.0, 512, true);
    push (display, input);
    EXPECT_EQ (display.sampleFifos[0]->writeIndex.load(), 32);

    display.releaseSampleFifos();
    push (display, input);
    // Releasing leaves the write index where it was, so an unchanged 32 means the second push was
    // ignored.
    EXPECT_EQ (display.sampleFifos[0]->writeIndex.load(), 32);
}

TEST (AudioVisualisationComponent, ChannelsBeyondTheDisplaysOwnAreIgnored)
{
    ProbeDisplay display (1);
    display.prepare (48000.0, 512, true);
    push (display, ramp (3, 1.0f, 4));
    // The index counts samples per channel: three samples move it by 3, however many channels the
    // block has.
    EXPECT_EQ (display.sampleFifos[0]->writeIndex.load(), 3);
}

TEST (AudioVisualisationComponent, WindowLengthsThatAreNotUsableKeepThePreviousWindow)
{
    ProbeDisplay display (1);
    display.setSettings (millisecondWindow (50.0));
    display.prepare (48000.0, 512, true);
    ASSERT_EQ (display.sampleFifos[0]->windowSize, 2400);

    // The last two are finite but still unusable at 48000 Hz: 0.01 ms is 0.48 of a sample, and
    // 1.0e12 ms is 4.8e13 samples, more than an int can hold.
    for (const auto ms : { std::numeric_limits<double>::infinity(), std::nan (""), 0.0, -10.0, 0.01, 1.0e12 })
    {
        display.setSettings (millisecondWindow (ms));
        EXPECT_EQ (display.sampleFifos[0]->windowSize, 2400) << ms;
        EXPECT_EQ (display.sampleFifos[0]->capacity, 19200) << ms;
        EXPECT_EQ (display.sampleFifoBuffer.getNumSamples(), 19200) << ms;
        EXPECT_TRUE (display.isSampleFifosPrepared());
    }

    // A width divided by a sample rate that is still 0 comes to infinity.
    display.setSettings (millisecondWindow (384.0 / 0.0 * 1000.0));
    // A zero rate must not disturb the rings either: the window stays at 2400 and the push below
    // is still accepted.
    display.prepare (0.0, 512, true);
    EXPECT_EQ (display.sampleFifos[0]->windowSize, 2400);

    push (display, ramp (100));
    EXPECT_EQ (display.sampleFifos[0]->writeIndex.load(), 100);
}

TEST (AudioVisualisationComponent, AWriteNeverRunsIntoTheWindowBeingRead)
{
    ProbeDisplay display (1);
    auto s = display.getSettings();
    s.sampleFifoLength = 10.0;
    display.setSettings (s);
    display.prepare (48000.0, 512, true);

    push (display, ramp (50));
    auto& fifo = *display.sampleFifos[0];
    const auto span = fifo.prepareToRead(); // a reader is now copying slots 40 .. 49

    // From slot 50, a block of 69 can fill slots 50 .. 79 and 0 .. 38, ending just short of the
    // window. The blocks after it would overwrite slots 40 .. 49 if writes ignored the reader.
    for (int block = 0; block < 5; ++block)
        push (display, ramp (69, 1000.0f));

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (display.sampleFifoBuffer.getSample (0, span.start + i), 41.0f + (float) i) << i;

    // Ending the read gives the writer room again, so the next five samples arrive and the newest
    // value is 5004.
    fifo.finishedRead();
    push (display, ramp (5, 5000.0f));
    EXPECT_EQ (display.readWindow (0).back(), 5004.0f);
}

TEST (AudioVisualisationComponent, TheAudioThreadSkipsABlockInsteadOfWaitingForTheLock)
{
    ProbeDisplay display (1);
    display.prepare (48000.0, 512, true);

    std::atomic<bool> holding { false };
    juce::WaitableEvent letGo;

    std::thread messageThread ([&]
    {
        // holding becomes true only after the lock is taken and false before it is released. A
        // push that waited for the lock would therefore return to find it false. The time limit on
        // the wait turns such a push into a failed check instead of a hang.
        const juce::velk::RealtimeSpinLock::ScopedLock resizing (display.pushLock);
        holding = true;
        letGo.wait (5000);
        holding = false;
    });

    while (! holding)
        std::this_thread::yield();

    push (display, ramp (16));
    EXPECT_TRUE (holding.load()) << "the push waited for the lock";
    EXPECT_EQ (display.sampleFifos[0]->writeIndex.load(), 0);

    letGo.signal();
    // The join guarantees that the lock has been released before the next push, whose 6 samples
    // are the most a ring of 8 with a window of 1 accepts.
    messageThread.join();

    push (display, ramp (6));
    EXPECT_EQ (display.sampleFifos[0]->writeIndex.load(), 6);
}

TEST (AudioVisualisationComponent, PushesDoNotAllocate)
{
    ProbeDisplay display (2);
    display.setSettings (millisecondWindow (50.0));
    display.prepare (48000.0, 512, true);
    // The input is built before the counter exists, so its own allocation is not counted.
    const auto input = ramp (512, 1.0f, 2);

    AllocationCounter counter;
    // 40 blocks of 512 make 20480 samples, more than the ring's 19200, so the pushes also cover
    // the wrap.
    for (int i = 0; i < 40; ++i)
        push (display, input, 0.5f);
    EXPECT_EQ (counter.count(), 0);
}

TEST (AudioVisualisationComponent, AllocationCounterSeesAnAllocation)
{
    // Guards the test above: a counter that noticed nothing would report zero there as well.
    AllocationCounter counter;
    auto* heapVector = new std::vector<float> (100);
    delete heapVector;
    EXPECT_GE (counter.count(), 1);
}

//==============================================================================
TEST (AudioVisualisationComponent, FramesAreMadeOnlyWhileVisibleAndBothFifoSetsArePrepared)
{
    ProbeDisplay display;
    display.prepare (48000.0, 512, true);

    display.prepareFrameFifos();
    // Called directly, so the frame is attempted at once on this thread, without a message loop.
    display.handleAsyncUpdate();
    EXPECT_EQ (display.framesMade, 0); // not visible

    display.setVisible (true);
    display.handleAsyncUpdate();
    EXPECT_EQ (display.framesMade, 1);

    display.releaseFrameFifos();
    display.handleAsyncUpdate();
    EXPECT_EQ (display.framesMade, 1);

    display.prepareFrameFifos();
    display.releaseSampleFifos();
    display.handleAsyncUpdate();
    EXPECT_EQ (display.framesMade, 1);
}

TEST (AudioVisualisationComponent, ANewSampleWindowRePreparesTheFramesAtTheNextFrame)
{
    ProbeDisplay display;
    display.setVisible (true);
    display.prepare (48000.0, 512, true); // the rings shrink from 64 to 8 slots
    display.prepareFrameFifos();
    display.handleAsyncUpdate();
    EXPECT_TRUE (display.isRenderingActive()); // caught up with at the first frame

    // Stopping makes the state a signal: only a frame that prepares the frame fifos again turns
    // rendering back on.
    display.stopRendering();
    display.handleAsyncUpdate();
    EXPECT_FALSE (display.isRenderingActive()); // nothing new to catch up with

    auto s = display.getSettings();
    s.refreshRate = 30;
    display.setSettings (s); // same window
    display.handleAsyncUpdate();
    EXPECT_FALSE (display.isRenderingActive());

    s.sampleFifoLength = 20.0;
    display.setSettings (s);
    display.handleAsyncUpdate();
    EXPECT_TRUE (display.isRenderingActive());
    // s still carries the 30 Hz set earlier, so the restarted timer uses 33 ms.
    EXPECT_EQ (display.getTimerInterval(), 33);
}

TEST (AudioVisualisationComponent, ResizingStoresTheSizeAndKeepsTheSampleRings)
{
    ProbeDisplay display (1);
    display.prepare (48000.0, 512, true);
    push (display, ramp (5));
    display.prepareFrameFifos();
    display.startRendering();

    display.setSize (384, 123);
    EXPECT_EQ (display.renderWidth.load(), 384);
    EXPECT_EQ (display.renderHeight.load(), 123);
    // A reset of the rings would put the index back to 0, so 5 shows that the pushed samples
    // survived.
    EXPECT_EQ (display.sampleFifos[0]->writeIndex.load(), 5);
    EXPECT_TRUE (display.isFrameFifosPrepared());
    EXPECT_TRUE (display.isRenderingActive());
}

TEST (AudioVisualisationComponent, PrepareWaitsForAFrameInProgressBeforeReplacingStorage)
{
    ProbeDisplay display (1);
    display.setSettings (millisecondWindow (10.0));
    display.prepare (48000.0, 512, true);
    display.prepareFrameFifos();
    display.setVisible (true);
    push (display, ramp (480));

    std::atomic<bool> prepared { false };
    // Declared outside the hook because it must be joined after the frame ends. Joining inside the
    // hook would deadlock, as prepare waits for that same frame.
    std::thread hostThread;
    // Starts as true so that the check below fails if the hook never runs.
    bool finishedBeforeReaderWasDone = true;
    float readBack = 0.0f;

    display.onUpdateFrame = [&]
    {
        // The host re-prepares at another rate while this frame is being read.
        hostThread = std::thread ([&] { display.prepare (96000.0, 512, true); prepared = true; });
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        finishedBeforeReaderWasDone = prepared.load();
        // Sample 480 is the last one pushed at the old rate. Reading it back shows that the old
        // ring was still in place while prepare waited.
        readBack = display.readWindow (0).back();
    };

    display.handleAsyncUpdate();
    hostThread.join();

    EXPECT_FALSE (finishedBeforeReaderWasDone);
    EXPECT_EQ (readBack, 480.0f);
    EXPECT_TRUE (prepared.load());
    // After the frame, prepare goes through: 10 ms at 96000 Hz is 960 samples, twice the earlier
    // window.
    EXPECT_EQ (display.sampleFifos[0]->windowSize, 960);
}

TEST (AudioVisualisationComponent, PaintsOnlyWhilePreparedAndRendering)
{
    struct Painter : ProbeDisplay
    {
        int paints = 0;
        void paintFrame (juce::Graphics&) override { ++paints; }
    } display;

    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);

    display.paint (g);
    display.prepare (48000.0, 512, true);
    display.prepareFrameFifos();
    // Both fifo sets are ready here but rendering has not started, so this call must not reach
    // paintFrame.
    display.paint (g);
    EXPECT_EQ (display.paints, 0);

    display.startRendering();
    display.paint (g);
    EXPECT_EQ (display.paints, 1);

    display.stopRendering();
    display.paint (g);
    EXPECT_EQ (display.paints, 1);
}
