#include "velk/dsp/ConvolutionEngineQueue.h"

#include "velk/files/LoadStop.h"

namespace juce::velk
{
namespace
{
    /** Runs on the loader thread: one pass of an engine queue's work. */
    struct WorkCommand
    {
        std::weak_ptr<ConvolutionEngineQueue> engineQueue;

        void operator()() const
        {
            // The strong reference keeps the queue alive until the pass returns.
            if (const auto queue = engineQueue.lock())
                queue->runWork();
        }
    };

    static_assert (sizeof (WorkCommand) <= BackgroundMessageQueue::commandSize,
                   "A work command must fit in a queue slot");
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
    const auto changed = builder.setProcessSpec (spec);

    // The first format, or a new one, needs an engine built for it; the same
    // format again keeps what was built.
    if (changed || ! builder.isBuiltForCurrentSpec())
    {
        {
            const std::lock_guard<std::mutex> lock (requestMutex);
            ++generation;
        }

        queueWork();
    }

    return changed;
}

void ConvolutionEngineQueue::loadImpulseResponse (const String& path, bool trim, int64 maxLength, bool normalise,
                                                  bool minimumPhase, uint64 requestId)
{
    {
        const std::lock_guard<std::mutex> lock (requestMutex);
        newestRequest = Request { path, requestId, maxLength, trim, normalise, minimumPhase };
        newestRequestGeneration = ++generation;
        requestGeneration = newestRequestGeneration;
    }

    queueWork();
}

void ConvolutionEngineQueue::queueWork()
{
    // One pass waiting is enough: it takes whatever is newest when it starts.
    if (workQueued.exchange (true))
        return;

    BackgroundMessageQueue::IncomingCommand command { WorkCommand { weak_from_this() } };
    const RealtimeSpinLock::ScopedLock lock (pendingLock);

    if (! messageQueue.push (command))
    {
        pendingCommand = std::move (command);
        pendingFlag = true;
    }
}

void ConvolutionEngineQueue::setLoadListener (LoadListener listener)
{
    std::shared_ptr<const LoadListener> shared;

    if (listener)
        shared = std::make_shared<const LoadListener> (std::move (listener));

    std::atomic_store (&loadListener, std::move (shared));
}

void ConvolutionEngineQueue::report (const LoadResult& result) noexcept
{
    try
    {
        if (const auto listener = std::atomic_load (&loadListener); listener != nullptr && *listener)
            (*listener) (result);
    }
    catch (...)
    {
        // Out of memory while reporting: the requester hears nothing of this one
        // request, and the loader goes on.
    }
}

//==============================================================================
ConvolutionEngineQueue::LoadResult ConvolutionEngineQueue::readCandidate (const Request& request,
                                                                          ConvolutionEngineBuilder::Candidate& read)
{
    LoadResult result;
    result.path = request.path;
    result.requestId = request.requestId;

    // Regular files only, checked before any decoder sees them (a FIFO would
    // block the loader until a writer appeared, a device may never end).
    const auto file = File::isAbsolutePath (request.path) ? File (request.path) : File();
    const auto samples = ImpulsePreparation::loadFileToBuffer (file, request.maxLength);

    if (LoadStop::isRequested())
        return result; // the caller drops it

    if (! samples.isValid())
    {
        result.refusal = samples.refusal.isNotEmpty() ? samples.refusal : String (unusableFileMessage);
        return result;
    }

    if (! builder.makeCandidate (samples.samples, samples.sampleRate, request.trim, request.normalise,
                                 request.minimumPhase, read, &result.refusal))
    {
        if (result.refusal.isEmpty())
            result.refusal = unusableFileMessage;

        return result;
    }

    result.accepted = true;
    result.sampleRate = read.sampleRate;
    result.seconds = (double) read.impulse->getNumSamples() / read.sampleRate;
    result.samples = read.impulse;
    return result;
}

void ConvolutionEngineQueue::runWork() noexcept
{
    // From here on a request or format queues another pass.
    workQueued = false;

    uint64 snapshot = 0;
    bool completed = false;

    try
    {
        Request request;
        uint64 requestSnapshot = 0;

        {
            const std::lock_guard<std::mutex> lock (requestMutex);
            snapshot = generation.load();

            if (newestRequestGeneration > takenRequestGeneration)
            {
                request = newestRequest;
                requestSnapshot = takenRequestGeneration = newestRequestGeneration;
            }
        }

        // At least as new as the snapshot: a format stored after it also
        // advanced the generation, so this pass is then not counted finished.
        const auto spec = builder.getProcessSpec();

        if (requestSnapshot != 0)
        {
            // A newer request supersedes this one; so does the end of the thread.
            const LoadStop::Scope scope ([this, requestSnapshot] { return requestGeneration.load() != requestSnapshot; });

            hasCandidate = false;
            candidate = {};
            candidateResult = {};

            ConvolutionEngineBuilder::Candidate read;
            auto result = readCandidate (request, read);

            if (LoadStop::isRequested())
                return requeueIfNeeded (snapshot, false);

            if (! result.accepted)
            {
                report (result);
            }
            else
            {
                candidate = std::move (read);
                candidateResult = std::move (result);
                hasCandidate = true;
            }
        }

        // Anything newer, request or format, stops the build.
        const LoadStop::Scope scope ([this, snapshot] { return generation.load() != snapshot; });

        if (hasCandidate)
        {
            std::unique_ptr<MultichannelConvolutionEngine> engine;

            try
            {
                engine = builder.buildEngine (candidate, spec);
            }
            catch (...) // out of memory: refused, the previous impulse stays
            {
                candidateResult.accepted = false;
                candidateResult.samples.reset();
                candidateResult.sampleRate = candidateResult.seconds = 0.0;
                candidateResult.refusal = ConvolutionEngineBuilder::outOfMemoryMessage;
                hasCandidate = false;
                candidate = {};
                report (candidateResult);
                completed = true;
            }

            if (engine != nullptr && ! LoadStop::isRequested() && builder.commit (std::move (engine), spec, &candidate))
            {
                hasCandidate = false;
                candidate = {};
                report (candidateResult);
                candidateResult = {};
                completed = true;
            }
            // Otherwise a newer request or format came: the next pass drops the
            // candidate for the request or builds it again for the format.
        }
        else if (! builder.isBuiltForCurrentSpec())
        {
            try
            {
                auto engine = builder.buildEngine (builder.getStoredCandidate(), spec);
                completed = engine != nullptr && ! LoadStop::isRequested() && builder.commit (std::move (engine), spec);
            }
            catch (...) // out of memory: the half stays dry until the next request or format
            {
                completed = true;
            }
        }
        else
        {
            completed = true;
        }
    }
    catch (...)
    {
        // Out of memory outside the steps: the state stays as it was.
        completed = true;
    }

    requeueIfNeeded (snapshot, completed);
}

void ConvolutionEngineQueue::requeueIfNeeded (uint64 snapshot, bool completed) noexcept
{
    if (completed)
    {
        auto finished = finishedGeneration.load();

        while (finished < snapshot && ! finishedGeneration.compare_exchange_weak (finished, snapshot))
        {
        }
    }

    if (Thread::currentThreadShouldExit())
        return;

    // Something newer came meanwhile: another pass, behind whatever was queued
    // since (engine deletions above all), so those run first.
    if (generation.load() != snapshot || ! completed)
    {
        try
        {
            queueWork();
        }
        catch (...)
        {
        }
    }
}

//==============================================================================
ConvolutionEngineQueue::LoadResult ConvolutionEngineQueue::loadImpulseFile (const File& file, bool trim,
                                                                            int64 maxLength, bool normalise,
                                                                            bool minimumPhase)
{
    LoadResult result;
    result.path = file.getFullPathName();

    // Regular files only, checked before any decoder sees them.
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
