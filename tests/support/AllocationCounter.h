#pragma once

/**
    Counts the heap allocations the current thread makes while an instance is alive.
    It relies on the address sanitiser's allocation hooks, so it only works in the
    sanitised test build; isAvailable() tells whether it can count.
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations made by this thread since construction. */
    int getCount() const noexcept;

    /** True when allocations can be observed (a sanitised build). */
    static bool isAvailable() noexcept;

private:
    int startCount;
};
