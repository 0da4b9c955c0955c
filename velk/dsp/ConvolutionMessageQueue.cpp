#include "velk/dsp/ConvolutionMessageQueue.h"

namespace juce::velk
{
ConvolutionMessageQueue::ConvolutionMessageQueue()
    : pimpl (std::make_unique<Impl>())
{
    pimpl->startThread();
}

ConvolutionMessageQueue::~ConvolutionMessageQueue()
{
    // stopThread signals the thread before it waits; the wait has no time-out
    // because a thread killed by force leaves its locks and allocations in an
    // unknown state. It is bounded by the command in progress, which is.
    signalExit();
    pimpl->stopThread (-1);
}

void ConvolutionMessageQueue::signalExit()
{
    pimpl->signalThreadShouldExit();
    pimpl->notify();
}
} // namespace juce::velk
