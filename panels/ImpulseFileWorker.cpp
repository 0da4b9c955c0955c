#include "ImpulseFileWorker.h"

ImpulseFileWorker::ImpulseFileWorker() : juce::Thread ("Impulse files")
{
    startThread();
}

ImpulseFileWorker::~ImpulseFileWorker()
{
    stop();
}

void ImpulseFileWorker::post (Job job)
{
    {
        const juce::ScopedLock sl (queueLock);

        if (stopped || job == nullptr)
            return;

        ++*unfinished;
        jobs.push_back (std::move (job));
    }

    jobPosted.signal();
}

void ImpulseFileWorker::stop()
{
    {
        const juce::ScopedLock sl (queueLock);

        if (stopped)
            return;

        stopped = true;
        *unfinished -= (int) jobs.size();
        jobs.clear();
    }

    // Replies already posted to the message thread find this and do nothing.
    *delivering = false;

    signalThreadShouldExit();
    jobPosted.signal();
    // Waited for, never killed: each step of a job is bounded and looks at
    // shouldStop, so the running job ends within one step.
    stopThread (-1);
}

void ImpulseFileWorker::run()
{
    const StopCheck shouldStop = [this] { return threadShouldExit(); };

    while (! threadShouldExit())
    {
        Job job;

        {
            const juce::ScopedLock sl (queueLock);

            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
            }
        }

        if (job == nullptr)
        {
            jobPosted.wait (-1);
            continue;
        }

        auto reply = job (shouldStop);

        if (threadShouldExit() || reply == nullptr)
        {
            --*unfinished;
            continue;
        }

        juce::MessageManager::callAsync (
            [reply = std::move (reply), pending = unfinished, delivering = delivering]
            {
                if (*delivering)
                    reply();

                --*pending;
            });
    }
}
