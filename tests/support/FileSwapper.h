#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/**
    Gives one path, over and over, to a regular file and to a FIFO, as an
    attacker racing the plug-in's opens would: a thread hard-links each in turn
    under a spare name and renames that over the path, so the path always
    exists and names one or the other.

    A reader that opens the path by name with a blocking open after checking
    what it is loses that race sooner or later and waits on the FIFO for a
    writer. So that such a reader never hangs the test program, the FIFO can be
    opened for writing (releaseBlockedReaders), which lets every open waiting on
    it return; the caller records that as the failure it is.

    Construction leaves the path naming the regular file; the swapping runs
    from start() to stop() (or destruction), which leave it naming the regular
    file again.
*/
class FileSwapper
{
public:
    /** The path to swap and the bytes of its regular file; the FIFO and the
        spare names are made beside it. */
    FileSwapper (const juce::File& pathToSwap, const juce::MemoryBlock& regularBytes)
        : path (pathToSwap),
          regular (path.getSiblingFile (".swap-regular-" + path.getFileName())),
          fifo (path.getSiblingFile (".swap-fifo-" + path.getFileName())),
          spare (path.getSiblingFile (".swap-spare-" + path.getFileName()))
    {
        ready = regular.replaceWithData (regularBytes.getData(), regularBytes.getSize())
                && mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0 && giveThePathTo (regular);
    }

    ~FileSwapper()
    {
        stop();
        regular.deleteFile();
        ::unlink (fifo.getFullPathName().toRawUTF8());
        ::unlink (spare.getFullPathName().toRawUTF8());
    }

    /** False when the files could not be made (the test can show nothing). */
    bool isReady() const noexcept { return ready; }

    /** Starts the swapping thread. */
    void start()
    {
        running = true;
        thread = std::thread ([this]
        {
            while (running)
            {
                if (giveThePathTo (fifo))
                    ++swaps;

                std::this_thread::yield();

                if (giveThePathTo (regular))
                    ++swaps;
            }
        });
    }

    /** Ends the swapping and leaves the path naming the regular file. */
    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();

        giveThePathTo (regular);
    }

    /** Opens the FIFO for writing and closes it again, which lets every open
        that waits on it return (and its reads end at once). True when some
        reader had it open. Any thread. */
    bool releaseBlockedReaders() const
    {
        const auto descriptor = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

        if (descriptor < 0)
            return false;

        ::close (descriptor);
        return true;
    }

    /** Times the path was given to the other file so far. */
    int getNumSwaps() const noexcept { return swaps.load(); }

private:
    bool giveThePathTo (const juce::File& file) const
    {
        ::unlink (spare.getFullPathName().toRawUTF8());
        return ::link (file.getFullPathName().toRawUTF8(), spare.getFullPathName().toRawUTF8()) == 0
               && std::rename (spare.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8()) == 0;
    }

    juce::File path, regular, fifo, spare;
    bool ready = false;
    std::atomic<bool> running { false };
    std::atomic<int> swaps { 0 };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (FileSwapper)
};

/**
    Lets go of every open that waits on a swapper's FIFO once `seconds` have
    passed, until dismissed: the work watched is then reported as having waited
    rather than hanging the test program. Make it on the thread that does the
    work, or that waits for it; dismiss it when the work is done.
*/
class FifoWatchdog
{
public:
    FifoWatchdog (const FileSwapper& swapper, double seconds)
        : thread ([this, &swapper, seconds]
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);

            while (! dismissed)
            {
                if (std::chrono::steady_clock::now() > deadline && swapper.releaseBlockedReaders())
                    released = true;

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        })
    {
    }

    ~FifoWatchdog() { dismiss(); }

    /** Ends the watch. True when it had to let an open go after the deadline. */
    bool dismiss()
    {
        dismissed = true;

        if (thread.joinable())
            thread.join();

        return released.load();
    }

private:
    std::atomic<bool> dismissed { false }, released { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (FifoWatchdog)
};

/** What runWhileSwapping saw. */
struct SwapRun
{
    /** Operations that returned, over all threads. */
    int operations = 0;
    /** Swaps made meanwhile. */
    int swaps = 0;
    /** True when an operation was still waiting on the FIFO graceSeconds after
        the swapping stopped, and returned only once the FIFO was opened. */
    bool someoneBlocked = false;
};

/**
    Runs each operation over and over on a thread of its own for `seconds`
    while the swapper swaps, then stops the swapping. An operation that cannot
    block returns soon after; one still waiting on the FIFO graceSeconds later
    is let go (FifoWatchdog) so that the test reports it instead of hanging.
*/
inline SwapRun runWhileSwapping (FileSwapper& swapper, double seconds,
                                 const std::vector<std::function<void()>>& operations, double graceSeconds = 20.0)
{
    std::atomic<bool> timeUp { false };
    std::atomic<int> done { 0 };
    std::vector<std::thread> threads;

    swapper.start();

    for (const auto& operation : operations)
        threads.emplace_back ([&timeUp, &done, operation]
        {
            while (! timeUp)
            {
                operation();
                ++done;
            }
        });

    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    timeUp = true;
    swapper.stop();

    SwapRun run;
    FifoWatchdog watchdog (swapper, graceSeconds);

    for (auto& thread : threads)
        thread.join();

    run.someoneBlocked = watchdog.dismiss();
    run.operations = done.load();
    run.swaps = swapper.getNumSwaps();
    return run;
}
