#pragma once

#include <cstddef>

/**
    Counts the calls of the global operator new made on the current thread while
    an instance lives. The test executable replaces the global allocation
    functions (they forward to malloc and free), so every C++ allocation on the
    thread is seen, the framework's included.
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    /** Allocations since this counter was created. */
    std::size_t count() const noexcept;

private:
    std::size_t start;
    bool wasCounting;
};
