#pragma once

#include <csignal>
#include <sys/resource.h>

/**
    Caps the size of every file this process writes, for the object's life, so
    that a save fails even for root, whom file permissions do not stop. A write
    that would pass the cap is cut short at it, as on a full disk; a write that
    starts at the cap fails outright (EFBIG). SIGXFSZ, which would end the
    process, is ignored meanwhile.

    The cap holds for every file and every thread of the process: keep the scope
    to the one operation under test, and assert after it.
*/
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);

        if (getrlimit (RLIMIT_FSIZE, &previous) == 0
            && (previous.rlim_max == RLIM_INFINITY || maxBytes <= previous.rlim_max))
        {
            auto limit = previous;
            limit.rlim_cur = maxBytes;
            applied = setrlimit (RLIMIT_FSIZE, &limit) == 0;
        }
    }

    ~ScopedFileSizeLimit()
    {
        if (applied)
            setrlimit (RLIMIT_FSIZE, &previous);

        std::signal (SIGXFSZ, previousHandler);
    }

    /** False when the cap could not be set (the test can then show nothing). */
    bool isApplied() const noexcept { return applied; }

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
    bool applied = false;

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;
};
