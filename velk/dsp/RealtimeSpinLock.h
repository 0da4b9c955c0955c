#pragma once

#include <atomic>
#include <thread>

namespace juce::velk
{
/**
    A lock for data shared between the audio thread and a background thread,
    where only the background side may wait.

    The audio thread calls tryEnter(), a single compare-and-swap that never waits,
    and skips its work for this block when the lock is taken. Background threads
    call enter(), which spins briefly and then yields until the lock is free.
    Hold it only for a few moves of plain data: the other side spins meanwhile.

    Lock-free and allocation-free; not recursive.
*/
class RealtimeSpinLock
{
public:
    /** One attempt; true when the caller now holds the lock. Audio-thread safe. */
    bool tryEnter() noexcept
    {
        int expected = 0;
        return state.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    /** Waits until the caller holds the lock: one attempt, twenty more in a tight
        loop, then attempts with a yield between them. Never on the audio thread. */
    void enter() noexcept
    {
        for (int attempt = 0; attempt <= 20; ++attempt)
            if (tryEnter())
                return;

        while (! tryEnter())
            std::this_thread::yield();
    }

    /** Releases the lock; only its holder may call this. */
    void exit() noexcept { state.exchange (0, std::memory_order_release); }

    /** Holds the lock (waiting for it) for the lifetime of the object. */
    class ScopedLock
    {
    public:
        explicit ScopedLock (RealtimeSpinLock& lockToHold) noexcept : lock (lockToHold) { lock.enter(); }
        ~ScopedLock() { lock.exit(); }

        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;

    private:
        RealtimeSpinLock& lock;
    };

    /** Tries the lock once; holds it for the object's lifetime when that worked. */
    class ScopedTryLock
    {
    public:
        explicit ScopedTryLock (RealtimeSpinLock& lockToTry) noexcept : lock (lockToTry), held (lock.tryEnter()) {}
        ~ScopedTryLock()
        {
            if (held)
                lock.exit();
        }

        /** True when the try succeeded. */
        bool isLocked() const noexcept { return held; }

        ScopedTryLock (const ScopedTryLock&) = delete;
        ScopedTryLock& operator= (const ScopedTryLock&) = delete;

    private:
        RealtimeSpinLock& lock;
        const bool held;
    };

private:
    std::atomic<int> state { 0 };
};
} // namespace juce::velk
