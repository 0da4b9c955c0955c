/*
 * Drives the update pop-up from offer to finished download, against a loopback server and with
 * fake save, reveal and start dialogs. Mouse events go straight to the pop-up's handlers, and the
 * outcome is read from which children are visible, from painted pixels and from what the server
 * and dialogs recorded. Tests that download share one order: serve replies, fetch the version so
 * that the installer address is known, release the mouse on install, then run the message loop
 * until the download ends. Other tests use a pop-up with an empty address and check layout,
 * progress text, highlighting and the stored opt-out.
 */
#include "editor/AutoUpdater.h"
#include "editor/UpdateAddress.h"
#include "engine/PluginFolders.h"
#include "support/FakeDialogs.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Painting.h"
#include "support/SpecialFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>

namespace
{
    const juce::String infoPath = UpdateAddress::informationPath;
    const juce::String installerPath = "/Kalvora-1.0.2-setup.exe";

    // One seed for every body, so tests choose only the size.
    juce::MemoryBlock installerBytes (size_t size) { return LoopbackHttpServer::seededBody (size, 7); }

    /** Releases the mouse over a child of the pop-up, as the pop-up hears it. */
    void release (AutoUpdater& updater, juce::Component& child)
    {
        // The event names the child as its component but is passed to the pop-up's own mouseUp, so
        // the pop-up has to tell its buttons apart by the event's component.
        updater.mouseUp (makeMouseEvent (child, { 2.0f, 2.0f }));
    }

    // The order matters: showsPage uses the value as an index into its array and prints it on
    // failure.
    enum class Page
    {
        offer,
        downloading,
        done,
        failed
    };

    /** The page whose distinctive children are visible (offer, downloading, done
        or failed), checking that exactly one page shows. */
    ::testing::AssertionResult showsPage (AutoUpdater& updater, Page page)
    {
        // One entry per Page value, in the same order. A page counts only when all the children
        // listed for it are visible, so a half-shown page gives 0. isVisible reads a component's
        // own flag and not its parents', so this also works while the whole pop-up is hidden.
        const bool shown[] = { updater.getInstallButton().isVisible() && updater.getLaterButton().isVisible()
                                   && updater.getDontAskToggle().isVisible(),
                               updater.getHideButton().isVisible() && updater.getProgressBar().isVisible()
                                   && updater.getPercentLabel().isVisible(),
                               updater.getDoneLine (1).isVisible() && updater.getDoneLine (2).isVisible(),
                               updater.getFailedLine (1).isVisible() && updater.getFailedLine (2).isVisible() };

        int count = 0;
        for (auto s : shown)
            count += s ? 1 : 0;

        // Both conditions are needed: the right page showing together with a second one gives a
        // count of 2 and fails.
        if (count == 1 && shown[(int) page])
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pages shown (offer, downloading, done, failed): " << shown[0] << shown[1]
                                             << shown[2] << shown[3] << ", expected page " << (int) page;
    }

    /** A pop-up that has read an information file offering 1.0.2 from a
        loopback server, with fake dialogs and a folder to download into. */
    struct UpdaterRig
    {
        // The installer address points at the same server as the information file, which makes it
        // acceptable to the pop-up. A test may still replace the reply for infoPath after
        // construction, because the pop-up reads it only in fetch().
        UpdaterRig()
        {
            server.serve (infoPath, LoopbackHttpServer::text (200, "<KALVORA_UPDATE VERSION=\"1.0.2\" WINURL=\""
                                                                       + server.url (installerPath) + "\"/>"));
            updater = std::make_unique<AutoUpdater> (server.url (infoPath));
            updater->setSize (960, 640);
            // The fake save dialog answers with this file. A test can overwrite the answer before
            // pressing install, for instance with an empty File to act as a cancelled dialog.
            dialogs.fileToSave = target;
        }

        // Has to run before install is pressed: it is this read that gives the pop-up the
        // installer address, and installing does not read the information file again.
        bool fetch() { return updater->fetchLatestVersion() == "1.0.2"; }

