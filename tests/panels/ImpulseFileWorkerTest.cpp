#include "panels/ImpulseFileWorker.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
    /** Runs the message loop until the worker is idle. */
    bool waitForIdle (const ImpulseFileWorker& worker)
    {
        return runMessageLoopUntil ([&] { return worker.isIdle(); }, 10000);
    }
} // namespace

TEST (ImpulseFileWorker, JobsRunInOrderOffTheMessageThreadAndRepliesOnIt)
{
    ImpulseFileWorker worker;
    std::vector<int> ran, replied;
    std::atomic<bool> jobOnMessageThread { false };
    bool replyOffMessageThread = false;

    for (int i = 0; i < 5; ++i)
        worker.post (
            [&, i] (const ImpulseFileWorker::StopCheck&) -> ImpulseFileWorker::Reply
            {
                jobOnMessageThread = jobOnMessageThread || juce::MessageManager::getInstance()->isThisTheMessageThread();
                ran.push_back (i); // jobs never overlap: one thread
                return [&, i]
                {
                    replyOffMessageThread = replyOffMessageThread
                                            || ! juce::MessageManager::getInstance()->isThisTheMessageThread();
                    replied.push_back (i);
                };
            });

    // A job without a reply counts as done once it ran.
    worker.post ([] (const ImpulseFileWorker::StopCheck&) { return ImpulseFileWorker::Reply(); });

    EXPECT_FALSE (worker.isIdle()); // no reply can have arrived: the loop has not run
    ASSERT_TRUE (waitForIdle (worker));
    EXPECT_EQ (ran, std::vector<int> ({ 0, 1, 2, 3, 4 }));
    EXPECT_EQ (replied, ran);
    EXPECT_FALSE (jobOnMessageThread.load());
    EXPECT_FALSE (replyOffMessageThread);
}

TEST (ImpulseFileWorker, StopEndsTheRunningJobAndDropsTheRest)
{
    auto worker = std::make_unique<ImpulseFileWorker>();
    juce::WaitableEvent started;
    std::atomic<int> laterJobsRun { 0 };
    auto replies = std::make_shared<int> (0);

    // A job that would run for ever, but asks to stop between its steps.
    worker->post (
        [&, replies] (const ImpulseFileWorker::StopCheck& shouldStop) -> ImpulseFileWorker::Reply
        {
            started.signal();
            while (! shouldStop())
                juce::Thread::sleep (1);
            return [replies] { ++*replies; };
        });

    for (int i = 0; i < 3; ++i)
        worker->post (
            [&, replies] (const ImpulseFileWorker::StopCheck&) -> ImpulseFileWorker::Reply
            {
                ++laterJobsRun;
                return [replies] { ++*replies; };
            });

    ASSERT_TRUE (started.wait (10000));
    worker->stop();
    EXPECT_TRUE (worker->isIdle());

    // Posting after the stop does nothing; neither does deleting it again.
    worker->post ([&] (const ImpulseFileWorker::StopCheck&) -> ImpulseFileWorker::Reply
                  {
                      ++laterJobsRun;
                      return {};
                  });
    worker.reset();

    runMessageLoop (30);
    EXPECT_EQ (laterJobsRun.load(), 0);
    EXPECT_EQ (*replies, 0);
}

TEST (ImpulseFileWorker, RepliesOnTheirWayWhenTheWorkerGoesDoNotRun)
{
    auto replies = std::make_shared<int> (0);
    juce::WaitableEvent secondStarted;

    {
        ImpulseFileWorker worker;
        worker.post ([replies] (const ImpulseFileWorker::StopCheck&) -> ImpulseFileWorker::Reply
                     { return [replies] { ++*replies; }; });

        // The worker posts a reply before it takes the next job: once the
        // second job runs, the first reply waits in the message queue.
        worker.post (
            [&] (const ImpulseFileWorker::StopCheck&) -> ImpulseFileWorker::Reply
            {
                secondStarted.signal();
                return {};
            });

        ASSERT_TRUE (secondStarted.wait (10000));
    }

    runMessageLoop (30);
    EXPECT_EQ (*replies, 0);
}

// A thread that is killed may still be running against what its owner frees
// next, so stop waits for the running step however long it takes: a step that
// outlasts the ten seconds stop once allowed is waited for, not killed (the
// test program fails any test during which a thread is killed).
TEST (ImpulseFileWorker, StopWaitsForALongStepAndNeverKillsTheThread)
{
    ImpulseFileWorker worker;
    juce::WaitableEvent started;
    std::atomic<bool> stepFinished { false }, sawStop { false };

    worker.post (
        [&] (const ImpulseFileWorker::StopCheck& shouldStop) -> ImpulseFileWorker::Reply
        {
            started.signal();
            juce::Thread::sleep (10500); // one bounded step that does not look at shouldStop
            stepFinished = true;
            sawStop = shouldStop();
            return {};
        });

    ASSERT_TRUE (started.wait (10000));
    worker.stop();
    EXPECT_TRUE (stepFinished.load());
    EXPECT_TRUE (sawStop.load());
    EXPECT_TRUE (worker.isIdle());
}
