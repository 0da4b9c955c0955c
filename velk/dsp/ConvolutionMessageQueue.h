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

    /** Tells the thread to exit, then waits for it to do so, for as long as it
        takes: the thread is never killed (a kill that lands in a destructor
        ends the host, one that lands elsewhere leaves our code running after
        the plug-in is gone). The wait ends promptly because every step a
        command takes looks at LoadStop at least every
        LoadStop::checkIntervalMilliseconds and gives up when told. Commands
        still queued are then destroyed without running. */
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