        /** Presses install and waits until the download has ended. */
        void installAndWait()
        {
            release (*updater, updater->getInstallButton());
            // Gives up after 15 s without reporting it, so the caller has to check the page
            // afterwards; a download that is still running then shows up as the wrong page.
            runMessageLoopUntil ([this] { return ! updater->isDownloadRunning(); }, 15000);
        }

        // Declaration order matters. The target is built from the folder, so the folder comes
        // first, and the pop-up comes last so that it is destroyed first, while the server,
        // dialogs and folder it may still be using exist.
        LoopbackHttpServer server;
        FakeDialogs dialogs;
        TemporaryFolder folder;
        juce::File target = folder / "chosen-name.exe";
        std::unique_ptr<AutoUpdater> updater;
    };

    /** Pixels of the result-mark area (a check mark or a cross) that are not the
        plain panel colour, when the pop-up paints itself at 960 x 640. */
    int markInk (AutoUpdater& updater)
    {
        const auto image = paintImage (960, 640, [&] (juce::Graphics& g) { updater.paint (g); });
        const juce::Colour panel (0xffcdccc9);
        // Counts over a box of 32 x 24 pixels. The panel's brightness is its largest channel, 0xcd
        // / 255 or about 0.80, so a pixel counts when it is darker than about 0.75 or lighter than
        // about 0.85; small rounding differences in the background do not.
        int count = 0;

        for (int y = 228; y < 252; ++y)
            for (int x = 464; x < 496; ++x)
                if (std::abs (image.getPixelAt (x, y).getBrightness() - panel.getBrightness()) > 0.05f)
                    ++count;
        return count;
    }

    // Counts change messages. JUCE normally delivers these through the message loop, so a test has
    // to run the loop before it reads the count.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };
} // namespace

//==============================================================================
TEST (AutoUpdater, LayoutFollowsThePanelAt960x640AndScales)
{
    // With an empty address the pop-up has nothing to request, which keeps the tests of its looks
    // off the network.
    AutoUpdater updater ({});

    struct Case
    {
        int width, height;
        juce::Rectangle<int> install, later, toggle, bar, close, offerDot, endDot;
    };

    // Expected bounds at two sizes. At 1200 wide the scale is 1200 / 960 = 1.25, and each edge is
    // rounded to whole pixels: the install button's 84 x 33 becomes 105 x 41.25, so 105 x 41, and
    // the bar's width of 174 becomes 217.5, so 218.
    for (const auto& c : { Case { 960, 640, { 393, 289, 84, 33 }, { 483, 289, 84, 33 }, { 393, 337, 16, 16 },
                                  { 393, 292, 174, 9 }, { 438, 340, 84, 33 }, { 455, 407, 8, 8 }, { 497, 407, 8, 8 } },
                           // s = 1.25: panel 312.5 x 450 at (443.75, 116).
                           Case { 1200, 800, { 491, 361, 105, 41 }, { 604, 361, 105, 41 }, { 491, 421, 20, 20 },
                                  { 491, 365, 218, 11 }, { 548, 425, 105, 41 }, { 569, 508, 10, 10 }, { 621, 508, 10, 10 } } })
    {
        // The same pop-up is resized for each case, so the second case also proves that nothing
        // from the first layout is left over.
        updater.setSize (c.width, c.height);
        EXPECT_EQ (updater.getInstallButton().getBounds(), c.install) << c.width;
        EXPECT_EQ (updater.getLaterButton().getBounds(), c.later) << c.width;
        EXPECT_EQ (updater.getDontAskToggle().getBounds(), c.toggle) << c.width;
        EXPECT_EQ (updater.getProgressBar().getBounds(), c.bar) << c.width;
        EXPECT_EQ (updater.getCloseButton().getBounds(), c.close) << c.width;
        // The hide button sits 29 units below the install button's top, scaled like the rest: 289
        // + 29 = 318 at 960 wide, and 361 + 36 (36.25 rounded) = 397 at 1200 wide.
        EXPECT_EQ (updater.getHideButton().getBounds().getY(), c.install.getY() + juce::roundToInt (29 * c.width / 960.0f))
            << c.width;
    }

    // The panel (355, 93, 250, 360) over the dimmed window: probe just inside and
    // just outside each edge, clear of the rounded corners.
    updater.setSize (960, 640);
    const auto image = paintImage (960, 640, [&] (juce::Graphics& g) { updater.paint (g); });
    const juce::Colour panel (0xffcdccc9), dim (0xb3000000);

    // The panel spans x 355 to 605 and y 93 to 453. Each pair of probes straddles one edge, such
    // as x 356 inside and 353 outside on the left, so a panel shifted or resized by a few pixels
    // fails.
    for (const auto& [x, y, colour] : { std::tuple { 356, 300, panel }, std::tuple { 353, 300, dim },
                                        std::tuple { 603, 300, panel }, std::tuple { 606, 300, dim },
                                        std::tuple { 420, 94, panel }, std::tuple { 420, 91, dim },
                                        std::tuple { 420, 451, panel }, std::tuple { 420, 454, dim } })
        EXPECT_TRUE (pixelIs (image, x, y, colour)) << x << ", " << y;

    // The logo, 68 x 68 centred at x 480 below the panel's top edge, is drawn
    // in the dark text colour.
    EXPECT_GT (maxAlphaIn (image, { 446, 126, 68, 68 }), 0);
    // The logo's box runs from x 446 to 514, so these two probes lie 6 pixels to either side of it
    // and must still be plain panel.
    EXPECT_TRUE (pixelIs (image, 440, 160, panel));
    EXPECT_TRUE (pixelIs (image, 520, 160, panel));
}

