#include "velk/dsp/ConvolutionEngineQueue.h"

namespace juce::velk
{
namespace
{
    /** Runs on the loader thread: reads one impulse file into the builder. */
    struct ImpulseLoadCommand
    {
        std::weak_ptr<ConvolutionEngineQueue> engineQueue;
        String path;
        int trim = 1;
        int64 maxLength = 0;
        int normalise = 1;
        int minimumPhase = 0;

        void operator()() const
        {
            // The strong reference keeps the queue alive until the load returns.
            if (const auto queue = engineQueue.lock())
                queue->loadImpulseResponseNow (File::isAbsolutePath (path) ? File (path) : File(), trim == 1,
                                               maxLength, normalise == 1, minimumPhase == 1);
        }
    };

    static_assert (sizeof (ImpulseLoadCommand) <= BackgroundMessageQueue::commandSize,
                   "A load command must fit in a queue slot");
} // namespace

ConvolutionEngineQueue::ConvolutionEngineQueue (BackgroundMessageQueue& queue, int requestedHeadSize,
                                                bool distributedTail)
    : messageQueue (queue),
      builder (requestedHeadSize, distributedTail)
{
}

ConvolutionEngineQueue::~ConvolutionEngineQueue() = default;

//==============================================================================
bool ConvolutionEngineQueue::prepare (const dsp::ProcessSpec& spec)
{
    return builder.prepare (spec);
}

void ConvolutionEngineQueue::loadImpulseResponse (const String& path, bool trim, int64 maxLength, bool normalise,
                                                  bool minimumPhase)
{
    BackgroundMessageQueue::IncomingCommand request { ImpulseLoadCommand {
        weak_from_this(), path, trim ? 1 : 0, maxLength, normalise ? 1 : 0, minimumPhase ? 1 : 0 } };

    {
        const RealtimeSpinLock::ScopedLock lock (pendingLock);

        // Only the newest request matters: an older one still waiting for room is
        // swapped out here and destroyed below, on this thread, without running.
        std::swap (pendingCommand, request);

        if (messageQueue.push (pendingCommand))
            pendingCommand = nullptr;

        pendingFlag = static_cast<bool> (pendingCommand);
    }
}

bool ConvolutionEngineQueue::loadImpulseResponseNow (const File& file, bool trim, int64 maxLength, bool normalise,
                                                     bool minimumPhase)
{
    auto read = ImpulsePreparation::loadFileToBuffer (file, maxLength);
    return read.isValid() && builder.setImpulseResponse (read.samples, read.sampleRate, trim, normalise, minimumPhase);
}

bool ConvolutionEngineQueue::loadImpulseResponseNow (const void* data, size_t dataSize, bool trim, int64 maxLength,
                                                     bool normalise, bool minimumPhase)
{
    if (data == nullptr || dataSize == 0)
        return false;

    auto read = ImpulsePreparation::loadStreamToBuffer (std::make_unique<MemoryInputStream> (data, dataSize, false),
                                                        maxLength);
    return read.isValid() && builder.setImpulseResponse (read.samples, read.sampleRate, trim, normalise, minimumPhase);
}

//==============================================================================
void ConvolutionEngineQueue::postPendingCommand() noexcept
{
    if (! pendingFlag.load())
        return;

    const RealtimeSpinLock::ScopedTryLock lock (pendingLock);

    if (lock.isLocked() && pendingCommand && messageQueue.tryPush (pendingCommand))
        pendingFlag = false;
}
} // namespace juce::velk
