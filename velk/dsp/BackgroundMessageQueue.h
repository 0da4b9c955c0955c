#pragma once

#include "velk/dsp/RealtimeSpinLock.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace juce::velk
{
/**
    A convolution's background thread, "Convolution background loader", with the
    fixed-capacity queue of commands it runs: impulse loads, and deletions of
    engines the audio thread no longer needs.

    The queue has `capacity` slots, of which capacity - 1 can hold commands at
    once. A command lives inline in its slot (at most commandSize bytes of
    captures), so pushing and popping never allocate.

    Producers: any number of threads may push. Pushes are serialised by a spin
    lock that push() waits for and tryPush() only tries, so the audio thread,
    which must use tryPush(), never waits for another producer. Consumers: the
    loader thread and popAll() run commands under popMutex, one thread at a time.

    Every command runs inside a try block: an exception never leaves the loader
    thread (commands are expected to catch their own and keep the previous state).
*/
class BackgroundMessageQueue : public Thread
{
public:
    /** Captures of a command must fit in this many bytes. */
    static constexpr size_t commandSize = 400;
    /** Slots in the queue; one always stays free. */
    static constexpr int capacity = 1000;

    using IncomingCommand = dsp::FixedSizeFunction<commandSize, void()>;

    /** Sizes the queue (one allocation of every slot) and leaves the thread
        stopped; the owner starts it. Allocates. */
    BackgroundMessageQueue();
    /** The owner must have stopped the thread. Commands still queued are destroyed
        without running. */
    ~BackgroundMessageQueue() override;

    //==============================================================================
    /** Moves the command into the queue and returns true, or returns false and
        leaves it with the caller when capacity - 1 commands wait. Waits for other
        producers (briefly), never for the loader. Wakes the loader. Not for the
        audio thread. */
    bool push (IncomingCommand& command);

    /** As push(), but returns false at once, leaving the command with the caller,
        when another producer is pushing at this moment. Never waits, allocates or
        frees: audio-thread safe. */
    bool tryPush (IncomingCommand& command) noexcept;

    /** Runs every command that waits now, on the calling thread, which must hold
        popMutex. For queues whose thread does not run (tests): a caller waiting
        for popMutex would wait for as long as the loader's command runs, so the
        plug-in's own threads never call it. Allocation happens only inside the
        commands. */
    void popAll();

    /** Commands waiting or running (a snapshot). Any thread. */
    int getNumUnfinished() const noexcept { return unfinished.load(); }

    /** Waits until every command pushed before this call has run (commands
        pushed meanwhile are not waited for), or until timeoutMilliseconds have
        passed. True when they all ran. Takes no lock the loader holds while it
        runs a command, so a command that takes long costs the caller the
        time-out at most. Not for the audio thread. */
    bool waitForCommandsPushedSoFar (int timeoutMilliseconds);

    /** Serialises the consumers: the loader thread and popAll() callers. */
    CriticalSection popMutex;

    /** The thread body: runs commands one at a time, sleeping 10 ms when idle. */
    void run() override;

private:
    bool pushWhileLocked (IncomingCommand& command) noexcept;
    bool runNextCommand();

    AbstractFifo fifo { capacity };
    std::vector<IncomingCommand> slots;
    RealtimeSpinLock pushLock;
    std::atomic<int> unfinished { 0 };

    // Commands pushed and commands run, counted from construction. Pushes are
    // counted under pushLock, so the counts follow the queue's order.
    std::atomic<uint64> numPushed { 0 }, numRun { 0 };
    std::mutex runMutex; // only for waiters on runCondition, never held while a command runs
    std::condition_variable runCondition;

    JUCE_DECLARE_NON_COPYABLE (BackgroundMessageQueue)
};
} // namespace juce::velk
