#pragma once

/**
    Counts the heap allocations that the calling thread makes while an instance
    lives: every malloc, calloc, realloc and operator new in the sanitised test
    build (through the sanitiser's allocation hooks), every operator new
    otherwise. Other threads' allocations are not counted.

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

    /** Called by the allocation hook. */
    static void noteAllocation() noexcept;

private:
    AllocationCounter* previous = nullptr;
    int allocations = 0;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
