/*
 * Starts threadsPerCore threads per core, so 2 on 8 cores makes 16, all polling one shared flag.
 */
#include "BusyLoad.h"

#include <juce_core/juce_core.h>

BusyLoad::BusyLoad (int threadsPerCore)
{
    const auto cores = juce::jmax (1, juce::SystemStats::getNumCpus());

    for (int i = 0; i < threadsPerCore * cores; ++i)
        threads.emplace_back ([this]
                              {
                                  juce::uint64 spins = 0;

                                  while (running.load (std::memory_order_relaxed))
                                      ++spins;
                              });
}

BusyLoad::~BusyLoad()
{
    // Must come before the joins, which would otherwise wait forever on loops that never end.
    running = false;

    for (auto& thread : threads)
        thread.join();
}
