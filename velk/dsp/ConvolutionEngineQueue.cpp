#include "velk/dsp/ConvolutionEngineQueue.h"

namespace juce::velk
{
namespace
{
    /** Runs on the loader thread: reads one impulse file into the builder and
        reports the outcome. */
    struct ImpulseLoadCommand
    {
        std::weak_ptr<ConvolutionEngineQueue> engineQueue;
        String path;
        uint64 requestId = 0;
        int trim = 1;
        int64 maxLength = 0;
        int normalise = 1;
        int minimumPhase = 0;

        void operator()() const
        {
            // The strong reference keeps the queue alive until the load returns.
            if (const auto queue = engineQueue.lock())
                queue->runLoadRequest (path, requestId, trim == 1, maxLength, normalise == 1, minimumPhase == 1);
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
                                                  bool minimumPhase, uint64 requestId)
{
    BackgroundMessageQueue::IncomingCommand request { ImpulseLoadCommand {
        weak_from_this(), path, requestId, trim ? 1 : 0, maxLength, normalise ? 1 : 0, minimumPhase ? 1 : 0 } };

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

void ConvolutionEngineQueue::setLoadListener (LoadListener listener)
{
    std::shared_ptr<const LoadListener> shared;

    if (listener)
        shared = std::make_shared<const LoadListener> (std::move (listener));

    std::atomic_store (&loadListener, std::move (shared));
}

void ConvolutionEngineQueue::runLoadRequest (const String& path, uint64 requestId, bool trim, int64 maxLength,
                                             bool normalise, bool minimumPhase) noexcept
{
    try
    {
        auto result = loadImpulseFile (File::isAbsolutePath (path) ? File (path) : File(), trim, maxLength, normalise,
                                       minimumPhase);
        result.path = path;
        result.requestId = requestId;

        if (const auto listener = std::atomic_load (&loadListener); listener != nullptr && *listener)
            (*listener) (result);
    }
    catch (...)
    {
        // Out of memory while reporting: the requester hears nothing of this one
        // request, and the loader goes on with the next.
    }
}

ConvolutionEngineQueue::LoadResult ConvolutionEngineQueue::loadImpulseFile (const File& file, bool trim,
                                                                            int64 maxLength, bool normalise,
                                                                            bool minimumPhase)
{
    LoadResult result;
    result.path = file.getFullPathName();

    // Regular files only, checked before any decoder sees them (a FIFO would
    // block the loader until a writer appeared, a device may never end).
    const auto read = ImpulsePreparation::loadFileToBuffer (file, maxLength);

    if (! read.isValid())
    {
        result.refusal = read.refusal.isNotEmpty() ? read.refusal : String (unusableFileMessage);
        return result;
    }

    std::shared_ptr<const AudioBuffer<float>> stored;

    if (! builder.setImpulseResponse (read.samples, read.sampleRate, trim, normalise, minimumPhase, &stored,
                                      &result.refusal)
        || stored == nullptr)
        return result;

    result.accepted = true;
    result.sampleRate = read.sampleRate;
    result.seconds = (double) stored->getNumSamples() / read.sampleRate;
    result.samples = std::move (stored);
    result.refusal.clear();
    return result;
}

bool ConvolutionEngineQueue::loadImpulseResponseNow (const File& file, bool trim, int64 maxLength, bool normalise,
                                                     bool minimumPhase)
{
    return loadImpulseFile (file, trim, maxLength, normalise, minimumPhase).accepted;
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
