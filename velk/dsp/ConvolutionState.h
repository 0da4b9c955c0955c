#pragma once

#include "velk/dsp/ConvolutionEngineQueue.h"
#include "velk/dsp/ConvolutionMessageQueue.h"
#include "velk/dsp/CurvedRamp.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace juce::velk
{
/**
    The running side of a convolution: owns the loader and the engine queue,
    keeps the engine in use, takes newer engines from the queue's slot and
    cross-fades to them, and hands replaced engines back to the loader thread
    for deletion.

    The cross-fade lasts floor (0.05 x sample rate) samples, counted across
    blocks. The new engine's weight rises along the curve of CurvedRamp (from
    -80 dB, linear in decibels, to full level) and the previous engine gets the
    complementary weight, so the two always sum to one. While a fade runs no
    further engine is taken; the newest waits in the slot.

    Engines are freed on the loader thread only (or by prepare and the
    destructor): when the loader's queue has no room, a replaced engine is held
    here and posted at a later block, and no newer engine is installed while
    nothing more can be held. An engine is only ever run for the format it was
    built for: one from the slot built for another format is handed back
    unplayed, so no block is longer than its engine's block size.

    Threads: processSamples on the audio thread (no waiting, allocation or
    freeing); prepare on the preparing thread while the audio thread is idle;
    loadImpulseResponse on any other thread.
*/
class ConvolutionState
{
public:
    /** Takes over a started loader. Allocates. */
    ConvolutionState (std::unique_ptr<ConvolutionMessageQueue> loader, int headSize, bool distributedTail);

    /** Tells the loader to stop first (a read in progress gives up), frees the
        buffers and engines on this thread, releases the engine queue, then waits
        for the loader to finish the command in progress. */
    ~ConvolutionState();

    //==============================================================================
    /** Sizes the buffers for the format and tells the loader about it; never
        waits for the loader. With the format unchanged the engines in use stay
        (cleared of what they heard); with a new one they are freed and the
        input passes through unchanged until the loader has built the impulse
        for the new format, which then comes in with a fade (or at once through
        installNewestEngineAtOnce). An engine already waiting in the slot for
        this format is put in use at once. Allocates and frees; never
        concurrently with processSamples. */
    void prepare (const dsp::ProcessSpec& spec);

    /** Convolves min (input, output) samples of up to the prepared channel count;
        input and output may be the same block. Longer blocks than the prepared
        maximum are processed in pieces. Does nothing before prepare(). Audio
        thread: never waits, allocates or frees. */
    void processSamples (const dsp::AudioBlock<const float>& input, const dsp::AudioBlock<float>& output) noexcept;

    /** Requests an impulse file from the loader; see
        ConvolutionEngineQueue::loadImpulseResponse. Any thread but the audio thread. */
    void loadImpulseResponse (const String& path, bool trim, int64 maxLength, bool normalise, bool minimumPhase,
                              uint64 requestId = 0);

    /** Installs the function told of each request's outcome, on the loader
        thread; see ConvolutionEngineQueue::setLoadListener. */
    void setLoadListener (ConvolutionEngineQueue::LoadListener listener);

    /** Tells the loader to stop: a read in progress gives up and nothing queued
        runs any more. Only for an owner about to destroy this object, so that
        several loaders stop together. Any thread; returns at once. */
    void signalLoaderToExit() { messageQueue->signalExit(); }

    /** Hands the previous engine to the loader for deletion, or holds it when the
        loader's queue has no room. Audio thread: never frees. */
    void destroyPreviousEngine() noexcept;

    /** Puts the newest finished engine in use at once, without a fade, and ends
        a fade under way (only the engine faded to plays on): for a block that
        must not be heard with the engine the new one replaces (an offline render
        that waited for its impulse). The replaced engines go to the loader for
        deletion as usual. Waits for the slot while the loader puts an engine
        there; allocates and frees nothing. Never concurrently with
        processSamples. True when an engine was put in use; false when none was
        waiting (or the replaced ones could not be handed over, which leaves the
        slot as it was). */
    bool installNewestEngineAtOnce() noexcept;

    /** The generation of the newest impulse request or format; see
        ConvolutionEngineQueue::getNewestGeneration. Any thread. */
    uint64 getNewestLoadGeneration() const noexcept { return engineQueue->getNewestGeneration(); }

    /** Waits until the loader has finished what was asked up to generation
        target, or has moved on to something newer (not waited for), at most
        timeoutMilliseconds. True when it did. Posts work that met a full queue
        first. When stop is given, the wait also ends, within about a
        millisecond, once another thread sets it (false is then returned unless
        the work was done). Not for a real-time audio thread. */
    bool waitForLoadGeneration (uint64 target, int timeoutMilliseconds, const std::atomic<bool>* stop = nullptr);

    //==============================================================================
    /** Waits until no request is pending, queued or running on the loader, so the
        newest engine is in the slot (or the request was refused). True unless the
        time-out (ms) ran out first. Not for the audio thread. */
    bool waitForLoader (int timeoutMilliseconds);

    /** True once the engines have caught up with what the loader was asked for:
        at the last processSamples the loader had finished everything asked of
        it so far, the audio thread had taken whatever it finished (the slot
        was looked at and held nothing new) and the engine in use was fully
        faded in, with nothing left to hand back. False from prepare until a
        block shows it, and while an impulse or a format is still being built,
        waits in the slot or fades in. Audio thread (or the preparing thread
        while no block runs). */
    bool hasCaughtUp() const noexcept { return caughtUp; }

    /** The length in seconds, at the prepared rate, of the impulse of the
        engine in use: what a block plays now (0 while the input passes
        through). During a fade, the engine faded to. Audio thread (or the
        preparing thread while no block runs). */
    double getImpulseSecondsInUse() const noexcept;

    /** True while a cross-fade runs. Audio thread. */
    bool isCrossfading() const noexcept { return crossfadeRamp.isSmoothing(); }
    /** Replaced engines waiting for room in the loader's queue. Audio thread. */
    int getNumHeldDeletions() const noexcept;
    /** The cross-fade length in samples at the prepared rate. */
    int getCrossfadeLength() const noexcept { return crossfadeRamp.rampLength; }

    /** The loader thread and its queue. */
    BackgroundMessageQueue& getMessageQueue() noexcept { return messageQueue->getQueue(); }
    /** The engine queue, weakly (what a queued command holds). */
    std::weak_ptr<ConvolutionEngineQueue> getEngineQueue() const noexcept { return engineQueue; }

private:
    using Engine = MultichannelConvolutionEngine;

    /** Takes a finished engine from the slot and starts the fade to it. True
        when the slot could be looked at (its lock was free), whatever it held. */
    bool installPendingEngine() noexcept;
    bool handOver (std::unique_ptr<Engine>& engine) noexcept;
    bool isForPreparedSpec (const dsp::ProcessSpec& builtFor) const noexcept;
    void startCrossfade() noexcept;
    void flushHeldDeletions() noexcept;
    void mixChunk (const dsp::AudioBlock<const float>& input, const dsp::AudioBlock<float>& output) noexcept;
    static void run (Engine* engine, const dsp::AudioBlock<const float>& input,
                     const dsp::AudioBlock<float>& output) noexcept;

    //==============================================================================
    std::unique_ptr<ConvolutionMessageQueue> messageQueue;
    std::shared_ptr<ConvolutionEngineQueue> engineQueue;

    static constexpr size_t maxHeldDeletions = 4;
    std::array<BackgroundMessageQueue::IncomingCommand, maxHeldDeletions> heldDeletions;

    std::unique_ptr<Engine> previousEngine, currentEngine;
    // One from the slot built for another format, while no deletion place is free.
    std::unique_ptr<Engine> unwantedEngine;

    CurvedRamp crossfadeRamp;
    std::vector<float> smootherBuffer;
    AudioBuffer<float> mixBuffer;
    std::atomic<double> crossfadeSeconds { 0.05 };
    double sampleRate = 44100.0;
    int maximumBlockSize = 0, numChannels = 0;
    bool caughtUp = false;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionState)
};
} // namespace juce::velk
