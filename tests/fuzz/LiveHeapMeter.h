#pragma once

#include <cstdint>

/**
    Measures how far the bytes live on the heap rise while an instance lives:
    every malloc, calloc, realloc and operator new adds its size, every free and
    delete takes the block's size away, through AddressSanitizer's allocation
    hooks. Built into the fuzzers only (they always run under AddressSanitizer).

    Counts the whole process, not one thread: the fuzzers do their work on one
    thread, and a helper thread's allocations belong to the same input anyway.
    Measurements do not nest.

        LiveHeapMeter meter;
        prepare (input);
        if (meter.getPeakGrowth() > budget) ...
*/
class LiveHeapMeter
{
public:
    /** Starts measuring from the bytes live now. */
    LiveHeapMeter() noexcept;

    /** The largest rise of the live bytes above those at construction, in bytes. */
    std::int64_t getPeakGrowth() const noexcept;

    /** Installs the hooks if that has not been done, and checks that they see a
        block allocated here; false when they do not, so a build without the
        sanitiser's hooks cannot pass for one that measures. */
    static bool installAndCheck();

private:
    std::int64_t start = 0;

    LiveHeapMeter (const LiveHeapMeter&) = delete;
    LiveHeapMeter& operator= (const LiveHeapMeter&) = delete;
};
