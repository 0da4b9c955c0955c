// Runs under ThreadSanitizer: an installer download deleted at every stage of a
// transfer from a server that trickles the body, so the deletion meets the
// download thread connecting, reading, writing the temporary file, reporting
// progress and finishing.

#include "editor/InstallerDownload.h"

#include "support/LoopbackHttpServer.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
    /** Stores what the download thread reports in atomics only, as the update
        pop-up does. The tests free it right after the download: a call that came
        later would touch freed memory, which ThreadSanitizer reports. */
    struct WatchingListener : juce::URL::DownloadTask::Listener
    {
        void progress (juce::URL::DownloadTask*, juce::int64 downloaded, juce::int64) override
        {
            lastDownloaded = downloaded;
            ++progressCalls;
        }

        void finished (juce::URL::DownloadTask*, bool wasSuccessful) override
        {
            success = wasSuccessful;
            ++finishedCalls; // last: whoever sees it may read the task's fields
        }

        bool waitForFinish (int milliseconds = 20000) const
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
            while (finishedCalls == 0 && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (2);
            return finishedCalls > 0;
        }

        std::atomic<juce::int64> lastDownloaded { 0 };
        std::atomic<int> progressCalls { 0 }, finishedCalls { 0 };
        std::atomic<bool> success { false };
    };

    const juce::String installerPath = "/Kalvora-1.0.2-setup.exe";

    // 128 KB in 4 KB pieces 4 ms apart: at least some 120 ms from the first
    // byte to the last, whatever the machine's speed.
    constexpr int bodySize = 128 * 1024, chunkSize = 4096, pauseMs = 4;

    juce::MemoryBlock installerBytes() { return LoopbackHttpServer::seededBody (bodySize, 23); }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        return content;
    }
} // namespace

TEST (InstallerDownloadStress, DeletedBeforeTheEndLeavesNoFileAndReportsNothing)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.serve (installerPath, LoopbackHttpServer::trickled (200, installerBytes(), chunkSize, pauseMs));

    // When to delete: once the download has this many bytes (0: without
    // waiting for any), and then after this many more microseconds. Right after
    // start, while connecting, and at seeded points of the first half of the
    // body, whose second half still takes some 60 ms to come.
    struct Moment
    {
        int bytes;
        int delayUs;
    };

    std::vector<Moment> moments { { 0, 0 }, { 0, 0 }, { 0, 20000 }, { 0, 60000 } };
    std::mt19937 random (20261213);
    std::uniform_int_distribution<int> bytes (1, bodySize / 2), delayUs (0, 3000);
    for (int i = 0; i < 8; ++i)
        moments.push_back ({ bytes (random), delayUs (random) });

    for (const auto& moment : moments)
    {
        SCOPED_TRACE (juce::String (moment.bytes) + " bytes, then " + juce::String (moment.delayUs) + " us");
        TemporaryFolder folder;
        const auto target = folder / "setup.exe";
        auto listener = std::make_unique<WatchingListener>();

        auto download = std::make_unique<InstallerDownload> (server.url (installerPath), target, listener.get());
        ASSERT_TRUE (download->start());

        if (moment.bytes > 0)
        {
            const auto end = juce::Time::getMillisecondCounter() + 20000;
            while (listener->lastDownloaded < moment.bytes && juce::Time::getMillisecondCounter() < end)
                std::this_thread::yield();
            ASSERT_GE (listener->lastDownloaded.load(), moment.bytes);
        }

        if (moment.delayUs > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (moment.delayUs));

        download.reset();
        EXPECT_EQ (listener->finishedCalls.load(), 0);
        listener.reset();

        EXPECT_FALSE (target.exists());
        EXPECT_TRUE (folder.fileNames().isEmpty()) << "left: " << folder.fileNames().joinIntoString (", ");
    }
}

