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

    /** Stops the thread without a time-out: a command in progress finishes first.
        Commands still queued are then destroyed without running. */
    ~ConvolutionMessageQueue();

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