TEST (AutoUpdater, StartsOnTheOfferPage)
{
    AutoUpdater updater ({});
    EXPECT_TRUE (showsPage (updater, Page::offer));
    EXPECT_FALSE (updater.getCloseButton().isVisible());
    EXPECT_EQ (updater.getPercentLabel().getText(), "0 %");
    EXPECT_FALSE (updater.getDontAskToggle().getToggleState());
    updater.setSize (960, 640);
    // Neither the check mark nor the cross may be painted before a download has ended.
    EXPECT_EQ (markInk (updater), 0);
}

TEST (AutoUpdater, ProgressShowsTheRoundedClampedPercentage)
{
    AutoUpdater updater ({});

    struct Case
    {
        juce::int64 downloaded, total;
        const char* text;
        double barFraction;
    };

    // Halves round up, so 1 of 8 (12.5 %) reads 13 % and 5 of 1000 (0.5 %) reads 1 %, while 3 of
    // 1000 reads 0 %. The bar keeps the unrounded fraction. More bytes than announced, 2000 of
    // 1000, are held at 100 % and a fraction of 1.0.
    for (const auto& c : { Case { 512, 1024, "50 %", 0.5 }, Case { 1, 8, "13 %", 0.125 }, Case { 0, 8, "0 %", 0.0 },
                           Case { 8, 8, "100 %", 1.0 }, Case { 3, 1000, "0 %", 0.003 }, Case { 5, 1000, "1 %", 0.005 },
                           Case { 2000, 1000, "100 %", 1.0 },
                           // No length from the server: no percentage, an indeterminate bar.
                           Case { 100, -1, "", -1.0 }, Case { 100, 0, "", -1.0 } })
    {
        // progress only records the numbers; the label and the bar are checked after
        // timerCallback, which is called by hand here so that the test needs no message loop. The
        // task pointer may be null.
        updater.progress (nullptr, c.downloaded, c.total);
        updater.timerCallback();
        EXPECT_EQ (updater.getPercentLabel().getText(), c.text) << c.downloaded << " of " << c.total;
        EXPECT_DOUBLE_EQ (updater.getProgressBar().getFraction(), c.barFraction) << c.downloaded << " of " << c.total;
        // The bar's own timer runs whether or not the length is known, and is stopped at the end
        // of the test.
        EXPECT_TRUE (updater.getProgressBar().isTimerRunning());
    }

    // A fraction that is not a number gives an empty text, the same as an unknown length.
    EXPECT_EQ (AutoUpdater::percentText (std::nan ("")), juce::String());
    EXPECT_EQ (AutoUpdater::percentText (0.125), "13 %");
    EXPECT_EQ (AutoUpdater::percentText (0.995), "100 %"); // 99.5 rounds away from zero
    EXPECT_EQ (AutoUpdater::percentText (0.985), "99 %");   // 98.49999...
    updater.getProgressBar().stopTimer();
}