TEST (InstallerDownloadStress, StateReadOnAnotherThreadAfterFinishedMatchesTheOutcome)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    const auto bytes = installerBytes();

    auto dropped = LoopbackHttpServer::trickled (200, bytes, chunkSize, 1);
    dropped.bytesBeforeStop = bodySize / 2;

    struct Case
    {
        const char* what;
        LoopbackHttpServer::Reply reply;
        bool success;
    };

    for (int round = 0; round < 2; ++round)
    {
        for (const auto& c : { Case { "complete", LoopbackHttpServer::trickled (200, bytes, chunkSize, 1), true },
                               Case { "dropped half way", dropped, false },
                               Case { "404 page", LoopbackHttpServer::text (404, "<html>Not found</html>"), false } })
        {
            server.serve (installerPath, c.reply);
            TemporaryFolder folder;
            const auto target = folder / "setup.exe";
            auto listener = std::make_unique<WatchingListener>();

            auto download = std::make_unique<InstallerDownload> (server.url (installerPath), target, listener.get());
            ASSERT_TRUE (download->start());

            // Neither the download's thread nor the one that owns it: it reads
            // the task once the listener has heard finished, as the contract allows.
            std::thread observer ([&]
            {
                ASSERT_TRUE (listener->waitForFinish()) << c.what;
                EXPECT_TRUE (download->isFinished()) << c.what;
                EXPECT_EQ (download->hadError(), ! c.success) << c.what;
                EXPECT_EQ (listener->success.load(), c.success) << c.what;

                if (c.success)
                {
                    EXPECT_EQ (download->statusCode(), 200);
                    EXPECT_EQ (download->getLengthDownloaded(), (juce::int64) bytes.getSize());
                    EXPECT_TRUE (contentOf (target) == bytes);
                }

                EXPECT_EQ (folder.fileNames(), c.success ? juce::StringArray ("setup.exe") : juce::StringArray())
                    << c.what;
            });
            observer.join();

            download.reset();
            EXPECT_EQ (listener->finishedCalls.load(), 1) << c.what;
            listener.reset();

            EXPECT_EQ (target.exists(), c.success) << c.what;
            if (c.success)
            {
                EXPECT_TRUE (contentOf (target) == bytes) << "deletion after success keeps the installer";
            }
            EXPECT_EQ (folder.fileNames().size(), c.success ? 1 : 0) << c.what;
        }
    }
}

TEST (InstallerDownloadStress, DeletedAroundTheEndIsEitherWholeOrNothing)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    const auto bytes = installerBytes();
    server.serve (installerPath, LoopbackHttpServer::trickled (200, bytes, chunkSize, 1));

    // Measures one whole download, then deletes others at seeded moments around
    // its end: the thread may be reading the last piece, moving the temporary
    // file over the target or calling the listener when the deletion comes.
    double wholeMs = 0.0;
    {
        TemporaryFolder folder;
        WatchingListener listener;
        InstallerDownload download (server.url (installerPath), folder / "setup.exe", &listener);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (download.start());
        ASSERT_TRUE (listener.waitForFinish());
        ASSERT_TRUE (listener.success.load());
        wholeMs = juce::Time::getMillisecondCounterHiRes() - start;
    }

    std::mt19937 random (1213);
    std::uniform_real_distribution<double> around (0.6, 1.4);

    for (int i = 0; i < 10; ++i)
    {
        TemporaryFolder folder;
        const auto target = folder / "setup.exe";
        auto listener = std::make_unique<WatchingListener>();
        const auto delayMs = wholeMs * around (random);

        auto download = std::make_unique<InstallerDownload> (server.url (installerPath), target, listener.get());
        ASSERT_TRUE (download->start());
        std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (delayMs * 1000.0)));
        download.reset();

        const auto finishedCalls = listener->finishedCalls.load();
        const auto success = listener->success.load();
        listener.reset();

        ASSERT_LE (finishedCalls, 1);

        if (finishedCalls == 1)
        {
            EXPECT_TRUE (success);
            EXPECT_TRUE (contentOf (target) == bytes) << "after " << delayMs << " ms";
            EXPECT_EQ (folder.fileNames(), juce::StringArray ("setup.exe"));
        }
        else if (target.exists())
        {
            // The deletion came after the whole body was in place and before the
            // listener was told: the installer is there, complete.
            EXPECT_TRUE (contentOf (target) == bytes) << "after " << delayMs << " ms";
            EXPECT_EQ (folder.fileNames(), juce::StringArray ("setup.exe"));
        }
        else
        {
            EXPECT_TRUE (folder.fileNames().isEmpty()) << "after " << delayMs << " ms: "
                                                       << folder.fileNames().joinIntoString (", ");
        }
    }
}
