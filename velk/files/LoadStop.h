#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace juce::velk
{
/**
    The stop that every long step of an impulse load looks at.

    Reading and decoding a file, resampling, normalising, the minimum-phase
    transform and building a convolution engine can each take seconds on a
    long impulse. None of them runs longer than about checkIntervalMilliseconds
    without asking isRequested(), and when it says yes the step gives up at
    once: a reading step refuses with stoppedMessage, a step that returns a
    buffer or an engine returns early with one that must not be used. A caller
    that runs several steps asks isRequested() after each of them, so a step
    needs no other way of saying it was stopped.

    A stop is requested when the calling thread is a framework Thread that has
    been asked to exit, or when the innermost Scope on the calling thread says
    so (its loader uses that for a request a newer one has superseded). On
    threads that are not framework Threads and outside every Scope it is never
    requested, so the same steps run unchanged on the message thread and in
    tests.

    isRequested() costs a thread-local read, the framework's exit flag and the
    scope's predicate: cheap enough for every read and every piece of work.
*/
class LoadStop
{
public:
    /** The longest a loader step may work between two looks at the stop. */
    static constexpr int checkIntervalMilliseconds = 100;

    /** The refusal a reading step gives when it was stopped. */
    static constexpr const char* stoppedMessage = "Loading was stopped.";

    /** True when the work on the calling thread should give up now. Any thread. */
    static bool isRequested() noexcept;

    /**
        Makes isRequested() on the constructing thread also follow a predicate,
        for this object's lifetime. Scopes nest: the innermost one counts, and
        the thread's exit flag always does. Constructed and destroyed on the
        same thread; never on the audio thread (the predicate may allocate).
    */
    class Scope
    {
    public:
        /** shouldStop is called on this thread only, from isRequested(); it
            must not throw and should be cheap. */
        explicit Scope (std::function<bool()> shouldStop);
        ~Scope();

    private:
        friend class LoadStop;

        std::function<bool()> shouldStop;
        Scope* outer = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };
};
} // namespace juce::velk
