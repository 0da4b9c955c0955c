/*
 * Runs InstallerDownload against an HTTP server on this machine and checks what it reports and
 * what it leaves on disk. A test tells the server what to answer, starts a download into a fresh
 * TemporaryFolder and waits on RecordingListener, which is filled from the download's thread. Then
 * it compares the target file, the folder's file list and the status with the answer served. The
 * cases are complete, refused, dropped, cut short by a file size limit, impossible to start and
 * deleted midway. The listener is declared before the download because it must still exist when
 * the download is destroyed.
 */
#include "editor/InstallerDownload.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
    /** Notes what a download reports, from its thread. */
    struct RecordingListener : juce::URL::DownloadTask::Listener
    {
        void progress (juce::URL::DownloadTask*, juce::int64 downloaded, juce::int64 total) override
        {
            lastDownloaded = downloaded;
            lastTotal = total;
            ++progressCalls;
        }

        void finished (juce::URL::DownloadTask*, bool wasSuccessful) override
        {
            // Stored before the count goes up: waitForFinish returns as soon as finishedCalls is
            // above zero, and in the other order a test could read the success flag too early.
            success = wasSuccessful;
            ++finishedCalls;
        }

        /** Waits (without a message loop: the callbacks come from the download
            thread) until finished was heard or the time is up. */
        bool waitForFinish (int milliseconds = 15000) const
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
            while (finishedCalls == 0 && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (5);
            // Reads the count once more, so a finish that lands just as the time runs out still
            // counts. False means the time-out passed unheard.
            return finishedCalls > 0;
        }

        // The download thread writes these while the test thread polls them, so they have to be
        // atomic.
        std::atomic<juce::int64> lastDownloaded { 0 }, lastTotal { 0 };
        std::atomic<int> progressCalls { 0 }, finishedCalls { 0 };
        std::atomic<bool> success { false };
    };

    juce::MemoryBlock installerBytes (size_t size) { return LoopbackHttpServer::seededBody (size, 19); }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        // The block stays empty when the file cannot be read, so a missing target fails the
        // comparison with the served bytes.
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        return content;
    }

    // Differs from the "setup.exe" the tests save to, so the file name must come from the target
    // and not from the address.
    const juce::String installerPath = "/Kalvora-1.0.2-setup.exe";
} // namespace

TEST (InstallerDownload, ACompleteAnswerArrivesWholeWithOrWithoutALength)
{
    LoopbackHttpServer server;
    const auto bytes = installerBytes (300000);

    for (const auto withLength : { true, false })
    {
        TemporaryFolder folder;
        server.serve (installerPath, LoopbackHttpServer::bytes (200, bytes, withLength));

        RecordingListener listener;
        const auto target = folder / "setup.exe";
        InstallerDownload download (server.url (installerPath), target, &listener);
        ASSERT_TRUE (download.start());
        ASSERT_TRUE (listener.waitForFinish());

        EXPECT_TRUE (listener.success) << withLength;
        EXPECT_EQ (listener.finishedCalls.load(), 1);
        EXPECT_GE (listener.progressCalls.load(), 1);
        EXPECT_EQ (listener.lastDownloaded.load(), (juce::int64) bytes.getSize());
        // Without a Content-Length the total is unknown and reported as -1; the downloaded count
        // must still reach the full 300000.
        EXPECT_EQ (listener.lastTotal.load(), withLength ? (juce::int64) bytes.getSize() : -1);
        EXPECT_TRUE (contentOf (target) == bytes) << withLength;
        EXPECT_EQ (folder.fileNames(), juce::StringArray ("setup.exe")) << "no temporary file left";
        EXPECT_EQ (download.statusCode(), 200);
        EXPECT_FALSE (download.hadError());
    }
}

TEST (InstallerDownload, ReplacesAnExistingFileOnlyWhenComplete)
{
    LoopbackHttpServer server;
    const auto bytes = installerBytes (4096);

    auto dropped = LoopbackHttpServer::bytes (200, bytes);
    // Stops at half of the 4096 bytes. The status is still 200, so success cannot be judged by the
    // status alone.
    dropped.bytesBeforeStop = 2048;

    struct Case
    {
        const char* what;
        LoopbackHttpServer::Reply reply;
        bool success;
    };

    for (const auto& c : { Case { "complete", LoopbackHttpServer::bytes (200, bytes), true },
                           Case { "404 page", LoopbackHttpServer::text (404, "<html>Not found</html>"), false },
                           Case { "500 page", LoopbackHttpServer::text (500, "<html>Server error</html>"), false },
                           Case { "dropped half way", dropped, false } })
    {
        // Each answer runs with and without a file already at the target. A failed download must
        // leave an old file's text as it was, or no file if there was none.
        for (const auto existing : { false, true })
        {
            TemporaryFolder folder;
            const auto target = folder / "setup.exe";
            if (existing)
            {
                ASSERT_TRUE (target.replaceWithText ("the file the user agreed to replace"));
            }

            server.serve (installerPath, c.reply);
            RecordingListener listener;
            InstallerDownload download (server.url (installerPath), target, &listener);
            ASSERT_TRUE (download.start());
            ASSERT_TRUE (listener.waitForFinish()) << c.what;

            EXPECT_EQ (listener.success.load(), c.success) << c.what;
            EXPECT_EQ (download.hadError(), ! c.success) << c.what;

            if (c.success)
            {
                EXPECT_TRUE (contentOf (target) == bytes) << c.what;
            }
            else if (existing)
            {
                EXPECT_EQ (target.loadFileAsString(), "the file the user agreed to replace") << c.what;
            }
            else
            {
                EXPECT_FALSE (target.exists()) << c.what;
            }

            // Never a partial or temporary file beside it.
            EXPECT_EQ (folder.fileNames(), existing || c.success ? juce::StringArray ("setup.exe") : juce::StringArray())
                << c.what;
        }
    }
}

