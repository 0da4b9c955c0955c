#pragma once

#include <atomic>
#include <thread>
#include <vector>

/**
    Spinning threads that keep every core busy while they live, as a loaded
    machine is: the plug-in's threads (its message thread, loaders and any
    thread it stops at removal) then wait for the processor as they would
    there. Each spins on an atomic flag and does nothing else; the destructor
    stops and joins them.
*/
class BusyLoad
{
public:
    /** Starts threadsPerCore spinning threads for each core of the machine. */
    explicit BusyLoad (int threadsPerCore);
    ~BusyLoad();

    int getNumThreads() const noexcept { return (int) threads.size(); }

private:
    std::atomic<bool> running { true };
    std::vector<std::thread> threads;
};
