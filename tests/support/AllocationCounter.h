#pragma once

/**
    Counts the heap allocations and deallocations that the calling thread makes
    while an instance lives: every malloc, calloc, realloc, operator new and free
    in the sanitised test build (through the sanitiser's allocation hooks), every
    operator new and delete otherwise. Other threads' are not counted.

    Used to show that audio-thread code does not allocate:
        AllocationCounter counter;
        display.pushBuffer (block, 1.0f);
        EXPECT_EQ (counter.count(), 0);

    It also follows the bytes this thread holds: what it allocated less what it
    freed, and the most that ever stood at once, so that a library's set-up
    can be measured. Blocks freed here that were allocated before the counter
    began are not subtracted.
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    /** Allocations made by this thread since construction. */
    int count() const noexcept { return allocations; }
    /** Blocks this thread has freed since construction. */
    int frees() const noexcept { return deallocations; }

    /** Bytes allocated by this thread since construction and not yet freed. */
    long long bytesHeld() const noexcept { return held; }
    /** The most bytesHeld has been since construction. */
    long long peakBytesHeld() const noexcept { return peak; }

    /** True where the counter sees C allocations too (malloc from a C
        library), not only operator new: the sanitised test build. */
    static bool seesLibraryAllocations() noexcept;

    /** Called by the allocation hook. */
    static void noteAllocation (const void* block = nullptr, unsigned long long size = 0) noexcept;
    /** Called by the deallocation hook (for non-null blocks). */
    static void noteDeallocation (unsigned long long size = 0) noexcept;

private:
    AllocationCounter* previous = nullptr;
    int allocations = 0;
    int deallocations = 0;
    long long held = 0, peak = 0;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
