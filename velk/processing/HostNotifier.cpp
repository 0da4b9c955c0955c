#include "HostNotifier.h"

#include <thread>

namespace juce::velk
{
namespace
{
    using ChangeDetails = AudioProcessorListener::ChangeDetails;

    constexpr int latencyBit = 1, parameterInfoBit = 2, programBit = 4, nonParameterStateBit = 8;

    int toBits (const ChangeDetails& details) noexcept
    {
        return (details.latencyChanged ? latencyBit : 0) | (details.parameterInfoChanged ? parameterInfoBit : 0)
               | (details.programChanged ? programBit : 0)
               | (details.nonParameterStateChanged ? nonParameterStateBit : 0);
    }

    ChangeDetails fromBits (int bits) noexcept
    {
        return ChangeDetails()
            .withLatencyChanged ((bits & latencyBit) != 0)
            .withParameterInfoChanged ((bits & parameterInfoBit) != 0)
            .withProgramChanged ((bits & programBit) != 0)
            .withNonParameterStateChanged ((bits & nonParameterStateBit) != 0);
    }
} // namespace

//==============================================================================
/** Turns the audio thread's mark into a request. A standard thread, joined
    without a time-out: it is waited for, however long it waits for the
    processor, and never killed (the framework kills a juce::Thread that
    outlives its stop's time-out). */
class HostNotifier::Watcher
{
public:
    explicit Watcher (HostNotifier& ownerToUse) : owner (ownerToUse) {}

    ~Watcher()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            exiting = true;
        }

        wake.notify_all();
        thread.join();
    }

private:
    void run()
    {
        Thread::setCurrentThreadName ("Host notifier");
        std::unique_lock<std::mutex> lock (mutex);

        while (! exiting)
        {
            if (wake.wait_for (lock, std::chrono::milliseconds (pollMilliseconds), [this] { return exiting; }))
                break;

            lock.unlock();

            if (owner.latencyMark.exchange (false))
                owner.requestNotification();

            lock.lock();
        }
    }

    HostNotifier& owner;
    std::mutex mutex;
    std::condition_variable wake;
    bool exiting = false;
    // Last: it starts once everything it uses is made.
    std::thread thread { [this] { run(); } };
};

//==============================================================================
HostNotifier::HostNotifier (AudioProcessor& processorToTell, std::function<int()> latency)
    : processor (processorToTell), latencyToReport (std::move (latency))
{
    toldLatency = processor.getLatencySamples();
}

HostNotifier::~HostNotifier()
{
    stop();
}

bool HostNotifier::isMessageThreadOrLocked()
{
    // Without a message manager there is no message thread to wait for: the
    // calling thread is then the only one that tells.
    auto* mm = MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->currentThreadHasLockedMessageManager();
}

void HostNotifier::requestNotification (const ChangeDetails& details)
{
    if (stopped)
        return;

    pendingDetails.fetch_or (toBits (details));
    ++lastRequest;

    if (isMessageThreadOrLocked())
        deliver();
    else
        triggerAsyncUpdate();
}

bool HostNotifier::requestNotificationAndWait (const ChangeDetails& details)
{
    if (stopped)
        return false;

    pendingDetails.fetch_or (toBits (details));
    const auto request = ++lastRequest;

    if (isMessageThreadOrLocked())
    {
        deliver();
        return true;
    }

    triggerAsyncUpdate();

    std::unique_lock<std::mutex> lock (waitLock);
    return delivered.wait_for (lock, std::chrono::milliseconds (maximumWaitMilliseconds),
                               [&] { return deliveredRequest >= request || stopped; })
           && ! stopped;
}

void HostNotifier::deliver()
{
    const std::lock_guard<std::recursive_mutex> lock (deliveryLock);

    if (stopped)
        return;

    // Every request numbered up to here is covered: its details are taken below
    // and the latency is worked out afresh.
    const auto covered = lastRequest.load();
    const auto details = pendingDetails.exchange (0);

    if (const auto latency = latencyToReport(); latency != processor.getLatencySamples())
        processor.setLatencySamples (latency);

    toldLatency = processor.getLatencySamples();

    if (details != 0)
        processor.updateHostDisplay (fromBits (details));

    {
        const std::lock_guard<std::mutex> waitGuard (waitLock);
        deliveredRequest = jmax (deliveredRequest, covered);
    }

    delivered.notify_all();
}

void HostNotifier::startWatching()
{
    const std::lock_guard<std::mutex> lock (watcherLock);

    if (watcher != nullptr || stopped)
        return;

    watcher = std::make_unique<Watcher> (*this);
}

bool HostNotifier::isWatching() const
{
    const std::lock_guard<std::mutex> lock (watcherLock);
    return watcher != nullptr;
}

void HostNotifier::stop()
{
    {
        // The watcher first: it may be asking for a delivery right now.
        const std::lock_guard<std::mutex> lock (watcherLock);
        watcher.reset();
    }

    {
        const std::lock_guard<std::recursive_mutex> lock (deliveryLock);
        stopped = true;
        cancelPendingUpdate();
    }

    {
        const std::lock_guard<std::mutex> waitGuard (waitLock);
    }

    delivered.notify_all();
}
} // namespace juce::velk
