/*
 * Checks how the pop-up reads the information file: which replies yield a version, which addresses
 * are requested at all and which installer address is kept. A loopback server plays the update
 * host and counts requests, so the tests can also prove that nothing was sent. The fetch blocks
 * its caller and answers "-1" for each failure tried here, so the tests time it as well, and one
 * runs it on a thread that is told to stop.
 */
#include "editor/AutoUpdater.h"
#include "editor/UpdateAddress.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String infoPath = UpdateAddress::informationPath;

    // The attributes go into the root element as they are, so the caller writes the quotes.
    juce::String informationFile (const juce::String& rootAttributes)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KALVORA_UPDATE " + rootAttributes + "/>\r\n";
    }

    /** Runs fetchLatestVersion and notes how long it took. */
    juce::String fetchTimed (AutoUpdater& updater, double& seconds)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto version = updater.fetchLatestVersion();
        seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        return version;
    }

    // A generous bound that only a hanging request exceeds: the information
    // request gives up after its time-outs of a few seconds.
    constexpr double hangingSeconds = 12.0;
} // namespace

TEST (AutoUpdaterVersion, OnlyAReadable2xxInformationFileGivesItsVersion)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());

    struct Case
    {
        const char* what;
        LoopbackHttpServer::Reply reply;
        juce::String version;
    };

    // Three replies with the same good content but a fault or peculiarity in the transfer: no
    // answer at all, a body cut short, and a body without a length. Only the last still counts as
    // readable.
    auto neverAnswers = LoopbackHttpServer::text (200, informationFile ("VERSION=\"1.0.2\""));
    neverAnswers.neverAnswer = true;
    auto brokenOff = LoopbackHttpServer::text (200, informationFile ("VERSION=\"1.0.2\"") + juce::String::repeatedString ("<!-- padding -->", 64));
    // The XML line takes 40 bytes and the opening of the root element 16 more, so 60 bytes end
    // four letters into the word VERSION. The padding makes the announced length much larger than
    // what arrives.
    brokenOff.bytesBeforeStop = 60;
    auto noLength = LoopbackHttpServer::text (200, informationFile ("VERSION=\"1.0.2\""));
    noLength.sendContentLength = false;

    // The error and redirection replies with a valid file show that the status decides before the
    // content does. A file that itself says -1 gives the same answer as a failure.
    const Case cases[] = {
        { "newer version", LoopbackHttpServer::text (200, informationFile ("VERSION=\"1.0.2\" WINURL=\"x\"")), "1.0.2" },
        { "same version", LoopbackHttpServer::text (200, informationFile ("VERSION=\"1.0.1\"")), "1.0.1" },
        { "without a length", noLength, "1.0.2" },
        { "version -1", LoopbackHttpServer::text (200, informationFile ("VERSION=\"-1\"")), "-1" },
        { "no VERSION", LoopbackHttpServer::text (200, informationFile ("WINURL=\"x\"")), "-1" },
        { "empty VERSION", LoopbackHttpServer::text (200, informationFile ("VERSION=\"\"")), "-1" },
        { "not XML", LoopbackHttpServer::text (200, "VERSION=1.0.2"), "-1" },
        { "empty body", LoopbackHttpServer::text (200, ""), "-1" },
        { "404 page", LoopbackHttpServer::text (404, "<html><body>Not found</body></html>"), "-1" },
        { "404 with a valid file", LoopbackHttpServer::text (404, informationFile ("VERSION=\"1.0.2\"")), "-1" },
        { "500 with a valid file", LoopbackHttpServer::text (500, informationFile ("VERSION=\"1.0.2\"")), "-1" },
        { "redirection", LoopbackHttpServer::text (301, informationFile ("VERSION=\"1.0.2\"")), "-1" },
        { "broken off", brokenOff, "-1" },
        { "nested too deep", LoopbackHttpServer::text (200, "<KALVORA_UPDATE VERSION=\"1.0.2\">" + juce::String::repeatedString ("<a>", 100)
                                                                + juce::String::repeatedString ("</a>", 100) + "</KALVORA_UPDATE>"), "-1" },
        { "never answers", neverAnswers, "-1" },
    };

    for (const auto& c : cases)
    {
        server.serve (infoPath, c.reply);
        // A new updater for each case, so no version or address is remembered from the one before,
        // while the server and its request count are shared.
        AutoUpdater updater (server.url (infoPath));

        double seconds = 0.0;
        const auto version = fetchTimed (updater, seconds);
        EXPECT_EQ (version, c.version) << c.what;
        // Of the versions in the table only 1.0.2 counts as an update; neither 1.0.1 nor the
        // failure answer "-1" may do so.
        EXPECT_EQ (AutoUpdater::isUpdate (version), c.version == "1.0.2") << c.what;
        EXPECT_LT (seconds, hangingSeconds) << c.what;
    }

    // Exactly one request per case, so failed fetches are not retried.
    EXPECT_EQ (server.requestsFor (infoPath), (int) std::size (cases));
}

