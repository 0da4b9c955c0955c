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
    // The wait is bounded all the same: a thread left running would outlive
    // the plug-in, and the host may unload the library under it. Within the
    // bound the framework's forced stop never comes into play, because every
    // step a command takes is bounded (see stopTimeoutMilliseconds).
    signalExit();
    pimpl->stopThread (stopTimeoutMilliseconds);
}

void ConvolutionMessageQueue::signalExit()
{
    pimpl->signalThreadShouldExit();
    pimpl->notify();
}
} // namespace juce::velk
