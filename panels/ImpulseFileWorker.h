#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

/**
    The one background thread of a convolution panel: every folder scan, file
    check, copy and waveform build of the panel runs here, one job after the
    other in the order they were posted, so the message thread never waits for
    the disk.

    A job runs on the worker and hands back a reply, which runs later on the
    message thread (through MessageManager::callAsync). A job asks shouldStop
    between its steps and keeps each step short, so stop returns promptly. A
    reply must itself be safe to run when its panel is gone (hold a
    Component::SafePointer); replies still on their way when the worker stops are
    dropped.

    post, stop, isIdle and the destructor: message thread.
*/
class ImpulseFileWorker : private juce::Thread
{
public:
    /** Runs on the message thread once its job finished; may be empty. */
    using Reply = std::function<void()>;
    /** True once the worker is being stopped: a job then ends at its next step. */
    using StopCheck = std::function<bool()>;
    /** Runs on the worker. */
    using Job = std::function<Reply (const StopCheck& shouldStop)>;

    ImpulseFileWorker();
    /** Stops the worker (see stop). */
    ~ImpulseFileWorker() override;

    /** Queues a job behind those already posted. After stop, does nothing. */
    void post (Job job);

    /** Drops the jobs not yet started, tells the running one to end and waits for
        it, however long its current step takes: the thread is never killed, so
        a job's steps must be bounded (see the class). Replies not yet delivered
        will not run. */
    void stop();

    /** True when no job waits or runs and every reply has run. */
    bool isIdle() const noexcept { return unfinished->load() == 0; }

private:
    void run() override;

    juce::CriticalSection queueLock;
    std::deque<Job> jobs;
    juce::WaitableEvent jobPosted;
    bool stopped = false;

    // Shared with the replies on their way, which may outlive the worker.
    std::shared_ptr<std::atomic<int>> unfinished = std::make_shared<std::atomic<int>> (0);
    std::shared_ptr<bool> delivering = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseFileWorker)
};
