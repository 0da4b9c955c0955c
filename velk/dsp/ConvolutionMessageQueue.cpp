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
    // No time-out: the framework's timed stop kills a thread that outlasts it.
    signalExit();
    pimpl->waitForThreadToExit (-1);
}

void ConvolutionMessageQueue::signalExit()
{
    pimpl->signalThreadShouldExit();
    pimpl->notify();
}
} // namespace juce::velk