//==============================================================================
TEST (AutoUpdater, SuccessfulDownloadShowsTheDonePageAndRevealsTheInstaller)
{
    const auto bytes = installerBytes (200000);

    // The second pass sends no Content-Length, so the total stays unknown during the download. The
    // outcome has to be the same in both passes.
    for (const auto withLength : { true, false })
    {
        UpdaterRig rig;
        rig.server.serve (installerPath, LoopbackHttpServer::bytes (200, bytes, withLength));
        ASSERT_TRUE (rig.fetch());

        release (*rig.updater, rig.updater->getInstallButton());
        // Until the download has ended, only the downloading page shows.
        EXPECT_TRUE (showsPage (*rig.updater, Page::downloading));
        EXPECT_TRUE (rig.updater->isDownloadRunning());

        // The download reports back through the message loop, so the page can change only while
        // the loop runs.
        runMessageLoopUntil ([&] { return ! rig.updater->isDownloadRunning(); }, 15000);
        EXPECT_TRUE (showsPage (*rig.updater, Page::done)) << withLength;

        juce::MemoryBlock saved;
        rig.target.loadFileAsData (saved);
        EXPECT_TRUE (saved == bytes) << withLength;
        // Compares the whole folder listing, so a temporary or partial file left beside the
        // installer would fail too.
        EXPECT_EQ (rig.folder.fileNames(), juce::StringArray ("chosen-name.exe"));

        // The save dialog proposed the installer's own name on the desktop.
        EXPECT_EQ (rig.dialogs.numChooserCalls, 1);
        EXPECT_EQ (rig.dialogs.lastChooserTitle, "Where do you want to save it?");
        EXPECT_EQ (rig.dialogs.lastChooserPatterns, "*");
        // The proposed name comes from the installer's address, while the file written is the one
        // the dialog returned. The two names differ on purpose, so a download saved under the
        // proposed name would be noticed.
        EXPECT_EQ (rig.dialogs.lastProposedFile,
                   juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile ("Kalvora-1.0.2-setup.exe"));

        // The installer is a Windows program: here it is shown, never started.
        EXPECT_EQ (rig.dialogs.startedFiles.size(), 0);
        // An ASSERT and not an EXPECT, because the next line reads element 0.
        ASSERT_EQ (rig.dialogs.revealedFiles.size(), 1);
        EXPECT_EQ (rig.dialogs.revealedFiles[0], rig.target);
        EXPECT_TRUE (rig.updater->getDoneLine (2).getText().contains ("file manager"));
        EXPECT_GT (markInk (*rig.updater), 20); // the check mark

        // The information file was read once; installing did not read it again.
        EXPECT_EQ (rig.server.requestsFor (infoPath), 1);
        EXPECT_EQ (rig.server.requestsFor (installerPath), 1);
        EXPECT_FALSE (rig.updater->isTimerRunning());
    }
}

TEST (AutoUpdater, FailedDownloadShowsTheFailedPageAndLeavesNoFile)
{
    // Announces 1024 bytes but stops after 512, so the transfer ends early even though the status
    // is 200.
    auto dropped = LoopbackHttpServer::bytes (200, installerBytes (1024));
    dropped.bytesBeforeStop = 512;

    struct Case
    {
        const char* what;
        LoopbackHttpServer::Reply reply;
        bool cancelDialog;
    };

    // The two error replies carry a body, which must not end up saved as the installer. The last
    // case serves a good installer, so that only the cancelled dialog can cause the failure.
    for (const auto& c : { Case { "404 page", LoopbackHttpServer::text (404, "<html>Not found</html>"), false },
                           Case { "500 page", LoopbackHttpServer::text (500, "<html>Oops</html>"), false },
                           Case { "dropped half way", dropped, false },
                           Case { "dialog cancelled", LoopbackHttpServer::bytes (200, installerBytes (64)), true } })
    {
        UpdaterRig rig;
        rig.server.serve (installerPath, c.reply);
        // An empty File is what the fake dialog returns for a cancelled choice.
        if (c.cancelDialog)
            rig.dialogs.fileToSave = juce::File();
        ASSERT_TRUE (rig.fetch());

        rig.installAndWait();
        EXPECT_TRUE (showsPage (*rig.updater, Page::failed)) << c.what;
        EXPECT_FALSE (rig.target.exists()) << c.what;
        EXPECT_TRUE (rig.folder.fileNames().isEmpty()) << c.what;
        EXPECT_EQ (rig.dialogs.revealedFiles.size() + rig.dialogs.startedFiles.size(), 0) << c.what;
        EXPECT_FALSE (rig.updater->isTimerRunning()) << c.what;
        // The save dialog comes before the request: cancelling it means that the installer is
        // never asked for, while the other cases ask exactly once and do not retry.
        EXPECT_EQ (rig.server.requestsFor (installerPath), c.cancelDialog ? 0 : 1) << c.what;
        EXPECT_GT (markInk (*rig.updater), 20) << c.what; // the cross
    }
}

