#pragma once

#include "velk/dsp/BackgroundMessageQueue.h"
#include "velk/dsp/ConvolutionEngineBuilder.h"

#include <atomic>
#include <functional>
#include <memory>

namespace juce::velk
{
/**
    Turns impulse requests into finished convolution engines: a request becomes a
    load command for the loader thread, which reads and prepares the impulse and
    leaves the new engine in the builder's slot, where the audio thread picks it
    up with getEngine().

    Held through a shared pointer; queued commands hold it weakly, so a load that
    runs after its convolution has gone does nothing, and one that is running
    keeps the queue alive until it returns.

    Threads: loadImpulseResponse from any thread but the audio thread (several
    may call it at once); postPendingCommand and getEngine on the audio thread,
    where they never wait, allocate or free; prepare on the preparing thread.
*/
class ConvolutionEngineQueue : public std::enable_shared_from_this<ConvolutionEngineQueue>
{
public:
    /** What became of one impulse request: handed to the load listener on the
        loader thread once the request has been read and accepted or refused. */
    struct LoadResult
    {
        /** The path as it was requested. */
        String path;
        /** The number the requester gave the request (0 when it gave none). */
        uint64 requestId = 0;
        /** True when the impulse was stored and an engine built from it. */
        bool accepted = false;

        /** Accepted only: the impulse as stored (trimmed when asked, at its
            own rate), shared with the builder, never changed; for display. */
        std::shared_ptr<const AudioBuffer<float>> samples;
        /** Accepted only: the rate of samples, and their length in seconds. */
        double sampleRate = 0.0, seconds = 0.0;

        /** Refused only: why, in words for the user. */
        String refusal;
    };

    /** Called on the loader thread once for every request that ran: never on
        the audio thread, never with a lock of this queue held. It may allocate
        and lock, but every request waits while it runs: keep it short. */
    using LoadListener = std::function<void (const LoadResult&)>;

    /** The reason given for a file that cannot be read as an impulse. */
    static constexpr const char* unusableFileMessage = "The file cannot be used.";

    /** @param queue              the loader that runs this queue's commands; it
                                  must outlive every use of this object
        @param requestedHeadSize  see ConvolutionEngineBuilder
        @param distributedTail    see ConvolutionEngineBuilder */
    ConvolutionEngineQueue (BackgroundMessageQueue& queue, int requestedHeadSize, bool distributedTail);
    ~ConvolutionEngineQueue();

    //==============================================================================
    /** Stores the format and builds an engine for it on the calling thread, from
        the impulse already loaded, into the slot. False when building failed (the
        slot is then unchanged). Allocates: preparing thread only. */
    bool prepare (const dsp::ProcessSpec& spec);

    /** Requests an impulse file. The request replaces any older one that is still
        waiting for room in the loader's queue (that one never runs) and is posted
        at once when there is room, otherwise at the next postPendingCommand().
        On the loader thread it reads up to maxLength samples (0: the whole file),
        trims when asked, and builds an engine with the given options. A file that
        cannot be used is refused and the previous impulse stays. Either way the
        load listener hears of it, with requestId. A request replaced before it
        ran is never reported. Returns at once. Allocates; any thread but the
        audio thread. */
    void loadImpulseResponse (const String& path, bool trim, int64 maxLength, bool normalise, bool minimumPhase,
                              uint64 requestId = 0);

    /** Installs the function told of every request's outcome (see LoadListener);
        an empty one stops the reports. A report already under way may still
        finish after this returns. Any thread but the audio thread. */
    void setLoadListener (LoadListener listener);

    /** Reads a file and installs it in the builder on the calling thread (the
        loader's own step), and says what became of it. Only regular files are
        opened. The previous impulse stays when it is refused. Allocates. */
    LoadResult loadImpulseFile (const File& file, bool trim, int64 maxLength, bool normalise, bool minimumPhase);

    /** As loadImpulseFile, true when the file was accepted. */
    bool loadImpulseResponseNow (const File& file, bool trim, int64 maxLength, bool normalise, bool minimumPhase);

    /** As above, from a block of memory holding an audio file. */
    bool loadImpulseResponseNow (const void* data, size_t dataSize, bool trim, int64 maxLength, bool normalise,
                                 bool minimumPhase);

    //==============================================================================
    /** Posts a request that met a full queue, when there is room now and no other
        thread is posting at this moment. Audio thread: never waits, allocates or
        frees. */
    void postPendingCommand() noexcept;

    /** The newest finished engine, or null (none, or the slot is busy this very
        moment). Audio thread: one attempt, never waits. */
    std::unique_ptr<MultichannelConvolutionEngine> getEngine() noexcept { return builder.tryTakeEngine(); }

    /** The newest finished engine, or null, waiting for the slot's lock.
        Preparing thread. */
    std::unique_ptr<MultichannelConvolutionEngine> takeEngine() noexcept { return builder.takeEngine(); }

    /** True while a request waits for room in the loader's queue. Any thread. */
    bool hasPendingCommand() const noexcept { return pendingFlag.load(); }

    /** The loader this queue posts to. */
    BackgroundMessageQueue& getMessageQueue() noexcept { return messageQueue; }

    /** The builder, for inspection of the stored and prepared impulse. */
    ConvolutionEngineBuilder& getBuilder() noexcept { return builder; }

    /** Runs one request on the loader thread: loads the file and tells the
        listener, whatever happens. Never throws. */
    void runLoadRequest (const String& path, uint64 requestId, bool trim, int64 maxLength, bool normalise,
                         bool minimumPhase) noexcept;

private:
    BackgroundMessageQueue& messageQueue;
    ConvolutionEngineBuilder builder;

    // Swapped whole (std::atomic_load / std::atomic_store), never on the audio thread.
    std::shared_ptr<const LoadListener> loadListener;

    BackgroundMessageQueue::IncomingCommand pendingCommand;
    RealtimeSpinLock pendingLock;
    std::atomic<bool> pendingFlag { false };

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEngineQueue)
};
} // namespace juce::velk
