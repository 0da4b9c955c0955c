#include "velk/dsp/BackgroundMessageQueue.h"

#include <chrono>

namespace juce::velk
{
BackgroundMessageQueue::BackgroundMessageQueue()
    : Thread ("Convolution background loader"),
      slots ((size_t) capacity)
{
}

BackgroundMessageQueue::~BackgroundMessageQueue() = default;

//==============================================================================
bool BackgroundMessageQueue::pushWhileLocked (IncomingCommand& command) noexcept
{
    if (fifo.getFreeSpace() == 0)
        return false;

    const auto scope = fifo.write (1);
    jassert (scope.blockSize1 == 1);

    // The slot was emptied by the consumer before it was handed back, so this
    // move destroys nothing.
    slots[(size_t) scope.startIndex1] = std::move (command);
    command = nullptr; // a moved-from callable still counts as set
    ++unfinished;
    ++numPushed;
    return true;
}

bool BackgroundMessageQueue::push (IncomingCommand& command)
{
    bool pushed = false;

    {
        const RealtimeSpinLock::ScopedLock lock (pushLock);
        pushed = pushWhileLocked (command);
    }

    if (pushed)
        notify();

    return pushed;
}

bool BackgroundMessageQueue::tryPush (IncomingCommand& command) noexcept
{
    const RealtimeSpinLock::ScopedTryLock lock (pushLock);
    return lock.isLocked() && pushWhileLocked (command);
}

//==============================================================================
bool BackgroundMessageQueue::runNextCommand()
{
    if (fifo.getNumReady() == 0)
        return false;

    const auto scope = fifo.read (1);
    auto& command = slots[(size_t) scope.startIndex1];

    try
    {
        command();
    }
    catch (...)
    {
        // Commands keep the previous state when they fail; nothing may escape.
    }

    command = nullptr;
    --unfinished;

    {
        // Taken only to pair the count with a waiter's check; nobody holds it long.
        const std::lock_guard<std::mutex> lock (runMutex);
        ++numRun;
    }

    runCondition.notify_all();
    return true;
}

bool BackgroundMessageQueue::waitForCommandsPushedSoFar (int timeoutMilliseconds)
{
    const auto target = numPushed.load();
    std::unique_lock<std::mutex> lock (runMutex);
    return runCondition.wait_for (lock, std::chrono::milliseconds (jmax (0, timeoutMilliseconds)),
                                  [this, target] { return numRun.load() >= target; });
}

void BackgroundMessageQueue::popAll()
{
    while (runNextCommand())
    {
    }
}

void BackgroundMessageQueue::run()
{
    while (! threadShouldExit())
    {
        bool ran = false;

        {
            const ScopedLock lock (popMutex);
            ran = runNextCommand();
        }

        if (! ran)
            wait (10);
    }
}
} // namespace juce::velk
