/*
 * Charges heap traffic to the innermost AllocationCounter living on the current thread. Each
 * constructor puts its counter on top of a thread-local chain and the destructor restores the one
 * before. With AddressSanitizer the notes come from the sanitizer's malloc and free hooks,
 * otherwise from replaced operator new and delete.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
    thread_local AllocationCounter* activeCounter = nullptr;
}

void AllocationCounter::noteAllocation (const void*, unsigned long long size) noexcept
{
    // Null when no counter lives on this thread; the allocation then goes unrecorded. An outer
    // counter is not told what an inner one sees.
    if (auto* counter = activeCounter)
    {
        ++counter->allocations;
        counter->held += (long long) size;
        counter->peak = std::max (counter->peak, counter->held);
    }
}

void AllocationCounter::noteDeallocation (unsigned long long size) noexcept
{
    if (auto* counter = activeCounter)
    {
        ++counter->deallocations;
        // Blocks from before the counter began are not subtracted: held then
        // never goes below 0.
        counter->held = std::max (0LL, counter->held - (long long) size);
    }
}

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size (const volatile void* p);

namespace
{
    void onMalloc (const volatile void* p, std::size_t size)
    {
        AllocationCounter::noteAllocation (const_cast<const void*> (p), size);
    }

    void onFree (const volatile void* p)
    {
        // The hook runs before the block is released, so its size can still be asked for.
        if (p != nullptr)
            AllocationCounter::noteDeallocation (__sanitizer_get_allocated_size (p));
    }

    void installHooksOnce()
    {
        // The static's initialiser runs once, so further counters do not register the hooks again
        // and count twice.
        static const int installed = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
        (void) installed;
    }
} // namespace

bool AllocationCounter::seesLibraryAllocations() noexcept { return true; }

#else

void* operator new (std::size_t size)
{
    // malloc (0) may return null, which would look like a failure, so at least one byte is
    // requested.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
    {
        // The usable size is noted, not the requested one, because operator delete can ask for the
        // same figure again and the two cancel out.
        AllocationCounter::noteAllocation (p, malloc_usable_size (p));
        return p;
    }

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept
{
    if (p != nullptr)
        AllocationCounter::noteDeallocation (malloc_usable_size (p));

    std::free (p);
}

void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }

namespace
{
    void installHooksOnce() {}
}

bool AllocationCounter::seesLibraryAllocations() noexcept { return false; }

#endif

AllocationCounter::AllocationCounter() noexcept
{
    installHooksOnce();
    previous = activeCounter;
    activeCounter = this;
}

AllocationCounter::~AllocationCounter()
{
    // Counters must end in the reverse order of their creation, as local variables do, or the
    // chain would point to a dead one.
    activeCounter = previous;
}
