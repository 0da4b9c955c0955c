#pragma once

#include "velk/dsp/BackgroundMessageQueue.h"
#include "velk/dsp/ConvolutionEngineBuilder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace juce::velk
{
/**
    Turns impulse requests and formats into finished convolution engines on the
    loader thread, which leaves each new engine in the builder's slot, where the
    audio thread picks it up with getEngine().

    Only the newest of everything counts. The newest impulse request and the
    newest format are kept in one place; a request or a new format makes sure
    one work command waits on the loader, never a pile of them. The work takes
    the newest request, reads and prepares it, and builds its engine for the
    newest format; a request superseded before its work starts is dropped, one
    superseded during it stops at the next look at LoadStop, and a new format
    during a build restarts the build for it. A stopped request is never
    reported: the newer one is. The stored impulse changes only together with
    the engine built from it.

    Every request and every new format advances a generation number; the work
    records the generation it has finished, so a caller can wait for what was
    asked up to some moment without waiting for what came after.

    Held through a shared pointer; queued commands hold it weakly, so work that
    runs after its convolution has gone does nothing, and work that is running
    keeps the queue alive until it returns.

    Threads: loadImpulseResponse and prepare from any thread but the audio
    thread (several may call them at once); postPendingCommand and getEngine on
    the audio thread, where they never wait, allocate or free.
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
    /** Stores the format engines are built for. When it differs from the one
        stored before, the loader rebuilds the impulse for it (the slot never
        receives an engine built for the previous format again) and true is
        returned. Never builds and never waits for the loader. Allocates; not on
        the audio thread. */
    bool prepare (const dsp::ProcessSpec& spec);

    /** Requests an impulse file. The request replaces any older one, which stops
        (or never starts) and is never reported. On the loader thread it reads up
        to maxLength samples (0: the whole file), trims when asked, and builds an
        engine with the given options. A file that cannot be used is refused and
        the previous impulse stays. Either way the load listener hears of it, with
        requestId. Returns at once. Allocates; any thread but the audio thread. */
    void loadImpulseResponse (const String& path, bool trim, int64 maxLength, bool normalise, bool minimumPhase,
                              uint64 requestId = 0);

    /** Installs the function told of every request's outcome (see LoadListener);
        an empty one stops the reports. A report already under way may still
        finish after this returns. Any thread but the audio thread. */
    void setLoadListener (LoadListener listener);

    /** Reads a file and installs it in the builder on the calling thread (an
        engine for the stored format in the slot), and says what became of it. Only regular files are
        opened. The previous impulse stays when it is refused. Allocates. */
    LoadResult loadImpulseFile (const File& file, bool trim, int64 maxLength, bool normalise, bool minimumPhase);

    /** As loadImpulseFile, true when the file was accepted. */
    bool loadImpulseResponseNow (const File& file, bool trim, int64 maxLength, bool normalise, bool minimumPhase);

    /** As above, from a block of memory holding an audio file. */
    bool loadImpulseResponseNow (const void* data, size_t dataSize, bool trim, int64 maxLength, bool normalise,
                                 bool minimumPhase);

    //==============================================================================
    /** Posts work that met a full queue, when there is room now and no other
        thread is posting at this moment. Audio thread: never waits, allocates or
        frees. */
    void postPendingCommand() noexcept;

    /** The generation of the newest request or format (see the class notes).
        Any thread. */
    uint64 getNewestGeneration() const noexcept { return generation.load(); }

    /** True when the work asked up to generation target has finished, or has
        been superseded by something newer (which is then not waited for).
        Any thread. */
    bool hasSettled (uint64 target) const noexcept
    {
        return finishedGeneration.load() >= target || generation.load() > target;
    }

    /** True when everything asked so far has been handled. Any thread. */
    bool isIdle() const noexcept { return finishedGeneration.load() >= generation.load(); }

    /** The newest finished engine, or null (none, or the slot is busy this very
        moment; lookedAt, when not null, tells which). Audio thread: one
        attempt, never waits. */
    std::unique_ptr<MultichannelConvolutionEngine> getEngine (dsp::ProcessSpec* builtFor = nullptr,
                                                              bool* lookedAt = nullptr) noexcept
    {
        return builder.tryTakeEngine (builtFor, lookedAt);
    }

    /** The newest finished engine, or null, waiting for the slot's lock.
        Preparing thread. */
    std::unique_ptr<MultichannelConvolutionEngine> takeEngine (dsp::ProcessSpec* builtFor = nullptr) noexcept
    {
        return builder.takeEngine (builtFor);
    }

    /** True while work waits for room in the loader's queue. Any thread. */
    bool hasPendingCommand() const noexcept { return pendingFlag.load(); }

    /** The loader this queue posts to. */
    BackgroundMessageQueue& getMessageQueue() noexcept { return messageQueue; }

    /** The builder, for inspection of the stored and prepared impulse. */
    ConvolutionEngineBuilder& getBuilder() noexcept { return builder; }

    /** One pass of the loader's work (see the class notes): runs on the loader
        thread, queues itself again when something newer arrived meanwhile, so
        that engine deletions queued behind it run in between. Never throws. */
    void runWork() noexcept;

private:
    struct Request
    {
        String path;
        uint64 requestId = 0;
        int64 maxLength = 0;
        bool trim = true, normalise = true, minimumPhase = false;
    };

    void queueWork();
    void requeueIfNeeded (uint64 snapshot, bool completed) noexcept;
    void report (const LoadResult& result) noexcept;
    LoadResult readCandidate (const Request& request, ConvolutionEngineBuilder::Candidate& candidate);

    BackgroundMessageQueue& messageQueue;
    ConvolutionEngineBuilder builder;

    // Swapped whole (std::atomic_load / std::atomic_store), never on the audio thread.
    std::shared_ptr<const LoadListener> loadListener;

    // The newest request, under requestMutex (never taken by the audio thread).
    std::mutex requestMutex;
    Request newestRequest;
    uint64 newestRequestGeneration = 0, takenRequestGeneration = 0;

    std::atomic<uint64> generation { 0 }, finishedGeneration { 0 }, requestGeneration { 0 };
    std::atomic<bool> workQueued { false };

    // Loader thread only: an accepted read whose engine is not in the slot yet.
    ConvolutionEngineBuilder::Candidate candidate;
    LoadResult candidateResult;
    bool hasCandidate = false;

    BackgroundMessageQueue::IncomingCommand pendingCommand;
    RealtimeSpinLock pendingLock;
    std::atomic<bool> pendingFlag { false };

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEngineQueue)
};
} // namespace juce::velk
