/*
 * Checks a watcher on the framework's log that turns a forced thread stop into a test failure. One
 * test logs a plain line and expects it unchanged on stderr. Another launches a thread that
 * outlasts its stop time-out, catches the failure this raises and compares the counters; the last
 * stops a well-behaved thread and expects no count. The stubborn thread shares its flags with the
 * test through a shared pointer, and the test must set letGo before it can wait for finished.
 */
#include "support/ForcedThreadStopCheck.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <thread>

namespace
{
    /** Polls a condition every millisecond for at most the given time. */
    template <typename Condition>
    bool waitForCondition (Condition condition, int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        // The condition is tested before the clock, so it runs at least once, and one that came
        // true during the last sleep still counts.
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    /** A framework thread that ignores every request to stop, cancellation
        included, until the test lets it go. It deletes itself when it ends, so
        nothing the test owns is touched after it has been let go. */
    struct StubbornThread
    {
        std::atomic<juce::Thread*> thread { nullptr };
        std::atomic<bool> letGo { false }, finished { false };

        static bool launch (const std::shared_ptr<StubbornThread>& shared)
        {
            // The lambda holds its own copy of the shared pointer, so the flags live as long as
            // the thread even if the test returns first.
            return juce::Thread::launch ([shared]
            {
                int previousState = 0;
                pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &previousState);
                // Published after cancellation is off, so a test that sees the pointer can rely on
                // the thread surviving a forced stop.
                shared->thread = juce::Thread::getCurrentThread();

                while (! shared->letGo)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));

                shared->finished = true;
            });
        }
    };
} // namespace

TEST (ForcedThreadStopCheck, IsInstalledAndPassesEveryMessageOnToStandardError)
{
    ASSERT_NE (ForcedThreadStopCheck::getInstalled(), nullptr);

    ::testing::internal::CaptureStderr();
    juce::Logger::writeToLog ("a line any part of the plug-in may log");
    const auto written = ::testing::internal::GetCapturedStderr();

    // The comparison is exact: one newline is added and nothing else is printed.
    EXPECT_EQ (written, "a line any part of the plug-in may log\n");
    EXPECT_FALSE (HasFailure());
}

TEST (ForcedThreadStopCheck, AThreadThatOutlivesItsStopTimeOutFailsTheTest)
{
    auto* check = ForcedThreadStopCheck::getInstalled();
    ASSERT_NE (check, nullptr);

    const auto stubborn = std::make_shared<StubbornThread>();
    ASSERT_TRUE (StubbornThread::launch (stubborn));
    ASSERT_TRUE (waitForCondition ([&] { return stubborn->thread.load() != nullptr; }));

    // The counter may already hold stops from earlier tests in this process, so only the
    // difference is compared.
    const auto before = check->getNumForcedStops();
    bool stopped = true;

    ::testing::internal::CaptureStderr();
    // The macro swallows the one expected failure, so this test itself still passes. The thread
    // ignores the exit request, so the 50 ms run out.
    EXPECT_NONFATAL_FAILURE (stopped = stubborn->thread.load()->stopThread (50), ForcedThreadStopCheck::failureText);
    const auto written = ::testing::internal::GetCapturedStderr();

    stubborn->letGo = true;

    EXPECT_FALSE (stopped);
    EXPECT_EQ (check->getNumForcedStops(), before + 1);
    EXPECT_EQ (check->getNumForcedStopsOutsideTests(), 0);
    // The framework's own line still reaches stderr.
    EXPECT_NE (written.find ("!! killing thread by force !!"), std::string::npos) << written;
    // Waits for the thread's last write, so that it is not left running into the next test.
    EXPECT_TRUE (waitForCondition ([&] { return stubborn->finished.load(); }));
}

TEST (ForcedThreadStopCheck, AThreadThatStopsInTimeFailsNothing)
{
    auto* check = ForcedThreadStopCheck::getInstalled();
    ASSERT_NE (check, nullptr);
    const auto before = check->getNumForcedStops();

    struct Obedient : juce::Thread
    {
        Obedient() : juce::Thread ("obedient") {}

        void run() override
        {
            // Looks at the exit flag at least every 5 ms, far inside the 10 s allowed below.
            while (! threadShouldExit())
                wait (5);
        }
    } obedient;

    ASSERT_TRUE (obedient.startThread());
    EXPECT_TRUE (obedient.stopThread (10000));
    EXPECT_EQ (check->getNumForcedStops(), before);
    EXPECT_FALSE (HasFailure());
}
