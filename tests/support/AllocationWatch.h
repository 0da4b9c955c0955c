#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// Exported by the sanitizer runtime; GCC installs no header that declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                         void (*freeHook) (const volatile void*));
#endif

/**
    Counts the heap allocations the current thread makes while a watch lives, so
    tests can show that audio-thread code allocates nothing. It relies on the
    allocator hooks of AddressSanitizer; in builds without it, isAvailable() is
    false and tests should skip.
*/
class AllocationWatch
{
public:
    AllocationWatch()
    {
        installHooks();
        previous = current();
        current() = this;
    }

    ~AllocationWatch() { current() = previous; }

    /** Allocations made by this thread since the watch began. */
    int count() const noexcept { return allocations; }

    static bool isAvailable() noexcept
    {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#else
        return false;
#endif
    }

private:
    static AllocationWatch*& current() noexcept
    {
        static thread_local AllocationWatch* watch = nullptr;
        return watch;
    }

    static void installHooks()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = []
        {
            __sanitizer_install_malloc_and_free_hooks (
                [] (const volatile void*, size_t)
                {
                    if (auto* watch = current())
                        ++watch->allocations;
                },
                [] (const volatile void*) {});
            return true;
        }();
        (void) installed;
#endif
    }

    AllocationWatch* previous = nullptr;
    int allocations = 0;
};
