#include "AllocationCounter.h"

#include <cstddef>

namespace
{
    thread_local int allocationsOnThisThread = 0;
    thread_local int activeCounters = 0;
} // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
    void countAllocation (const volatile void*, std::size_t)
    {
        if (activeCounters > 0)
            ++allocationsOnThisThread;
    }

    void ignoreFree (const volatile void*) {}

    bool installHooks()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreFree) != 0;
        return installed;
    }
} // namespace

bool AllocationCounter::isAvailable() noexcept
{
    return installHooks();
}
#else
bool AllocationCounter::isAvailable() noexcept
{
    return false;
}
#endif

AllocationCounter::AllocationCounter()
    : startCount (allocationsOnThisThread)
{
    isAvailable();
    ++activeCounters;
}

AllocationCounter::~AllocationCounter()
{
    --activeCounters;
}

int AllocationCounter::getCount() const noexcept
{
    return allocationsOnThisThread - startCount;
}
