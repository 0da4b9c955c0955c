#pragma once

#include "velk/dsp/BackgroundMessageQueue.h"

#include <memory>

namespace juce::velk
{
/**
    Owns a running BackgroundMessageQueue: the loader thread starts when this is
    constructed and stops when it is destroyed.

    Construction and destruction allocate and may wait: never on the audio thread.
*/
class ConvolutionMessageQueue
{
public:
    /** Creates the queue with every slot empty and starts its thread at the
        default priority. */
    ConvolutionMessageQueue();

    /** The longest the destructor waits for the thread. Every step a command
        takes is bounded: files are opened by an open that cannot block, read
        and decoded in pieces that check Thread::currentThreadShouldExit(), and
        a decoder's set-up is held to what the header check allows. The longest
        step that does not look for a stop is building the engine for the
        longest impulse accepted (60 s): up to about 4.5 s measured in the
        sanitised test build on a busy machine, a fraction of that in a release
        build. Twice that leaves the framework's forced stop, which would leave
        the thread's locks and memory in an unknown state, out of reach; the
        bound only matters should some step ever hang, and a host removing the
        plug-in then waits this long, not for ever. */
    static constexpr int stopTimeoutMilliseconds = 10000;

    /** Tells the thread to exit, then waits for it, at most
        stopTimeoutMilliseconds: the command in progress gives up at its next
        check. Commands still queued are then destroyed without running. */
    ~ConvolutionMessageQueue();

    /** Tells the thread to stop: a command in progress sees it through
        Thread::currentThreadShouldExit(), and no further command runs. For an
        owner about to be destroyed, so that several loaders can be told at once
        before each is waited for. Any thread; returns at once. */
    void signalExit();

    /** The queue and its thread. */
    BackgroundMessageQueue& getQueue() noexcept { return *pimpl; }

private:
    class Impl : public BackgroundMessageQueue
    {
    };

    std::unique_ptr<Impl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionMessageQueue)
};
} // namespace juce::velk