TEST (AutoUpdaterVersion, NoServerAtAllAnswersMinusOne)
{
    // Takes the port of a server that is destroyed at the end of the inner block, so nothing of
    // this test listens there when the updater connects.
    int freePort = 0;
    {
        LoopbackHttpServer server;
        freePort = server.getPort();
    }

    AutoUpdater updater ("http://127.0.0.1:" + juce::String (freePort) + infoPath);
    double seconds = 0.0;
    EXPECT_EQ (fetchTimed (updater, seconds), "-1");
    EXPECT_LT (seconds, hangingSeconds);
}

TEST (AutoUpdaterVersion, WithoutAnUpdateHostNothingIsRequested)
{
    LoopbackHttpServer server;

    // An empty address (a build without an update host) and addresses off the
    // allowed schemes answer at once, without a request.
    for (const auto& address : { juce::String(), UpdateAddress::informationAddressFor (""),
                                 "http://example.org" + infoPath, "ftp://127.0.0.1:" + juce::String (server.getPort()) + infoPath })
    {
        AutoUpdater updater (address);
        double seconds = 0.0;
        EXPECT_EQ (fetchTimed (updater, seconds), "-1") << address;
        // Half a second leaves no room for waiting on a connection: the address has to be refused
        // before any is tried.
        EXPECT_LT (seconds, 0.5) << address;
        EXPECT_FALSE (updater.fetchInstallerUrl().isWellFormed()) << address;
    }

    // Only a build without an update host may try its own default address here; with a host set,
    // this would send a request to it.
    if (juce::String (KALVORA_UPDATE_HOST).isEmpty())
    {
        AutoUpdater updater (UpdateAddress::informationAddress());
        EXPECT_EQ (updater.fetchLatestVersion(), "-1");
    }

    EXPECT_EQ (server.totalRequests(), 0);
}

TEST (AutoUpdaterVersion, InstallerAddressIsRememberedOnlyFromTheUpdateHost)
{
    LoopbackHttpServer server;
    const auto installer = server.url ("/Kalvora-1.0.2-setup.exe");

    struct Case
    {
        juce::String winUrl;
        juce::String expected;
    };

    for (const auto& c : { Case { installer, installer },
                           Case { "https://127.0.0.1:" + juce::String (server.getPort()) + "/setup.exe", {} },
                           Case { "http://127.0.0.2:" + juce::String (server.getPort()) + "/setup.exe", {} },
                           Case { "http://example.org/setup.exe", {} },
                           Case { "", {} } })
    {
        server.serve (infoPath, LoopbackHttpServer::text (200, informationFile ("VERSION=\"1.0.2\" WINURL=\"" + c.winUrl + "\"")));
        AutoUpdater updater (server.url (infoPath));

        EXPECT_EQ (updater.fetchInstallerUrl().toString (true), juce::String()) << "nothing before a fetch";
        // The version is still reported when the installer address is refused; only the address is
        // dropped.
        EXPECT_EQ (updater.fetchLatestVersion(), "1.0.2");
        EXPECT_EQ (updater.fetchInstallerUrl().toString (true), c.expected) << c.winUrl;
    }

    // One GET per fetch of the version; asking for the installer requests nothing.
    EXPECT_EQ (server.requestsFor (infoPath), 5);
}

TEST (AutoUpdaterVersion, ACheckingThreadStopsWithoutAForcedKill)
{
    LoopbackHttpServer server;
    auto silent = LoopbackHttpServer::text (200, informationFile ("VERSION=\"1.0.2\""));
    silent.neverAnswer = true;
    server.serve (infoPath, silent);

    // Stands for the editor's "Prefs" thread.
    struct CheckThread : juce::Thread
    {
        // Holds a reference, so the updater has to outlive the thread; the test declares it first
        // for that reason.
        explicit CheckThread (AutoUpdater& u) : juce::Thread ("Prefs"), updater (u) {}
        void run() override { result = updater.fetchLatestVersion(); }
        AutoUpdater& updater;
        juce::String result;
    };

    AutoUpdater updater (server.url (infoPath));
    CheckThread thread (updater);
    ASSERT_TRUE (thread.startThread());
    // Gives the thread time to send its request and start waiting for the silent server, so that
    // the stop comes in the middle of a fetch.
    juce::Thread::sleep (200);

    // The request is cancelled when the thread is asked to exit, long before
    // its own time-outs and well inside the editor's 5 s stop: never killed.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // stopThread returns true only if run() ended by itself within the 5 s. After that the thread
    // has finished, so its result can be read without a lock.
    EXPECT_TRUE (thread.stopThread (5000));
    EXPECT_LT ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, 1.5);
    EXPECT_EQ (thread.result, "-1");
}