TEST (AutoUpdater, InstallerOffTheUpdateHostIsNeverRequested)
{
    UpdaterRig rig;
    // Replaces the rig's information file with one whose installer lies on another host. The
    // version is still accepted, so fetch succeeds and the refusal comes only when install is
    // pressed.
    rig.server.serve (infoPath, LoopbackHttpServer::text (200, "<U VERSION=\"1.0.2\" WINURL=\"http://example.org/setup.exe\"/>"));
    ASSERT_TRUE (rig.fetch());

    release (*rig.updater, rig.updater->getInstallButton());
    // The failed page shows at once, without running the message loop, and no save dialog has been
    // opened.
    EXPECT_TRUE (showsPage (*rig.updater, Page::failed));
    EXPECT_EQ (rig.dialogs.numChooserCalls, 0);
    EXPECT_FALSE (rig.updater->isTimerRunning());
}

TEST (AutoUpdater, DialogAnsweringAfterThePopUpIsGoneIsHarmless)
{
    UpdaterRig rig;
    rig.server.serve (installerPath, LoopbackHttpServer::bytes (200, installerBytes (64)));
    // Keeps the save dialog open until answerPendingChoosers is called, so that the pop-up can be
    // deleted in between.
    rig.dialogs.holdAnswers = true;
    ASSERT_TRUE (rig.fetch());

    release (*rig.updater, rig.updater->getInstallButton());
    ASSERT_EQ (rig.dialogs.pendingChoosers.size(), 1u);
    // The downloading page already shows while the dialog is still waiting for its answer.
    EXPECT_TRUE (showsPage (*rig.updater, Page::downloading));

    rig.updater.reset();
    // The answer names a valid file, but its pop-up no longer exists. The callback has to notice
    // this, start no request and create no file; the loop then runs briefly to let anything queued
    // come out.
    rig.dialogs.answerPendingChoosers();
    runMessageLoop (50);
    EXPECT_EQ (rig.server.requestsFor (installerPath), 0);
    EXPECT_FALSE (rig.target.exists());
}

TEST (AutoUpdater, DeletingThePopUpMidDownloadCancelsItCleanly)
{
    UpdaterRig rig;
    // Announces 1048576 bytes, sends 100000 and then keeps the connection open. The download can
    // neither finish nor fail quickly by itself, and its fraction stays below 0.1.
    auto stalled = LoopbackHttpServer::bytes (200, installerBytes (1 << 20));
    stalled.bytesBeforeStop = 100000;
    stalled.closeAtStop = false;
    rig.server.serve (installerPath, stalled);
    ASSERT_TRUE (rig.fetch());

    release (*rig.updater, rig.updater->getInstallButton());
    // Waits until some bytes have been counted; otherwise the pop-up might be deleted before the
    // transfer had begun, and cancelling would go untested.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.updater->getProgressBar().getFraction() > 0.0; }, 10000));
    EXPECT_TRUE (showsPage (*rig.updater, Page::downloading));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.updater.reset();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    EXPECT_LT (seconds, 3.0); // cancelled, not left to its 10 s stall time-out

    // Gives late callbacks from the cancelled download a chance to arrive before checking that the
    // partial file is gone and nothing was revealed.
    runMessageLoop (100);
    EXPECT_TRUE (rig.folder.fileNames().isEmpty());
    EXPECT_EQ (rig.dialogs.revealedFiles.size(), 0);
}

