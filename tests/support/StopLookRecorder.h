#pragma once

#include "velk/files/LoadStop.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

/**
    A LoadStop scope on the calling thread that counts every look at the stop,
    records when it happened (steady clock), and says "stop" from the
    stopAtLook-th look on (never when stopAtLook is 0).

    The longest gap covers the time from construction to the first look, between
    looks, and from the last look to finish(): the longest stretch the step
    under test worked without looking. onLook, when set, runs at every look
    (a benchmark samples the heap there).
*/
class StopLookRecorder
{
public:
    using Clock = std::chrono::steady_clock;

    explicit StopLookRecorder (int stopAtLookToUse = 0, std::function<void()> onLookToUse = {})
        : stopAtLook (stopAtLookToUse),
          onLook (std::move (onLookToUse)),
          scope ([this] { return look(); })
    {
        times.reserve (1 << 16);
        times.push_back (Clock::now());
    }

    /** Marks the end of the step; call it right after the step returns. */
    void finish()
    {
        if (! finished)
            times.push_back (Clock::now());

        finished = true;
    }

    /** Looks at the stop so far. */
    int getLooks() const noexcept { return looks; }

    /** The longest stretch without a look, in milliseconds (finish() first). */
    double getLongestGapMilliseconds() const
    {
        double longest = 0.0;

        for (size_t i = 1; i < times.size(); ++i)
            longest = std::max (longest, std::chrono::duration<double, std::milli> (times[i] - times[i - 1]).count());

        return longest;
    }

    /** From construction to finish(), in milliseconds. */
    double getTotalMilliseconds() const
    {
        return std::chrono::duration<double, std::milli> (times.back() - times.front()).count();
    }

private:
    bool look()
    {
        times.push_back (Clock::now());
        ++looks;

        if (onLook)
            onLook();

        return stopAtLook > 0 && looks >= stopAtLook;
    }

    const int stopAtLook;
    std::function<void()> onLook;
    std::vector<Clock::time_point> times;
    int looks = 0;
    bool finished = false;
    juce::velk::LoadStop::Scope scope;
};
