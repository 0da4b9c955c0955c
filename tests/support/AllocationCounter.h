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

    /** Called by the allocation hook. */
    static void noteAllocation() noexcept;
    /** Called by the deallocation hook (for non-null blocks). */
    static void noteDeallocation() noexcept;

private:
    AllocationCounter* previous = nullptr;
    int allocations = 0;
    int deallocations = 0;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
