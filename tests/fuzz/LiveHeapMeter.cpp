/*
 * Keeps two process-wide counters, live bytes and their peak, which the allocation hooks update. A
 * meter remembers the live count at its construction and lowers the peak to it, so peak minus
 * start is the rise. Without installAndCheck first, neither counter moves.
 */
#include "LiveHeapMeter.h"

#include <atomic>
#include <cstdlib>
#include <sanitizer/allocator_interface.h>

namespace
{
    std::atomic<std::int64_t> liveBytes { 0 };
    std::atomic<std::int64_t> peakBytes { 0 };

    void onMalloc (const volatile void*, std::size_t size)
    {
        const auto now = liveBytes.fetch_add ((std::int64_t) size, std::memory_order_relaxed) + (std::int64_t) size;
        auto peak = peakBytes.load (std::memory_order_relaxed);

        // A failed exchange reloads peak, so the loop ends once another thread has stored an equal
        // or larger one.
        while (now > peak && ! peakBytes.compare_exchange_weak (peak, now, std::memory_order_relaxed))
        {
        }
    }

    // The sanitiser calls this before it releases the block, so its size can
    // still be asked for.
    void onFree (const volatile void* block)
    {
        if (block != nullptr)
            liveBytes.fetch_sub ((std::int64_t) __sanitizer_get_allocated_size (block), std::memory_order_relaxed);
    }

    bool installOnce()
    {
        // Installed once only: a second pair of hooks would count every block twice.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree) != 0;
        return installed;
    }
} // namespace

LiveHeapMeter::LiveHeapMeter() noexcept
{
    start = liveBytes.load (std::memory_order_relaxed);
    peakBytes.store (start, std::memory_order_relaxed);
}

std::int64_t LiveHeapMeter::getPeakGrowth() const noexcept
{
    return peakBytes.load (std::memory_order_relaxed) - start;
}

bool LiveHeapMeter::installAndCheck()
{
    if (! installOnce())
        return false;

    constexpr std::int64_t probeSize = 1 << 20;
    const LiveHeapMeter meter;
    // The volatile pointer keeps the compiler from removing the unused allocation.
    void* volatile probe = std::malloc ((std::size_t) probeSize);
    const auto seenWhileLive = meter.getPeakGrowth();
    std::free (probe);
    const auto leftAfterFree = liveBytes.load (std::memory_order_relaxed) - meter.start;

    // A missed free would leave all 1048576 bytes counted and fail here.
    return seenWhileLive >= probeSize && leftAfterFree < probeSize;
}
