#pragma once

#include "velk/dsp/RealtimeSpinLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace juce::velk
{

/**
    Base of the displays that show audio. The audio thread appends every block
    to a ring per channel (the sample FIFOs); a render timer of its own turns the
    newest window of each ring into a frame on the message thread and repaints.

    Subclasses decide what a frame is and how it is drawn by overriding the
    protected hooks; the base owns the rings, their sizing from a Settings record,
    the render timer and the life-cycle flags.

    Threads: pushBuffer runs on the audio thread and never waits, allocates or
    throws: when the message thread is resizing the rings it skips that block.
    prepare may run on the host's thread while the message thread builds a frame;
    it waits for the frame to be finished before it replaces any storage. Every
    other operation belongs to the message thread.
*/
class AudioVisualisationComponent : public juce::Component,
                                    public juce::HighResolutionTimer,
                                    public juce::AsyncUpdater
{
public:
    /** How fast a display renders and how much audio it keeps. Copied whole. */
    struct Settings
    {
        /** Frame rate of the render timer in Hz; used within 1 .. 1000. */
        int refreshRate = 60;
        /** sampleFifoLength is in milliseconds when set, else in samples. */
        bool sampleFifoLengthInMs = false;
        /** frameFifoLength is in milliseconds when set, else in frames. */
        bool frameFifoLengthInMs = false;
        /** Length of the sample window; a length that is not finite or comes to
            less than one sample is refused and the previous window kept. */
        double sampleFifoLength = 1.0;
        /** Length of the frame window, refused likewise. */
        double frameFifoLength = 1.0;
        /** Attack of the display ballistics in ms (read by subclasses). */
        float attackTime = 50.0f;
        /** Release of the display ballistics in ms (read by subclasses). */
        float releaseTime = 400.0f;
    };

    /**
        The indices of one channel's ring; the values live in a channel of an
        audio buffer of the component. One writer (the audio thread) and one
        reader (the message thread) share it without a lock: the writer publishes
        writeIndex after writing, the reader publishes readGuard, the slot where
        the window it reads starts, and a write never runs into that slot.
    */
    struct WindowedFifo
    {
        /** The slots of one transfer: start .. start + first - 1, then 0 .. second - 1. */
        struct Span
        {
            int start = 0, first = 0, second = 0;
            int total() const noexcept { return first + second; }
        };

        WindowedFifo (int capacityToUse, int windowSizeToUse) noexcept;

        /** Where up to count new values go: never more than capacity - windowSize - 1
            at once, and never into the window a reader is reading. Writer only. */
        Span prepareToWrite (int count) const noexcept;
        /** Publishes numWritten values written at the span's start. Writer only. */
        void finishedWrite (int numWritten) noexcept;

        /** Publishes the guard and returns the newest window, oldest value first. Reader only. */
        Span prepareToRead() noexcept;
        /** Lifts the guard again. Reader only. */
        void finishedRead() noexcept;

        /** Empties the ring; only while neither side is using it. */
        void reset() noexcept;

        /** Number of slots, 8 x windowSize once sized. */
        const int capacity;
        /** Number of newest values a reader takes. */
        const int windowSize;
        /** Start of the window being read, or capacity when no read is in progress. */
        std::atomic<int> readGuard;
        /** Slot where the next value is written. */
        std::atomic<int> writeIndex { 0 };
    };

    /** Builds a display of numChannels rings (at least 1) with default Settings.
        Nothing is allocated again until prepare. Message thread. */
    explicit AudioVisualisationComponent (int numChannels);
    /** Waits for a push and a frame in progress and stops the render timer. */
    ~AudioVisualisationComponent() override;

    //==============================================================================
    /** A copy of the current settings, read under the settings lock. Any thread but the audio thread. */
    Settings getSettings() const;
    /** Stops what runs, stores the settings and restarts the sample FIFOs, the
        frame FIFOs and the render timer that were running; the sample FIFOs come
        back empty. Allocates. Message thread. */
    void setSettings (const Settings& newSettings);

    /** Appends each channel of the block, times gain, to its ring. Channels beyond
        the display's own are ignored. Does nothing before prepare, after
        releaseSampleFifos, or while the message thread holds the push lock (the
        block is then skipped). Audio thread: never waits, never allocates. */
    void pushBuffer (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept;

    //==============================================================================
    /** Sizes the sample rings for this rate (Hz) and block size, empties them when
        clear is set, and marks them prepared. Waits for a frame in progress before
        it replaces any storage. Allocates. Host or message thread. */
    virtual void prepare (double newSampleRate, int newBlockSize, bool clear);
    /** Empties every sample ring. Only while no push runs (prepare holds the push lock). */
    virtual void resetSampleFifos();
    /** Marks the sample rings unprepared and waits for a push in progress to end. */
    virtual void releaseSampleFifos();
    /** Sizes and empties the frame rings and marks them prepared. Allocates. Message thread. */
    virtual void prepareFrameFifos();
    /** Empties the frame rings. Message thread. */
    virtual void resetFrameFifos();
    /** Marks the frame rings unprepared and waits for a frame in progress to end. */
    virtual void releaseFrameFifos();
    /** Starts the render timer at nearest (1000 / refresh rate) ms. Message thread. */
    virtual void startRendering();
    /** Stops the render timer and waits for its callback to end. Message thread. */
    virtual void stopRendering();

    //==============================================================================
    /** Draws the current frame while both FIFO sets are prepared, rendering runs
        and the display is enabled; else draws nothing. */
    void paint (juce::Graphics& g) override;
    /** Stores the new size in renderWidth and renderHeight and re-sizes the frame
        rings; the sample rings are untouched. */
    void resized() override;
    /** Timer thread: only posts the frame update, and only while visible. */
    void hiResTimerCallback() override;
    /** Message thread: builds a frame (while visible and prepared) and repaints. */
    void handleAsyncUpdate() override;

    //==============================================================================
    /** True between prepare and releaseSampleFifos. Any thread. */
    bool isSampleFifosPrepared() const noexcept { return sampleFifosPrepared.load(); }
    /** True between prepareFrameFifos and releaseFrameFifos. Any thread. */
    bool isFrameFifosPrepared() const noexcept { return frameFifosPrepared.load(); }
    /** True between startRendering and stopRendering. Any thread. */
    bool isRenderingActive() const noexcept { return renderingActive.load(); }

    /** While set, the display runs no render timer of its own: a master clock
        builds its frames instead. Clearing it restarts the timer when rendering
        runs. Message thread. */
    void setDrivenExternally (bool shouldBeDrivenExternally);
    /** True while a master clock drives the frames. Any thread. */
    bool isDrivenExternally() const noexcept { return drivenExternally.load(); }

    /** Width and height in pixels as last laid out (0 until then); any thread. */
    std::atomic<int> renderWidth { 0 }, renderHeight { 0 };

    /** The integer nearest to x, halves going to the even neighbour. */
    static int nearest (double x) noexcept;

protected:
    /** prepare's work, for a caller that already holds the settings, frame and
        push locks in that order (a subclass preparing its own storage with it). */
    void prepareWhileLocked (double newSampleRate, int newBlockSize, bool clear);

    //==============================================================================
    /** Called at the end of startRendering; empty here. */
    virtual void renderingStarted() {}
    /** Writes a block (already one channel of the pushed block) into ring `channel`.
        Audio thread, under the push lock. */
    virtual void pushChannel (const juce::dsp::AudioBlock<const float>& block, int channel, float gain) noexcept;
    /** Turns the rings into a frame. The base only re-prepares the frame rings
        (and restarts rendering) after the sample window changed; subclasses call
        it first. Message thread, under the frame lock. */
    virtual void updateFrame();
    /** Draws the current frame; empty here. Message thread, under the timer lock. */
    virtual void paintFrame (juce::Graphics&) {}
    /** Sizes the sample rings from the settings and the sample rate. */
    virtual void allocateSampleFifos();
    /** Sizes the frame rings from the settings and the refresh rate. */
    virtual void allocateFrameFifos();
    /** Starts the high-resolution timer with the period of the current refresh
        rate, unless a master clock drives the display. */
    virtual void startRenderTimer();

    /** Turns a window length in values into a window size, or returns false when
        the length is not finite, comes to less than 1 or would overflow a ring. */
    static bool windowSizeFor (double length, int& windowSize) noexcept;
    /** The render period in ms for a refresh rate in Hz (held to 1 .. 1000 Hz). */
    static int renderPeriodFor (int refreshRate) noexcept;
    /** The sample-window length in samples that the settings give at a rate. */
    static double sampleWindowLength (const Settings& s, double rate) noexcept;

    /** Replaces the sample ring records with rings of this window and sizes the
        sample storage to storageChannels x capacity. Returns false, keeping the
        previous rings, when the window is refused. */
    bool allocateSampleRings (int storageChannels);

    //==============================================================================
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> blockSize { 0 };
    const int numChannels;

    juce::AudioBuffer<float> sampleFifoBuffer;
    juce::OwnedArray<WindowedFifo> sampleFifos;
    juce::AudioBuffer<float> frameFifoBuffer;
    juce::OwnedArray<WindowedFifo> frameFifos;

    /** Taken by the audio thread with a single try (it skips the block when the
        message thread holds it), so the audio side never calls into the system. */
    RealtimeSpinLock pushLock;
    juce::CriticalSection frameLock, timerLock;

    std::atomic<bool> sampleFifosPrepared { false }, frameFifosPrepared { false }, renderingActive { false },
        frameFifosNeedPreparing { false };
    std::atomic<bool> enabled { true };
    std::atomic<bool> drivenExternally { false };

    /** Guards settings, renderWidth and renderHeight changes. Locks are always
        taken in the order settings, frame, push, so the host's prepare and the
        message thread never wait on each other in a circle. */
    juce::CriticalSection settingsLock;
    Settings settings;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioVisualisationComponent)
};

} // namespace juce::velk