//==============================================================================
TEST (AutoUpdater, HideKeepsTheDownloadAndCloseReturnsToTheOffer)
{
    UpdaterRig rig;
    juce::Component editor;
    editor.setSize (960, 640);
    // Adding a child this way does not hand over ownership: the rig's unique_ptr still owns the
    // pop-up, which is why it is taken out of the editor again at the end.
    editor.addAndMakeVisible (*rig.updater);
    rig.server.serve (installerPath, LoopbackHttpServer::bytes (200, installerBytes (5000)));
    ASSERT_TRUE (rig.fetch());

    release (*rig.updater, rig.updater->getInstallButton());
    release (*rig.updater, rig.updater->getHideButton());
    EXPECT_FALSE (rig.updater->isVisible());
    // Hiding changes only the pop-up's own visibility; the page inside stays as it was and the
    // download goes on.
    EXPECT_TRUE (showsPage (*rig.updater, Page::downloading));

    // The download ends while the pop-up is hidden: reopening shows the done page.
    runMessageLoopUntil ([&] { return ! rig.updater->isDownloadRunning(); }, 15000);
    EXPECT_TRUE (showsPage (*rig.updater, Page::done));
    EXPECT_TRUE (rig.target.existsAsFile());

    rig.updater->setVisible (true);
    release (*rig.updater, rig.updater->getCloseButton());
    EXPECT_FALSE (rig.updater->isVisible());
    // Close hides the pop-up and also puts the offer page back, so the next opening does not start
    // on an old result.
    EXPECT_TRUE (showsPage (*rig.updater, Page::offer));
    editor.removeChildComponent (rig.updater.get());
}

