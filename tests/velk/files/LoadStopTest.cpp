/*
 * Checks where a stop request comes from: the innermost live scope on the asking thread, or the
 * exit flag of the framework thread that asks. The first test nests scopes, then sets a worker
 * beside a scope on its own thread; the second changes a scope's answer between reads of one
 * stream. The callbacks capture local flags by reference, so flipping a flag changes the next
 * answer without a new scope.
 */
#include "velk/files/LoadStop.h"
#include "velk/files/RegularFileInputStream.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>

using juce::velk::LoadStop;

TEST (LoadStop, FollowsTheInnermostScopeAndTheThreadsExitFlag)
{
    EXPECT_FALSE (LoadStop::isRequested()); // no framework Thread, no scope

    bool outerStops = true, innerStops = false;
    {
        const LoadStop::Scope outer ([&] { return outerStops; });
        EXPECT_TRUE (LoadStop::isRequested());

        {
            const LoadStop::Scope inner ([&] { return innerStops; });
            EXPECT_FALSE (LoadStop::isRequested()) << "the innermost scope counts";
            innerStops = true;
            EXPECT_TRUE (LoadStop::isRequested());
        }

        // innerStops is still true here, so a false answer also shows that the ended scope's
        // callback is no longer asked.
        outerStops = false;
        EXPECT_FALSE (LoadStop::isRequested()) << "the outer scope counts again once the inner one ended";
    }

    EXPECT_FALSE (LoadStop::isRequested());

    // The exit flag belongs to its thread: a worker asked to exit stops, while
    // this thread, inside a scope that never stops, does not.
    struct Worker : juce::Thread
    {
        Worker() : juce::Thread ("stop check") {}

        void run() override
        {
            // Holds the check back until the exit flag has been set; the bound of ten seconds
            // keeps a lost signal from hanging the test.
            exitAsked.wait (10000);
            sawStop = LoadStop::isRequested();
        }

        juce::WaitableEvent exitAsked;
        std::atomic<bool> sawStop { false };
    } worker;

    const LoadStop::Scope here ([] { return false; });
    worker.startThread();
    worker.signalThreadShouldExit();
    worker.exitAsked.signal();
    ASSERT_TRUE (worker.waitForThreadToExit (10000));
    EXPECT_TRUE (worker.sawStop.load());
    EXPECT_FALSE (LoadStop::isRequested());
}

TEST (LoadStop, AFileStreamReadsNothingOnceItsLoadIsStopped)
{
    TemporaryFolder folder;
    const auto file = folder / "bytes.bin";
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 3000)));

    auto stream = juce::velk::RegularFileInputStream::open (file);
    ASSERT_NE (stream, nullptr);

    bool stop = false;
    const LoadStop::Scope scope ([&] { return stop; });
    char buffer[1000];
    EXPECT_EQ (stream->read (buffer, 1000), 1000);

    // 2000 of the 3000 bytes are still unread, so the zero comes from the stop and not from the
    // end of the file.
    stop = true;
    EXPECT_EQ (stream->read (buffer, 1000), 0);
    EXPECT_TRUE (stream->getStatus().failed());
    EXPECT_EQ (stream->getStatus().getErrorMessage(), juce::String (LoadStop::stoppedMessage));

    stop = false;
    EXPECT_EQ (stream->read (buffer, 1000), 0) << "a stopped stream stays failed";
}
