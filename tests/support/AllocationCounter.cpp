#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
    thread_local AllocationCounter* activeCounter = nullptr;
}

void AllocationCounter::noteAllocation() noexcept
{
    if (auto* counter = activeCounter)
        ++counter->allocations;
}

void AllocationCounter::noteDeallocation() noexcept
{
    if (auto* counter = activeCounter)
        ++counter->deallocations;
}

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
    void onMalloc (const volatile void*, std::size_t) { AllocationCounter::noteAllocation(); }
    void onFree (const volatile void* p)
    {
        if (p != nullptr)
            AllocationCounter::noteDeallocation();
    }

    void installHooksOnce()
    {
        static const int installed = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
        (void) installed;
    }
} // namespace

#else

void* operator new (std::size_t size)
{
    AllocationCounter::noteAllocation();

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept
{
    if (p != nullptr)
        AllocationCounter::noteDeallocation();

    std::free (p);
}

void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }

namespace
{
    void installHooksOnce() {}
}

#endif

AllocationCounter::AllocationCounter() noexcept
{
    installHooksOnce();
    previous = activeCounter;
    activeCounter = this;
}

AllocationCounter::~AllocationCounter()
{
    activeCounter = previous;
}
