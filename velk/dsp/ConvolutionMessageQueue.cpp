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
    pimpl->stopThread (-1);
}
} // namespace juce::velk
