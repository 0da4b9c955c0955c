#pragma once

#include "velk/dsp/BackgroundMessageQueue.h"
#include "velk/dsp/ConvolutionEngineBuilder.h"

#include <atomic>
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
        cannot be used (see ImpulsePreparation::loadStreamToBuffer) is refused and
        the previous impulse stays. Returns at once. Allocates; any thread but the
        audio thread. */
    void loadImpulseResponse (const String& path, bool trim, int64 maxLength, bool normalise, bool minimumPhase);

    /** Reads a file and installs it in the builder on the calling thread (the
        loader's own step). False when the file was refused or the engine could
        not be built; the previous impulse then stays. Allocates. */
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

private:
    BackgroundMessageQueue& messageQueue;
    ConvolutionEngineBuilder builder;

    BackgroundMessageQueue::IncomingCommand pendingCommand;
    RealtimeSpinLock pendingLock;
    std::atomic<bool> pendingFlag { false };

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEngineQueue)
};
} // namespace juce::velk