TEST (InstallerDownload, AFileCutShortOnAFullDiskIsAFailure)
{
    LoopbackHttpServer server;
    // Small enough that a buffering writer would meet the cap only at its
    // last flush, whose short write a file stream does not report.
    const auto bytes = installerBytes (10000);
    // With 10000 bytes the last cap is 9999, so a single missing byte must already count as a
    // failure.
    const auto size = (rlim_t) bytes.getSize();

    // A cap of 0 fails the write outright; the others cut it short.
    for (const rlim_t cap : { rlim_t (0), rlim_t (4096), size - 1 })
    {
        for (const auto withLength : { false, true })
        {
            SCOPED_TRACE ("cap " + std::to_string (cap) + (withLength ? ", with" : ", without") + " Content-Length");
            TemporaryFolder folder;
            server.serve (installerPath, LoopbackHttpServer::bytes (200, bytes, withLength));

            RecordingListener listener;
            InstallerDownload download (server.url (installerPath), folder / "setup.exe", &listener);
            // These are carried out of the block so that the size limit is lifted again before the
            // results are checked.
            bool started = false, heard = false;
            {
                ScopedFileSizeLimit limit (cap);
                // Without this check a limit that was not set would let the download succeed and
                // make the failures below misleading.
                ASSERT_TRUE (limit.isApplied());
                started = download.start();
                // Waits only if the download started; otherwise no callback would come and the
                // full 15 seconds would pass.
                heard = started && listener.waitForFinish();
            }

            ASSERT_TRUE (started);
            ASSERT_TRUE (heard);
            EXPECT_FALSE (listener.success);
            EXPECT_TRUE (download.hadError());
            // The first write that fails or falls short ends the download.
            EXPECT_LE (listener.lastDownloaded.load(), (juce::int64) bytes.getSize());
            // Neither the target nor the partial temporary file.
            EXPECT_TRUE (folder.fileNames().isEmpty());
        }
    }
}

TEST (InstallerDownload, TargetThatCannotBeWrittenDoesNotStart)
{
    LoopbackHttpServer server;
    server.serve (installerPath, LoopbackHttpServer::bytes (200, installerBytes (16)));
    TemporaryFolder folder;

    // The three targets are a file in a folder that does not exist, an existing folder, and an
    // empty path. Each must be refused by start itself, before a request is sent, which the zero
    // request count confirms.
    for (const auto& target : { (folder / "missing-folder").getChildFile ("setup.exe"), folder.get(), juce::File() })
    {
        RecordingListener listener;
        InstallerDownload download (server.url (installerPath), target, &listener);
        EXPECT_FALSE (download.start()) << target.getFullPathName();
    }

    EXPECT_EQ (server.totalRequests(), 0);
    EXPECT_TRUE (folder.fileNames().isEmpty());
}

TEST (InstallerDownload, DeletingItMidwayStopsAtOnceAndLeavesNothing)
{
    LoopbackHttpServer server;
    // Announces a megabyte, sends 1 KB and then holds the line without a word.
    auto stalled = LoopbackHttpServer::bytes (200, installerBytes (1 << 20));
    stalled.bytesBeforeStop = 1024;
    // The connection stays open after the first 1024 bytes, so the download is left waiting for
    // data instead of seeing the end of the transfer.
    stalled.closeAtStop = false;
    server.serve (installerPath, stalled);

    TemporaryFolder folder;
    RecordingListener listener;
    // Held by pointer so that the test chooses the moment of destruction and can time it.
    auto download = std::make_unique<InstallerDownload> (server.url (installerPath), folder / "setup.exe", &listener);
    ASSERT_TRUE (download->start());

    // Waits until the request is under way: the server has it, and the download
    // thread sits in its read.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (server.requestsFor (installerPath) == 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);
    // The server counts the request before the client has read anything; this pause gives the
    // download thread time to take the first bytes and block in its read.
    juce::Thread::sleep (100);
    ASSERT_EQ (server.requestsFor (installerPath), 1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    download.reset();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    // Far below the download's 10 s stall time-out: the request was cancelled.
    EXPECT_LT (seconds, 3.0);
    // A cancelled download does not call finished, so a listener must not rely on hearing the end
    // when it deletes the download itself.
    EXPECT_EQ (listener.finishedCalls.load(), 0);
    EXPECT_TRUE (folder.fileNames().isEmpty());
}
