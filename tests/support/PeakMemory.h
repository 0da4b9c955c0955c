#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

/**
    The largest resident memory of this process while it lives: a thread reads
    /proc/self/statm every two milliseconds. For figures and for bounds far
    from the values measured; a peak shorter than the interval can be missed.
*/
class PeakMemory
{
public:
    PeakMemory()
        : sampler ([this]
                   {
                       while (! done)
                       {
                           peak = std::max (peak.load(), residentMegabytes());
                           std::this_thread::sleep_for (std::chrono::milliseconds (2));
                       }
                   })
    {
    }

    ~PeakMemory()
    {
        done = true;
        sampler.join();
    }

    /** The largest resident size seen so far, in megabytes. */
    double get() const { return std::max (peak.load(), residentMegabytes()); }

    /** The resident size of this process now, in megabytes (0 where unknown). */
    static double residentMegabytes()
    {
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
        return fields.size() > 1 ? fields[1].getDoubleValue() * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0)
                                 : 0.0;
    }

private:
    std::atomic<bool> done { false };
    std::atomic<double> peak { residentMegabytes() };
    std::thread sampler;
};