TEST (AutoUpdater, LaterWithTheOptOutTickedWritesItIntoThePreferences)
{
    const auto file = AutoUpdater::preferencesFile();
    // The file lies two levels below the plug-in data folder, so deleting that folder is enough to
    // clear it between cases. The test stops here if that does not hold.
    ASSERT_EQ (file.getParentDirectory().getParentDirectory(), getPluginDataFolder());

    struct Case
    {
        const char* what;
        juce::String before; // empty: no file
        bool ticked;
        juce::String after;  // expected element after the release, empty: no file
    };

    const juce::String stored = "<KALVORA_PREFERENCES SIZE=\"1.25\" OPENGL=\"1\" SHOULDCHECKUPDATE=\"1\"/>";
    // A missing SHOULDCHECKUPDATE is appended, and a missing SIZE is written as an empty attribute
    // before it. The root's tag and its children are kept. Text that is not XML is left untouched,
    // and a missing file is not created.
    for (const auto& c : { Case { "ticked", stored, true, "<KALVORA_PREFERENCES SIZE=\"1.25\" OPENGL=\"1\" SHOULDCHECKUPDATE=\"0\"/>" },
                           Case { "unticked", stored, false, stored },
                           Case { "no SHOULDCHECKUPDATE", "<KALVORA_PREFERENCES OPENGL=\"0\" SIZE=\"1.0\"><X/></KALVORA_PREFERENCES>", true,
                                  "<KALVORA_PREFERENCES OPENGL=\"0\" SIZE=\"1.0\" SHOULDCHECKUPDATE=\"0\"><X/></KALVORA_PREFERENCES>" },
                           Case { "other tag, no SIZE", "<OTHER OPENGL=\"1\"/>", true, "<OTHER OPENGL=\"1\" SIZE=\"\" SHOULDCHECKUPDATE=\"0\"/>" },
                           Case { "not XML", "SIZE=1.0", true, {} },
                           Case { "no file", {}, true, {} } })
    {
        // Each case starts without a preferences file or its folder, so nothing carries over from
        // the case before.
        getPluginDataFolder().deleteRecursively();
        if (c.before.isNotEmpty())
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (c.before));
        }

        AutoUpdater updater ({});
        ChangeCounter changes;
        updater.addChangeListener (&changes);
        // Sets the tick without telling listeners, so a change message counted below can come only
        // from the release on the later button.
        updater.getDontAskToggle().setToggleState (c.ticked, juce::dontSendNotification);

        release (updater, updater.getLaterButton());
        runMessageLoop (20);

        EXPECT_FALSE (updater.isVisible()) << c.what;
        // The tick is cleared once it has been acted on, so the next opening starts unticked.
        EXPECT_FALSE (updater.getDontAskToggle().getToggleState()) << c.what;
        EXPECT_TRUE (showsPage (updater, Page::offer)) << c.what;
        // A ticked release sends one message even when nothing could be written, as in the cases
        // without XML or without a file.
        EXPECT_EQ (changes.count, c.ticked ? 1 : 0) << c.what;

        if (c.after.isEmpty())
        {
            // Covers both remaining cases: broken text must be unchanged to the letter, and with
            // no file both sides are empty strings.
            EXPECT_EQ (file.existsAsFile() ? file.loadFileAsString() : juce::String(), c.before) << c.what;
        }
        else
        {
            const auto written = juce::parseXML (file);
            const auto expected = juce::parseXML (c.after);
            ASSERT_NE (written, nullptr) << c.what;
            // With false as its second argument the comparison also respects the order of the
            // attributes, so a rewrite that reorders them fails.
            EXPECT_TRUE (written->isEquivalentTo (expected.get(), false)) << c.what << ": " << file.loadFileAsString();

            // The XML declaration is expected only after a rewrite; the unticked case keeps the
            // stored text, which has none.
            if (c.ticked)
            {
                const auto text = file.loadFileAsString();
                EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
                // Attribute order is kept: the ones already there stay in place.
                EXPECT_EQ (written->getAttributeName (0), expected->getAttributeName (0)) << c.what;
            }
        }

        updater.removeChangeListener (&changes);
    }

    // A preferences "file" that is a FIFO or a link to /dev/zero is neither
    // opened (the FIFO would wait for a writer for ever) nor written into.
    const std::pair<const char*, std::function<bool()>> special[] = {
        { "FIFO", [&] { return SpecialFiles::makeFifo (file); } },
        { "link to /dev/zero", [&] { return SpecialFiles::makeLink (file, SpecialFiles::endlessDevice()); } },
    };

    for (const auto& [what, make] : special)
    {
        getPluginDataFolder().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (make()) << what;
        const auto path = file.getFullPathName().toStdString();
        // symlink_status looks at the link itself and not at its target. Had the updater replaced
        // the FIFO or the link with an ordinary file, the type would differ after the release.
        const auto typeBefore = std::filesystem::symlink_status (path).type();

        AutoUpdater updater ({});
        updater.getDontAskToggle().setToggleState (true, juce::dontSendNotification);
        release (updater, updater.getLaterButton());
        runMessageLoop (20);

        EXPECT_FALSE (updater.isVisible()) << what;
        EXPECT_EQ (std::filesystem::symlink_status (path).type(), typeBefore) << what;
    }

    // Leaves no preferences behind that could affect a later test.
    getPluginDataFolder().deleteRecursively();
}

TEST (AutoUpdater, ButtonsHighlightThroughThePopUpsMouseHandling)
{
    AutoUpdater updater ({});
    updater.setSize (960, 640);
    auto& install = updater.getInstallButton();
    const auto event = makeMouseEvent (install, { 3.0f, 3.0f });

    // Paints the button alone into an image of its own size and reads one pixel at mid-width, so
    // the alpha comes from the button's highlight and not from the panel behind it.
    const auto overlayAlpha = [&]
    {
        const auto image = paintImage (install.getWidth(), install.getHeight(), [&] (juce::Graphics& g) { install.paint (g); });
        return (int) image.getPixelAt (install.getWidth() / 2, 4).getAlpha();
    };

    // The events go to the pop-up but the effect is read from the button, which shows that the
    // pop-up passes the state on. Entering gives alpha 13, pressing 0, and leaving without a
    // release 3, so the three states are distinct.
    updater.mouseEnter (event);
    EXPECT_EQ (overlayAlpha(), 13);
    updater.mouseDown (event);
    EXPECT_EQ (overlayAlpha(), 0);
    updater.mouseExit (event);
    EXPECT_EQ (overlayAlpha(), 3);
}
