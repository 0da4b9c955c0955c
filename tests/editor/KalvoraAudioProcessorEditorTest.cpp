/*
 * Opens the plug-in's editor on a real processor and checks its sizes, layout, painting, menus,
 * preferences, update check, effect chains, presets and clean closing. Most tests use the
 * EditorTest fixture, which keeps one processor and at most one editor; tests that need a second
 * processor build the editor themselves and report its end by hand. Clicks, polled values and the
 * update thread's answer take effect only while the message loop runs, so the tests run it before
 * they look. The update source and the preferences file are shared by the whole process, so scoped
 * helpers set them up and restore them.
 */
#include "editor/EditorPreferences.h"
#include "editor/KalvoraAudioProcessorEditor.h"
#include "editor/UpdateAddress.h"
#include "support/FakeDialogs.h"
#include "support/FileSwapper.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Painting.h"
#include "support/ProcessorHarness.h"
#include "support/SpecialFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace
{
    using Editor = KalvoraAudioProcessorEditor;

    /** Writes the real preferences file (under the tests' temporary home) for the
        life of the object and removes the folder afterwards. */
    struct PreferencesFileOnDisk
    {
        explicit PreferencesFileOnDisk (const juce::String& text)
        {
            getPreferencesFolder().createDirectory();
            file.replaceWithText (text);
        }

        /** Removes the folders it made, up to the plug-in's data folder. */
        ~PreferencesFileOnDisk()
        {
            (dataFolderExisted ? getPreferencesFolder() : getPluginDataFolder()).deleteRecursively();
        }

        // Read while the members are initialised, before the constructor body creates the folders.
        // Read any later it would be true every time, and the destructor would leave a data folder
        // behind that this object had made.
        const bool dataFolderExisted = getPluginDataFolder().exists();
        // Gives null if the file is missing or does not hold valid XML.
        std::unique_ptr<juce::XmlElement> parse() const { return juce::parseXML (file); }

        juce::File file { EditorPreferences::getDefaultFile() };
    };

    struct EditorTest : ::testing::Test
    {
        ~EditorTest() override { close(); }

        // Closes the previous editor first, so a reference from an earlier call is dead after the
        // next open or close.
        Editor& open()
        {
            close();
            editor = std::make_unique<Editor> (harness.processor);
            return *editor;
        }

        void close()
        {
            if (editor != nullptr)
            {
                // JUCE expects the processor to hear of this before the editor is destroyed. With
                // no editor open the function does nothing, so closing twice is harmless.
                harness.processor.editorBeingDeleted (editor.get());
                editor.reset();
            }
        }

        // Joins id and text, as in "1 About", so that one comparison checks the ids, the texts and
        // their order.
        juce::StringArray burgerTexts()
        {
            juce::StringArray texts;
            auto& box = editor->getBurgerBox();
            for (int i = 0; i < box.getNumItems(); ++i)
                texts.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
            return texts;
        }

        // Goes through the effect types in order, attack before sustain within a type, so a test
        // can compare the result with a list of panels.
        std::vector<juce::Component*> visiblePanels()
        {
            std::vector<juce::Component*> visible;
            for (int t = 0; t < numEffectTypes; ++t)
                for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
                    if (editor->getPanel ((EffectType) t, half).isVisible())
                        visible.push_back (&editor->getPanel ((EffectType) t, half));
            return visible;
        }

        /** Replaces the update check's version source and, when a limit is
            given, its time limit for one test; the build's limit comes back
            afterwards. The fixture's editor is closed first, which stops its
            "Prefs" thread: the source, and whatever it refers to, is never
            released while that thread may still be calling it. Declare it
            before any editor made in the test itself, so that one goes first. */
        struct UpdateCheckSource
        {
            UpdateCheckSource (EditorTest& testToClose, std::function<juce::String()> source, int timeLimitMs = -1)
                : test (testToClose)
            {
                Editor::latestVersionSource = std::move (source);
                // A limit of 0 is a real limit; only a negative one, such as the default -1, keeps
                // the build's value.
                if (timeLimitMs >= 0)
                    Editor::updateCheckTimeLimitMs = timeLimitMs;
            }

            ~UpdateCheckSource()
            {
                test.close();
                Editor::latestVersionSource = nullptr;
                Editor::updateCheckTimeLimitMs = buildLimitMs;
            }

            EditorTest& test;
            // Initialised before the constructor body runs, so it holds the limit from before this
            // object changed it.
            const int buildLimitMs = Editor::updateCheckTimeLimitMs;
        };

        // Declared before the editor, so the processor is destroyed after the editor that refers
        // to it.
        ProcessorHarness harness;
        std::unique_ptr<Editor> editor;
    };

    // A named function is used because the commas of a braced rectangle would be split into
    // separate arguments by the test macros.
    juce::Rectangle<int> box (int x, int y, int w, int h) { return { x, y, w, h }; }
} // namespace

//==============================================================================
TEST_F (EditorTest, OpensAtTheDesignSizeAndResizesWithinItsLimitsAtAFixedAspect)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 960);
    EXPECT_EQ (e.getHeight(), 640);
    EXPECT_TRUE (e.isResizable());

    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 720);
    EXPECT_EQ (constrainer->getMinimumHeight(), 480);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1280);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5);

    // Both requests are square, yet the results keep the 3:2 shape: 4000 x 4000 ends at the upper
    // limit 1920 x 1280 and 100 x 100 at the lower limit 720 x 480.
    e.setBoundsConstrained ({ 0, 0, 4000, 4000 });
    EXPECT_EQ (e.getBounds(), box (0, 0, 1920, 1280));
    e.setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_EQ (e.getBounds(), box (0, 0, 720, 480));
}

TEST_F (EditorTest, BurgerMenuHasSixItemsUntilAnUpdateIsFound)
{
    const juce::StringArray six { "1 About", "2 Read user manual", "3 Go to website", "4 Open presets folder",
                                  "5 Default size", "6 Disable Graphics Accel." };

    {
        UpdateCheckSource source (*this, [] { return juce::String ("1.0.1"); });
        open();
        EXPECT_EQ (burgerTexts(), six);
        runMessageLoopUntil ([this] { return ! editor->isThreadRunning(); });
        // The thread may have posted its answer just before it ended, so the loop runs a little
        // longer before the test concludes that nothing was offered.
        runMessageLoop (20);
        EXPECT_FALSE (editor->isUpdateAvailable());
        EXPECT_EQ (burgerTexts(), six);
        EXPECT_FALSE (editor->getUpdateButton().isVisible());
        close();
    }

    // "0.9" is lower than the "1.0.1" that offers nothing above, yet it is offered too: a version
    // need not be higher to count as an update.
    for (const auto* version : { "1.0.2", "0.9" })
    {
        // Each version needs a new processor, because a processor starts the update check only for
        // its first editor.
        ProcessorHarness fresh;
        UpdateCheckSource source (*this, [version] { return juce::String (version); });
        // Created after the source, so it is destroyed first and its thread has ended before the
        // source is taken away.
        Editor e (fresh.processor);
        ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.getBurgerBox().getNumItems() == 7; })) << version;
        EXPECT_TRUE (e.isUpdateAvailable());
        EXPECT_EQ (e.getBurgerBox().getItemId (6), 7);
        EXPECT_EQ (e.getBurgerBox().getItemText (6), "Check for updates (1)");
        EXPECT_TRUE (e.getBurgerBox().isItemEnabled (7));
        EXPECT_TRUE (e.getUpdateButton().isVisible()); // no preferences file: the button may show
        EXPECT_EQ (e.getUpdateButton().getBounds(), box (867, 21, 16, 16));
        // This editor is not the fixture's, so the test has to make the call that close would
        // make.
        fresh.processor.editorBeingDeleted (&e);
    }
}

TEST_F (EditorTest, OnlyTheFirstEditorOfAProcessorChecksForUpdates)
{
    // Declared before the source that refers to it: the source's destructor closes the fixture's
    // editor, so no thread can still count when this goes away.
    std::atomic<int> checks { 0 };
    UpdateCheckSource source (*this, [&checks] { ++checks; return juce::String ("1.0.2"); });

    open();
    EXPECT_TRUE (harness.processor.updateCheckStarted.load());
    ASSERT_TRUE (runMessageLoopUntil ([this] { return editor->isUpdateAvailable(); }));
    close();

    for (int i = 0; i < 3; ++i)
    {
        open();
        runMessageLoop (30);
        EXPECT_FALSE (editor->isThreadRunning());
        // A later editor does not inherit the result either: the update found by the first one is
        // not offered again, and the menu is back to six items.
        EXPECT_FALSE (editor->isUpdateAvailable());
        EXPECT_EQ (editor->getBurgerBox().getNumItems(), 6);
    }
    EXPECT_EQ (checks.load(), 1);
}

TEST_F (EditorTest, AnUpdateCheckThatHangsIsStoppedAfterItsTimeLimit)
{
    std::atomic<bool> sawExitRequest { false };
    UpdateCheckSource source (
        *this,
        [&sawExitRequest]
        {
            // Asks about the thread that runs this function, which is the editor's. It therefore
            // loops until the editor tells its thread to stop.
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (2);
            sawExitRequest = true;
            // A version that would be offered if it came in time, so the check at the end proves
            // that a late answer is dropped.
            return juce::String ("1.0.2");
        },
        150);

    const auto start = juce::Time::getMillisecondCounter();
    auto& e = open();
    ASSERT_TRUE (e.isThreadRunning());
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return ! e.isThreadRunning(); }, 5000));
    // The clock is read before the editor opens, so a result below 150 can only mean that the
    // check was stopped too early. The unsigned subtraction stays right when the counter wraps.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 150u);
    EXPECT_TRUE (sawExitRequest.load());

    // An answer that arrives after the stop offers nothing.
    runMessageLoop (20);
    EXPECT_FALSE (e.isUpdateAvailable());
    EXPECT_EQ (e.getBurgerBox().getNumItems(), 6);
}

TEST_F (EditorTest, AnUpdateCheckMayRunForThirtySecondsByDefault)
{
    // Checked before the source below exists; that source passes no limit, so the 30 seconds still
    // apply while it hangs.
    EXPECT_EQ (Editor::updateCheckTimeLimitMs, 30000);

    // With the build's limit, a check that hangs is left running through many
    // timer ticks, well past the 150 ms other tests cut the limit to.
    UpdateCheckSource source (
        *this,
        []
        {
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (2);
            return juce::String ("-1");
        });

    auto& e = open();
    runMessageLoop (400);
    EXPECT_TRUE (e.isThreadRunning());
}

TEST_F (EditorTest, ClosingStopsAHangingUpdateCheckAtOnce)
{
    UpdateCheckSource source (
        *this,
        []
        {
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (2);
            return juce::String ("-1");
        });

    open();
    ASSERT_TRUE (editor->isThreadRunning());
    const auto start = juce::Time::getMillisecondCounter();
    close();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
}

//==============================================================================
TEST_F (EditorTest, BeatsShownBoxSpansFourBeatsAfterEveryOpening)
{
    // Set to another value first, so that the 4 found after opening must come from the editor.
    harness.processor.beatsShown = 16;
    auto& e = open();
    auto& beats = e.getBeatsShownBox();

    ASSERT_EQ (beats.getNumItems(), 5);
    const std::array<int, 5> ids { 1, 2, 4, 8, 16 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (beats.getItemId (i), ids[(size_t) i]);
        EXPECT_EQ (beats.getItemText (i), juce::String (ids[(size_t) i]) + "x");
    }
    EXPECT_EQ (beats.getSelectedId(), 4);
    EXPECT_EQ (harness.processor.beatsShown.load(), 4);

    // Selecting without a notification and then calling the handler makes the change run exactly
    // once and at once, with no asynchronous message to wait for. The tests use the same pattern
    // for the burger menu.
    beats.setSelectedId (2, juce::dontSendNotification);
    e.comboBoxChanged (&beats);
    EXPECT_EQ (harness.processor.previousBeatsShown.load(), 4);
    EXPECT_EQ (harness.processor.beatsShown.load(), 2);

    // The asynchronous notification from the opening changes nothing more.
    runMessageLoop (20);

    close();
    open();
    // Reopening goes through the same change as a user's choice: the 2 becomes the previous value
    // and 4 the current one.
    EXPECT_EQ (harness.processor.beatsShown.load(), 4);
    EXPECT_EQ (harness.processor.previousBeatsShown.load(), 2);
}

TEST_F (EditorTest, ExactlyTheFirstChainEffectsPanelShows)
{
    struct Case
    {
        std::vector<std::pair<EffectType, int>> attack, sustain;
        int expectedType; // -1: no panel
        ChainHalf expectedHalf;
    };

    // Rows are set in increasing order: the processor closes any gap at once.
    using T = EffectType;
    // In the first row both chains have an effect at row 0 and the attack chain wins. In the
    // second the attack chain is empty, so the sustain chain's first effect shows. In the third
    // both are empty and no panel may be visible.
    for (const auto& c : { Case { { { T::reverb, 0 }, { T::delay, 1 } }, { { T::eq, 0 } }, (int) T::reverb, ChainHalf::attack },
                           Case { {}, { { T::vibrato, 0 }, { T::chorus, 1 } }, (int) T::vibrato, ChainHalf::sustain },
                           Case { {}, {}, -1, ChainHalf::attack } })
    {
        ProcessorHarness fresh;
        for (const auto& [type, row] : c.attack)
            fresh.setChainRow (ChainHalf::attack, type, row);
        for (const auto& [type, row] : c.sustain)
            fresh.setChainRow (ChainHalf::sustain, type, row);

        Editor e (fresh.processor);
        int visible = 0;
        for (int t = 0; t < numEffectTypes; ++t)
            for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
                if (e.getPanel ((EffectType) t, half).isVisible())
                {
                    ++visible;
                    EXPECT_EQ (t, c.expectedType);
                    EXPECT_EQ (half, c.expectedHalf);
                }
        EXPECT_EQ (visible, c.expectedType < 0 ? 0 : 1);
        fresh.processor.editorBeingDeleted (&e);
    }
}

TEST_F (EditorTest, AnEditorOfAProcessorNeverPreparedShowsNoPanel)
{
    // Before the host prepares, nothing has renumbered the chains: no effect is
    // at row 0, so nothing is selected (reading row 0 as "Chorus" would show it).
    KalvoraAudioProcessor unprepared;
    {
        Editor e (unprepared);
        for (int t = 0; t < numEffectTypes; ++t)
            for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
                EXPECT_FALSE (e.getPanel ((EffectType) t, half).isVisible()) << t;
        unprepared.editorBeingDeleted (&e);
    }
}

//==============================================================================
TEST_F (EditorTest, LayoutFollowsTheDesignFrame)
{
    auto& e = open();
    auto& p = harness.processor;

    EXPECT_EQ (e.getPresetBox().getBounds(), box (398, 20, 163, 17));
    EXPECT_EQ (e.getAttackVolumeKnob().getBounds(), box (94, 82, 155, 155));
    EXPECT_EQ (e.getSustainVolumeKnob().getBounds(), box (710, 82, 155, 155));
    EXPECT_EQ (e.getPanel (EffectType::chorus, ChainHalf::attack).getBounds(), box (266, 282, 429, 280));
    EXPECT_EQ (e.getPanel (EffectType::vibrato, ChainHalf::sustain).getBounds(), box (266, 282, 429, 280));
    EXPECT_EQ (p.getOutputMeter().getBounds(), box (351, 581, 260, 40));
    EXPECT_EQ (p.getWaveformDisplay().getBounds(), box (288, 78, 384, 123));
    EXPECT_EQ (e.getAboutTab().getBounds(), box (0, 0, 960, 640));
    EXPECT_EQ (e.getBurgerBox().getBounds(), box (894, 21, 17, 16));
    EXPECT_EQ (e.getViewport (ChainHalf::attack).getBounds(), box (60, 302, 197, 209));
    EXPECT_EQ (e.getViewport (ChainHalf::attack).getScrollBarThickness(), 5);
    EXPECT_EQ (e.getKnobs()[4]->getBounds(), box (314, 584, 32, 32)); // mix

    // The scale is 1200 / 960 = 1.25. The panel's 266, 282, 429 and 280 become 332.5, 352.5,
    // 536.25 and 350, expected as 332, 352, 536 and 350; the scroll bar's 5 becomes 6.25 and is
    // expected as 6.
    e.setSize (1200, 800);
    EXPECT_EQ (e.getPanel (EffectType::eq, ChainHalf::attack).getBounds(), box (332, 352, 536, 350));
    EXPECT_EQ (e.getKnobs()[2]->getBounds(), box (551, 290, 40, 40)); // decay: 40 x 40 at s = 1.25
    EXPECT_EQ (e.getAboutTab().getBounds(), box (0, 0, 1200, 800));
    EXPECT_EQ (e.getViewport (ChainHalf::sustain).getScrollBarThickness(), 6);

    // A width of 0 is replaced by the design size.
    e.setSize (0, 0);
    EXPECT_EQ (e.getWidth(), 960);
    EXPECT_EQ (e.getHeight(), 640);
}

TEST_F (EditorTest, DisplaysRenderAtThirtyHertzWithAWindowOfTheirWidth)
{
    auto& e = open();
    auto& p = harness.processor;
    EXPECT_EQ (p.getOutputMeter().getSettings().refreshRate, 30);

    const auto waveform = p.getWaveformDisplay().getSettings();
    EXPECT_EQ (waveform.refreshRate, 30);
    EXPECT_TRUE (waveform.sampleFifoLengthInMs);
    // One sample for each pixel of width, expressed in milliseconds: 384 pixels at 48000 Hz are 8
    // ms. At twice the size it is 768 pixels and 16 ms.
    EXPECT_DOUBLE_EQ (waveform.sampleFifoLength, 384.0 / 48000.0 * 1000.0);
    EXPECT_TRUE (p.getOutputMeter().isRenderingActive());
    EXPECT_TRUE (p.getWaveformDisplay().isRenderingActive());

    e.setSize (1920, 1280);
    EXPECT_DOUBLE_EQ (p.getWaveformDisplay().getSettings().sampleFifoLength, 768.0 / 48000.0 * 1000.0);
}

TEST_F (EditorTest, WithoutASampleRateTheWaveformKeepsItsWindow)
{
    KalvoraAudioProcessor unprepared;
    // The window length is width divided by sample rate, which would be infinite here, so the
    // layout has to leave the old length alone.
    ASSERT_EQ (unprepared.getSampleRate(), 0.0);
    const auto before = unprepared.getWaveformDisplay().getSettings();

    Editor e (unprepared);
    e.setSize (1200, 800);
    const auto after = unprepared.getWaveformDisplay().getSettings();
    EXPECT_EQ (after.refreshRate, 30);
    EXPECT_EQ (after.sampleFifoLengthInMs, before.sampleFifoLengthInMs);
    EXPECT_DOUBLE_EQ (after.sampleFifoLength, before.sampleFifoLength);
    EXPECT_TRUE (std::isfinite (after.sampleFifoLength));

    // Once the host prepares, the next layout takes the real window.
    unprepared.setRateAndBufferSizeDetails (44100.0, 256);
    unprepared.prepareToPlay (44100.0, 256);
    // A different size from the 1200 x 800 above, because JUCE does not lay a component out again
    // when its size stays the same.
    e.setSize (960, 640);
    EXPECT_DOUBLE_EQ (unprepared.getWaveformDisplay().getSettings().sampleFifoLength, 384.0 / 44100.0 * 1000.0);
    unprepared.editorBeingDeleted (&e);
}

TEST_F (EditorTest, PaintsBackgroundSeparatorsLogoAndCaptionsAtAnyScale)
{
    for (const auto scale : { 1, 2 })
    {
        auto& e = open();
        e.setSize (960 * scale, 640 * scale);
        // Calls the editor's own paint only, so child components such as knobs and lists do not
        // appear in the image.
        const auto image = paintImage (e.getWidth(), e.getHeight(), [&e] (juce::Graphics& g) { e.paint (g); });
        // Turns design coordinates into image pixels, so the same areas can be checked at both
        // scales.
        const auto at = [scale] (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h) * scale; };

        // Opaque background everywhere, the separators in their own colour.
        EXPECT_EQ (image.getPixelAt (5 * scale, 630 * scale).getAlpha(), 255);
        EXPECT_TRUE (pixelIs (image, 265 * scale, 400 * scale, juce::Colour (0xff212123), 3)) << scale;
        EXPECT_TRUE (pixelIs (image, 695 * scale, 400 * scale, juce::Colour (0xff212123), 3)) << scale;

        // The logo and the title are light caption ink.
        const auto brightest = [&image] (juce::Rectangle<int> area)
        {
            float best = 0.0f;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    best = juce::jmax (best, image.getPixelAt (x, y).getBrightness());
            return best;
        };
        const auto caption = juce::Colour (0xffbababc).getBrightness();
        EXPECT_NEAR (brightest (at (18, 16, 24, 24)), caption, 0.03f) << scale;
        EXPECT_NEAR (brightest (at (52, 20, 120, 18)), caption, 0.03f) << scale;
        // Only a lower bound of 0.5 here, unlike the near match demanded of the logo and the title
        // above.
        EXPECT_GT (brightest (at (139, 68, 60, 20)), 0.5f) << scale;  // "Attack"
        EXPECT_GT (brightest (at (59, 186, 35, 14)), 0.5f) << scale;  // "Solo"
        close();
    }
}

//==============================================================================
TEST_F (EditorTest, PreferencesSetTheSizeAndAccelerationAndAreWrittenOnClose)
{
    // SIZE is a factor on the design size: 1.5 gives 1440 x 960. With OPENGL at 0 the menu offers
    // to enable acceleration, the opposite of its default wording.
    PreferencesFileOnDisk prefs (R"(<KALVORA_PREFERENCES SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="1"/>)");

    auto& e = open();
    EXPECT_EQ (e.getWidth(), 1440);
    EXPECT_EQ (e.getHeight(), 960);
    EXPECT_FALSE (e.isGraphicsAccelerationWanted());
    EXPECT_FALSE (e.getOpenGLContext().isAttached());
    EXPECT_EQ (e.getBurgerBox().getItemText (5), "Enable graphics accel.");
    EXPECT_TRUE (e.getShouldCheckUpdate());

    e.setSize (1200, 800);
    // The file is written when the editor closes, so it can be read only after this. The width
    // 1200 over 960 is saved as 1.25.
    close();
    const auto written = prefs.parse();
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("SIZE"), "1.25");
    EXPECT_EQ (written->getStringAttribute ("OPENGL"), "0");
    EXPECT_EQ (written->getStringAttribute ("SHOULDCHECKUPDATE"), "1");
}

TEST_F (EditorTest, PreferencesThatAreNotRegularFilesOpenAtTheDefaultsAndAreLeftAlone)
{
    // A FIFO would keep the window from ever opening (its open waits for a
    // writer) and /dev/zero would be read without end; neither is opened, and
    // closing the editor writes nothing into them and does not wait on them.
    const std::pair<const char*, std::function<bool (const juce::File&)>> rows[] = {
        { "FIFO", [] (const juce::File& f) { return SpecialFiles::makeFifo (f); } },
        { "link to /dev/zero", [] (const juce::File& f) { return SpecialFiles::makeLink (f, SpecialFiles::endlessDevice()); } },
    };

    for (const auto& [what, make] : rows)
    {
        PreferencesFileOnDisk prefs ("");
        // The helper first writes an ordinary file so that the folder exists; its place is then
        // taken by the special file.
        ASSERT_TRUE (prefs.file.deleteFile());
        ASSERT_TRUE (make (prefs.file)) << what;
        const auto path = prefs.file.getFullPathName().toStdString();
        // Looks at the link itself and does not follow it, so a link replaced by an ordinary file
        // would be noticed at the end.
        const auto typeBefore = std::filesystem::symlink_status (path).type();

        auto& e = open();
        EXPECT_EQ (e.getWidth(), 960) << what;
        EXPECT_EQ (e.getHeight(), 640) << what;
        EXPECT_FALSE (e.getOpenGLContext().isAttached()) << what;
        EXPECT_EQ (e.getBurgerBox().getItemText (5), "Disable Graphics Accel.") << what;
        // Gives the editor a size that differs from the default, so closing has something new it
        // could try to save.
        e.setSize (1200, 800);
        close();

        EXPECT_EQ (std::filesystem::symlink_status (path).type(), typeBefore) << what;
    }
}

TEST_F (EditorTest, OpeningAndClosingNeverWaitWhileThePreferencesFileIsSwappedForAFifo)
{
    // Another process keeps giving the preferences file's name to a FIFO: the
    // window must open and close all the same, at once. A read or write that
    // opened the name after checking it would sooner or later wait on the FIFO
    // for a writer, and the host's message thread with it.
    const juce::String text (R"(<KALVORA_PREFERENCES SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="1"/>)");
    PreferencesFileOnDisk prefs (text);
    FileSwapper swapper (prefs.file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    ASSERT_TRUE (swapper.isReady());

    swapper.start();
    // Ends the wait if the editor does block on the FIFO, so the test fails with a message and
    // does not hang.
    FifoWatchdog watchdog (swapper, 30.0);

    for (int round = 0; round < 6; ++round)
    {
        auto& e = open();
        // Which width appears depends on what the name led to at that moment: 960 when no
        // preferences could be read, 1440 from the original text's 1.5, or 1200 from the 1.25 that
        // an earlier round saved on closing.
        EXPECT_TRUE (e.getWidth() == 960 || e.getWidth() == 1440 || e.getWidth() == 1200) << e.getWidth();
        e.setSize (1200, 800);
        close();
    }

    EXPECT_FALSE (watchdog.dismiss()) << "the editor waited on the FIFO";
    swapper.stop();
    // Without a single swap the rounds above would have proved nothing.
    EXPECT_GT (swapper.getNumSwaps(), 0);
}

TEST_F (EditorTest, PreferencesThatCannotBeUsedOpenAtTheDefaults)
{
    struct Case
    {
        const char* text;
        const char* sizeWritten;
    };

    // The first row has a foreign root element, the other two have sizes far outside the allowed
    // range. All three open at the design size, and closing replaces the unusable value with 1.0.
    for (const auto& c : { Case { R"(<OTHER SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="0"/>)", "1.0" },
                           Case { R"(<KALVORA_PREFERENCES SIZE="100" OPENGL="0" SHOULDCHECKUPDATE="0"/>)", "1.0" },
                           Case { R"(<KALVORA_PREFERENCES SIZE="0.01" OPENGL="0" SHOULDCHECKUPDATE="0"/>)", "1.0" } })
    {
        PreferencesFileOnDisk prefs (c.text);
        auto& e = open();
        EXPECT_EQ (e.getWidth(), 960) << c.text;
        EXPECT_EQ (e.getHeight(), 640) << c.text;
        EXPECT_FALSE (e.getOpenGLContext().isAttached());
        close();
        EXPECT_EQ (prefs.parse()->getStringAttribute ("SIZE"), c.sizeWritten) << c.text;
    }

    {
        PreferencesFileOnDisk prefs (R"(<OTHER SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="0"/>)");
        auto& e = open();
        EXPECT_EQ (e.getBurgerBox().getItemText (5), "Disable Graphics Accel.");
        // The foreign root makes the whole file count for nothing: its OPENGL and
        // SHOULDCHECKUPDATE are both 0, yet both settings stand at their default of true.
        EXPECT_TRUE (e.isGraphicsAccelerationWanted());
        EXPECT_TRUE (e.getShouldCheckUpdate());
        close();
    }

    // No file: none is created.
    open();
    close();
    // Closing saves into an existing file only, so a user without preferences gets neither a file
    // nor a folder. The helper objects above have already removed theirs.
    EXPECT_FALSE (EditorPreferences::getDefaultFile().exists());
    EXPECT_FALSE (getPreferencesFolder().exists());
}

TEST_F (EditorTest, AnUpdateIsOfferedWithoutItsButtonWhenTheUserOptedOut)
{
    PreferencesFileOnDisk prefs (R"(<KALVORA_PREFERENCES SIZE="1.0" OPENGL="0" SHOULDCHECKUPDATE="0"/>)");
    UpdateCheckSource source (*this, [] { return juce::String ("2.0.0"); });

    auto& e = open();
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.getBurgerBox().getNumItems() == 7; }));
    EXPECT_FALSE (e.getUpdateButton().isVisible());

    // Burger item 7 shows it all the same.
    e.getBurgerBox().setSelectedId (Editor::updatesItem, juce::dontSendNotification);
    e.comboBoxChanged (&e.getBurgerBox());
    EXPECT_TRUE (e.getUpdateButton().isVisible());
    // Choosing the item shows the button and sets the flag for this editor only: after closing,
    // the file still holds the user's 0.
    EXPECT_TRUE (e.getShouldCheckUpdate());
    close();
    EXPECT_EQ (prefs.parse()->getStringAttribute ("SHOULDCHECKUPDATE"), "0");
}

//==============================================================================
TEST_F (EditorTest, BurgerItemsActAndTheBoxNeverShowsAChoice)
{
    auto& e = open();
    auto& burger = e.getBurgerBox();
    const auto choose = [&] (int id)
    {
        burger.setSelectedId (id, juce::dontSendNotification);
        e.comboBoxChanged (&burger);
        runMessageLoop (10);
        // The selection must go back to 0 because a ComboBox reports no change when the item
        // already selected is chosen again; otherwise the same command could not be given twice.
        EXPECT_EQ (burger.getSelectedId(), 0) << id;
        EXPECT_EQ (burger.getText(), "") << id;
    };

    e.setSize (1500, 1000);
    choose (Editor::defaultSizeItem);
    EXPECT_EQ (e.getWidth(), 960);
    EXPECT_EQ (e.getHeight(), 640);

    choose (Editor::aboutItem);
    EXPECT_TRUE (e.getAboutTab().isVisible());
    // Hidden by hand so that the check below would notice if the unknown id opened the page again.
    e.getAboutTab().setVisible (false);

    // An id outside the table does nothing.
    e.comboBoxChanged (&burger);
    EXPECT_FALSE (e.getAboutTab().isVisible());
    EXPECT_EQ (e.getWidth(), 960);
}

TEST_F (EditorTest, TheInvisibleButtonOverTheLogoOpensTheAboutPage)
{
    auto& e = open();
    EXPECT_FALSE (e.getAboutTab().isVisible());
    // Transparent but still visible to JUCE, so it takes clicks while the painted logo shows
    // through.
    EXPECT_EQ (e.getAboutButton().getAlpha(), 0.0f);
    EXPECT_EQ (e.getAboutButton().getBounds(), box (0, 0, 169, 56));
    e.getAboutButton().triggerClick();
    // triggerClick only posts the click, so the loop has to run before the page can appear.
    runMessageLoop (20);
    EXPECT_TRUE (e.getAboutTab().isVisible());
    EXPECT_TRUE (e.getAboutTab().isAlwaysOnTop());
}

TEST_F (EditorTest, TurningOneSoloOnClearsTheOtherAndDisablesItsVolume)
{
    auto& e = open();
    auto& p = harness.processor;
    p.sustainSolo->setValue (1.0f);
    runMessageLoop (80); // the poll moves the sustain switch
    EXPECT_TRUE (e.getSustainSoloButton().getToggleState());
    // A solo value set from outside moves the switch but leaves both volume knobs enabled. The
    // same state reached by a click further down disables the attack knob.
    EXPECT_TRUE (e.getAttackVolumeKnob().isEnabled());
    EXPECT_TRUE (e.getSustainVolumeKnob().isEnabled());

    // The click must do three things: turn attack solo on, clear sustain solo in the processor,
    // and disable the volume of the half that is no longer heard.
    e.getAttackSoloButton().triggerClick();
    runMessageLoop (80);
    EXPECT_EQ (p.attackSolo->getValue(), 1.0f);
    EXPECT_EQ (p.sustainSolo->getValue(), 0.0f);
    EXPECT_FALSE (e.getSustainSoloButton().getToggleState());
    EXPECT_FALSE (e.getSustainVolumeKnob().isEnabled());
    EXPECT_TRUE (e.getAttackVolumeKnob().isEnabled());

    e.getSustainSoloButton().triggerClick();
    runMessageLoop (80);
    EXPECT_EQ (p.attackSolo->getValue(), 0.0f);
    EXPECT_EQ (p.sustainSolo->getValue(), 1.0f);
    EXPECT_TRUE (e.getSustainVolumeKnob().isEnabled());
    EXPECT_FALSE (e.getAttackVolumeKnob().isEnabled());

    // A second click on the active switch turns solo off altogether, and the other half's volume
    // is usable again.
    e.getSustainSoloButton().triggerClick();
    runMessageLoop (80);
    EXPECT_EQ (p.sustainSolo->getValue(), 0.0f);
    EXPECT_TRUE (e.getAttackVolumeKnob().isEnabled());
}

TEST_F (EditorTest, KnobEventsReachOnlyTheirOwnValueLabel)
{
    auto& e = open();
    const auto& knobs = e.getKnobs();
    const auto& labels = e.getKnobLabels();
    // The caption gives way to the value while the pointer is over the knob.
    const auto valueShown = [] (FlatLabel* label) { return ! label->getChildComponent (0)->isVisible(); };

    // Knob order, and each label under (or beside) its own knob.
    const std::array<juce::Slider*, 8> expected { &e.getAttackVolumeKnob(), &e.getSustainVolumeKnob() };
    EXPECT_EQ (knobs[0], expected[0]);
    EXPECT_EQ (knobs[1], expected[1]);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // The editor receives the event and must pass it on by the component named in it. Knob i
        // and label i share an index, so exactly one label may change.
        e.mouseEnter (makeMouseEvent (*knobs[i], { 2.0f, 2.0f }));
        for (size_t j = 0; j < labels.size(); ++j)
            EXPECT_EQ (valueShown (labels[j]), i == j) << i << " " << j;
        // Leaves the knob again before the next round, since a label still showing its value would
        // spoil the comparison for the next knob.
        e.mouseExit (makeMouseEvent (*knobs[i], { 2.0f, 2.0f }));
        EXPECT_FALSE (valueShown (labels[i])) << i;
    }

    // Events of the editor itself and of other children reach no label.
    e.mouseEnter (makeMouseEvent (e, { 2.0f, 2.0f }));
    e.mouseEnter (makeMouseEvent (e.getBurgerBox(), { 2.0f, 2.0f }));
    for (auto* label : labels)
        EXPECT_FALSE (valueShown (label));

    // A wheel turn over the mix knob brings the mix value up to date, and only it.
    const auto valueText = [] (FlatLabel* label)
    { return dynamic_cast<juce::Label*> (label->getChildComponent (1))->getText(); };
    // Both parameters change below but the wheel event names only the mix knob, so the output
    // label must still show this older text.
    const auto outputText = valueText (labels[5]);
    harness.processor.mix->setValue (0.5f);
    harness.processor.output->setValue (0.1f);
    e.mouseWheelMove (makeMouseEvent (*knobs[4], { 2.0f, 2.0f }), juce::MouseWheelDetails {});
    EXPECT_TRUE (valueText (labels[4]).startsWith ("50")) << valueText (labels[4]);
    EXPECT_EQ (valueText (labels[5]), outputText);
}

//==============================================================================
namespace
{
    std::vector<bool> enabledItems (const juce::PopupMenu& menu, juce::StringArray* texts = nullptr)
    {
        std::vector<bool> enabled;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // Item ids run from 1 without gaps, which makes the id one more than the effect type.
            // JUCE reports 0 for a dismissed menu, so no item may use it.
            EXPECT_EQ (item.itemID, (int) enabled.size() + 1);
            EXPECT_FALSE (item.isTicked);
            enabled.push_back (item.isEnabled);
            if (texts != nullptr)
                texts->add (item.text);
        }
        return enabled;
    }
} // namespace

TEST_F (EditorTest, AddEffectMenuDisablesTheEffectsOfItsOwnChain)
{
    harness.setChainRow (ChainHalf::attack, EffectType::chorus, 0);
    harness.setChainRow (ChainHalf::attack, EffectType::eq, 1);
    harness.setChainRow (ChainHalf::sustain, EffectType::reverb, 0);
    auto& e = open();

    juce::StringArray texts;
    const auto attack = enabledItems (e.createAddEffectMenu (true), &texts);
    ASSERT_EQ (attack.size(), 16u);
    EXPECT_EQ (texts, juce::StringArray ({ "Chorus", "Compressor", "Convolution", "Delay", "Enhancer", "EQ", "Flanger",
                                           "Limiter", "Lo-Fi", "Phaser", "Pitch Shifter", "Reverb", "Saturation",
                                           "Stereo Tools", "Tremolo", "Vibrato" }));
    // The texts follow the order of EffectType, so a position in the result is also a type. The
    // reverb in the sustain chain must stay available here.
    for (int t = 0; t < numEffectTypes; ++t)
        EXPECT_EQ (attack[(size_t) t], t != (int) EffectType::chorus && t != (int) EffectType::eq) << t;

    const auto sustain = enabledItems (e.createAddEffectMenu (false));
    for (int t = 0; t < numEffectTypes; ++t)
        EXPECT_EQ (sustain[(size_t) t], t != (int) EffectType::reverb) << t;
}

TEST_F (EditorTest, AddedEffectsGoToTheEndOfTheirChainSwitchedOnAndShown)
{
    auto& e = open();
    auto& p = harness.processor;
    const auto& delay = p.getEffectSlot (ChainHalf::attack, EffectType::delay);
    // Switched off beforehand, so that the check below proves that adding turns the effect on.
    delay.active->setValue (0.0f);

    e.addEffectToAttackChain ((int) EffectType::delay);
    // The stored index is (row + 1) / 16: row 0 gives 0.0625 and row 3, reached below, gives 4 /
    // 16 = 0.25.
    EXPECT_FLOAT_EQ (delay.index->getValue(), 0.0625f);
    EXPECT_EQ (delay.active->getValue(), 1.0f);
    EXPECT_EQ (p.getChainRow (ChainHalf::attack, EffectType::delay), 0);
    EXPECT_EQ (visiblePanels(), std::vector<juce::Component*> { &e.getPanel (EffectType::delay, ChainHalf::attack) });

    e.addEffectToAttackChain ((int) EffectType::chorus);
    e.addEffectToAttackChain ((int) EffectType::vibrato);
    EXPECT_EQ (p.getChainRow (ChainHalf::attack, EffectType::chorus), 1);
    EXPECT_EQ (p.getChainRow (ChainHalf::attack, EffectType::vibrato), 2);

    // A chain of rows 0 to 2: the next effect goes to row 3.
    const auto& reverb = p.getEffectSlot (ChainHalf::attack, EffectType::reverb);
    e.addEffectToAttackChain ((int) EffectType::reverb);
    EXPECT_FLOAT_EQ (reverb.index->getValue(), 0.25f);
    EXPECT_EQ (visiblePanels(), std::vector<juce::Component*> { &e.getPanel (EffectType::reverb, ChainHalf::attack) });

    // The sustain chain is its own.
    e.addEffectToSustainChain ((int) EffectType::reverb);
    EXPECT_FLOAT_EQ (p.getEffectSlot (ChainHalf::sustain, EffectType::reverb).index->getValue(), 0.0625f);
    EXPECT_EQ (p.countChainRows (ChainHalf::attack), 4);
    // One panel is visible across both chains, so adding to the sustain chain also hides the
    // attack chain's reverb.
    EXPECT_EQ (visiblePanels(), std::vector<juce::Component*> { &e.getPanel (EffectType::reverb, ChainHalf::sustain) });
    EXPECT_EQ (e.getSustainAddButton().getState(), juce::Button::buttonNormal);
}

TEST_F (EditorTest, ADismissedAddMenuChangesNothing)
{
    auto& e = open();
    auto& p = harness.processor;
    e.addEffectToAttackChain ((int) EffectType::eq);
    const auto shown = visiblePanels();

    // Valid types run from 0 to 15. The -1 is what a dismissed menu's 0 becomes when ids are
    // turned into types, and 16 lies just past the end.
    for (const auto dismissed : { -1, 16, -7 })
    {
        e.addEffectToAttackChain (dismissed);
        e.addEffectToSustainChain (dismissed);
    }
    EXPECT_EQ (p.countChainRows (ChainHalf::attack), 1);
    EXPECT_EQ (p.countChainRows (ChainHalf::sustain), 0);
    EXPECT_EQ (visiblePanels(), shown);
}

//==============================================================================
TEST (KalvoraAudioProcessorEditorLife, OpeningAndClosingWhileAudioRunsIsClean)
{
    ProcessorHarness harness (48000.0, 256);
    harness.setChainRow (ChainHalf::attack, EffectType::compressor, 0);
    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            auto input = ProcessorHarness::noise (256, 0.5f);
            while (playing.load())
            {
                // processBlock works in place, so the buffer is filled from the untouched noise
                // before each call.
                buffer.makeCopyOf (input, true);
                harness.processor.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    for (int i = 0; i < 50; ++i)
    {
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (harness.processor.createEditor());
        ASSERT_NE (dynamic_cast<KalvoraAudioProcessorEditor*> (editor.get()), nullptr);
        // Steps of 24 by 16 keep the 3:2 shape, from 960 x 640 up to 1176 x 784, so each run of
        // ten editors covers ten sizes.
        editor->setSize (960 + 24 * (i % 10), 640 + 16 * (i % 10));
        // Every fifth editor lives long enough to draw; the others close after about 2 ms, which
        // also covers closing before the first frame.
        runMessageLoop (i % 5 == 0 ? 40 : 2); // let some frames render
        harness.processor.editorBeingDeleted (editor.get());
    }

    // With no editor, the displays keep taking the output.
    auto& meter = harness.processor.getOutputMeter();
    auto& waveform = harness.processor.getWaveformDisplay();
    EXPECT_FALSE (meter.isRenderingActive());
    EXPECT_FALSE (waveform.isRenderingActive());
    EXPECT_FALSE (meter.isFrameFifosPrepared());
    EXPECT_EQ (meter.getParentComponent(), nullptr);
    EXPECT_EQ (waveform.getParentComponent(), nullptr);
    EXPECT_TRUE (meter.isSampleFifosPrepared());
    EXPECT_TRUE (waveform.isSampleFifosPrepared());

    const auto before = blocks.load();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return blocks.load() > before + 10; }));
    playing = false;
    // The audio thread has to be finished before the meter is prepared and painted by hand below.
    audio.join();

    // What was pushed while no editor was open is there to show.
    meter.setSize (260, 40);
    // Does by hand what an open editor would do: prepare the frames, start rendering, take in the
    // waiting samples with one update, and paint. Afterwards rendering stops before the frame
    // FIFOs are released.
    meter.prepareFrameFifos();
    meter.startRendering();
    meter.handleAsyncUpdate();
    const auto image = paintImage (meter.getWidth(), meter.getHeight(), [&] (juce::Graphics& g) { meter.paint (g); });
    meter.stopRendering();
    meter.releaseFrameFifos();
    // The two points lie in the upper and the lower half of the 40 pixel high meter; both must
    // show a filled bar.
    EXPECT_EQ (image.getPixelAt (20, 10).getARGB(), Meter::barColour);
    EXPECT_EQ (image.getPixelAt (20, 28).getARGB(), Meter::barColour);
}

TEST_F (EditorTest, AnAddedEffectStartsFromItsDefaults)
{
    auto& e = open();
    auto& chorus = harness.processor.getChainParameters (ChainHalf::attack).chorus;
    auto& sustainChorus = harness.processor.getChainParameters (ChainHalf::sustain).chorus;
    // Values away from the defaults, set in both halves, so the test can tell a reset of the
    // attack chorus from a reset of both.
    chorus.depth->setValue (0.93f);
    chorus.mix->setValue (0.11f);
    sustainChorus.depth->setValue (0.93f);

    e.addEffectToAttackChain ((int) EffectType::chorus);
    EXPECT_FLOAT_EQ (chorus.depth->getValue(), chorus.depth->getDefaultValue());
    EXPECT_FLOAT_EQ (chorus.mix->getValue(), chorus.mix->getDefaultValue());
    EXPECT_FLOAT_EQ (sustainChorus.depth->getValue(), 0.93f); // the other half's panel is not reset
    EXPECT_TRUE (e.getPanel (EffectType::chorus, ChainHalf::attack).isVisible());
}

//==============================================================================
TEST_F (EditorTest, AddingSelectsTheNewEntryAndScrollsItsListToTheEnd)
{
    auto& e = open();
    auto& p = harness.processor;
    const auto types = { EffectType::chorus, EffectType::delay, EffectType::eq, EffectType::flanger,
                         EffectType::limiter, EffectType::lofi, EffectType::phaser, EffectType::reverb };

    for (const auto type : types)
        e.addEffectToAttackChain ((int) type);

    auto& list = e.getChainList (ChainHalf::attack);
    auto& viewport = e.getViewport (ChainHalf::attack);
    EXPECT_EQ (p.countChainRows (ChainHalf::attack), 8);
    // Eight rows of 31 pixels make 248. The buttons are indexed by effect type and not by row, so
    // the reverb in the last row lies at 7 * 31 = 217.
    EXPECT_EQ (list.getHeight(), 248);
    EXPECT_EQ (list.getButtons()[(int) EffectType::reverb]->getY(), 217);

    // Exactly the new entry is selected, of all 32, and the list shows its end.
    for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        for (int t = 0; t < numEffectTypes; ++t)
            EXPECT_EQ (e.getChainList (half).getButtons()[t]->isSelected(),
                       half == ChainHalf::attack && t == (int) EffectType::reverb)
                << t;

    runMessageLoop (20);
    // The list's 248 pixels do not fit the viewport's 209, so showing the end needs a scroll
    // position above zero.
    EXPECT_EQ (viewport.getViewPositionY(), list.getHeight() - viewport.getViewHeight());
    EXPECT_GT (viewport.getViewPositionY(), 0);
}

TEST_F (EditorTest, TheFirstChainEffectsEntryIsSelectedAtOpening)
{
    // The attack chain stays empty, so the selection at opening has to fall through to the sustain
    // chain's row 0, the phaser.
    harness.setChainRow (ChainHalf::sustain, EffectType::phaser, 0);
    harness.setChainRow (ChainHalf::sustain, EffectType::delay, 1);
    auto& e = open();

    int selected = 0;
    for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        for (auto* entry : e.getChainList (half).getButtons())
            selected += entry->isSelected() ? 1 : 0;
    EXPECT_EQ (selected, 1);
    EXPECT_TRUE (e.getChainList (ChainHalf::sustain).getButtons()[(int) EffectType::phaser]->isSelected());
    // Two rows of 31 pixels; the empty attack list has no height at all.
    EXPECT_EQ (e.getChainList (ChainHalf::sustain).getHeight(), 62);
    EXPECT_EQ (e.getChainList (ChainHalf::attack).getHeight(), 0);
    EXPECT_EQ (visiblePanels(), std::vector<juce::Component*> { &e.getPanel (EffectType::phaser, ChainHalf::sustain) });
}

TEST_F (EditorTest, ManualPresetsAndWebsiteGoThroughTheReplaceableFunctions)
{
    // Created before the editor, it records files and addresses that would otherwise be opened on
    // the desktop.
    FakeDialogs dialogs;
    auto& e = open();
    auto& burger = e.getBurgerBox();
    const auto choose = [&] (int id)
    {
        burger.setSelectedId (id, juce::dontSendNotification);
        e.comboBoxChanged (&burger);
    };

    choose (Editor::manualItem);
    choose (Editor::presetsFolderItem);
    ASSERT_EQ (dialogs.revealedFiles.size(), 2);
    EXPECT_EQ (dialogs.revealedFiles[0], getPluginDataFolder().getChildFile ("Manual/Kalvora-User-Manual.pdf"));
    EXPECT_EQ (dialogs.revealedFiles[1], getPluginDataFolder().getChildFile ("Presets/Factory"));
    EXPECT_TRUE (dialogs.startedFiles.isEmpty());

    // This build names no web host (the update host is a build option): nothing opens.
    choose (Editor::websiteItem);
    if (juce::String (KALVORA_UPDATE_HOST).isEmpty())
        EXPECT_TRUE (dialogs.openedUrls.isEmpty());
    else
        EXPECT_EQ (dialogs.openedUrls, juce::StringArray ("https://" KALVORA_UPDATE_HOST "/audio-plugins/kalvora/"));
}

// A preset whose name begins with "~" is listed, opened and saved inside the
// presets folder, as is one in a sub-folder: the menu joins listed names to
// their folder as text, so namesakes in the host's working folder and home
// folder are never the ones opened. A preset whose name a state could not
// hold (a newline in it) is not offered.
TEST_F (EditorTest, ThePresetMenuOpensAndSavesTildePresetsInsideThePresetsFolder)
{
    FakeDialogs dialogs;
    auto& processor = harness.processor;
    auto* sens = processor.findParameter ("SENS");
    ASSERT_NE (sens, nullptr);

    const auto presets = processor.getPresetsFolder (true);
    const bool dataFolderExisted = getPluginDataFolder().exists();
    presets.deleteRecursively();
    ASSERT_TRUE (presets.getChildFile ("Sub").createDirectory());
    // Writes a minimal preset with a single parameter. The files use different values, 0.25 and
    // 0.5 for the presets, 0.125 for the unlisted one and 0.75 for the decoys, so the loaded value
    // tells which file was read.
    const auto write = [] (const juce::String& path, float value)
    {
        EXPECT_TRUE (juce::File (path).replaceWithText ("<Kalvora SENS=\"" + juce::String (value) + "\"/>")) << path;
        return juce::File (path);
    };

    // Joined as text on purpose: JUCE takes a name that starts with "~" for an absolute path, so
    // getChildFile would lead out of the folder.
    const auto top = write (presets.getFullPathName() + "/~menu.kvp", 0.25f);
    const auto deeper = write (presets.getFullPathName() + "/Sub/~deep.kvp", 0.5f);
    const auto unlisted = write (presets.getFullPathName() + "/Bad\nName.kvp", 0.125f);

    // Namesakes where "~name" and "~/name" would lead.
    const auto here = juce::File::getCurrentWorkingDirectory().getFullPathName();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    juce::Array<juce::File> decoys;
    for (const auto* name : { "~menu.kvp", "~deep.kvp" })
        for (const auto& folder : { here, home })
            decoys.add (write (folder + "/" + name, 0.75f));
    decoys.add (write (home + "/menu.kvp", 0.75f));

    auto& e = open();
    auto& box = e.getPresetBox();
    const auto& files = e.getPresetItemFiles();
    EXPECT_FALSE (files.contains (unlisted.getFullPathName()));

    for (const auto& [preset, value] : { std::pair { top, 0.25f }, std::pair { deeper, 0.5f } })
    {
        const auto index = files.indexOf (preset.getFullPathName());
        ASSERT_GE (index, 0) << preset.getFullPathName();

        // Ids and files are parallel lists, so the file's position also finds its menu id. The
        // synchronous notification means the preset is loaded when this line returns.
        box.setSelectedId (e.getPresetItemIds()[index], juce::sendNotificationSync);
        EXPECT_EQ (processor.getCurrentPresetFile().getFullPathName(), preset.getFullPathName());
        EXPECT_FLOAT_EQ (sens->getValue(), value) << preset.getFullPathName();
        EXPECT_EQ (box.getText(), preset.getFileNameWithoutExtension());

        // Save writes the preset where it lies, and nowhere else.
        sens->setValueNotifyingHost (0.375f);
        box.setSelectedId (2, juce::sendNotificationSync);
        // The message is evaluated only when the check fails, and then there is a box to read it
        // from.
        EXPECT_TRUE (dialogs.boxes.empty()) << dialogs.boxes.front().message;
        const auto saved = juce::parseXML (preset);
        ASSERT_NE (saved, nullptr);
        EXPECT_NEAR (saved->getDoubleAttribute ("SENS"), 0.375, 1e-6) << preset.getFullPathName();
    }

    for (const auto& decoy : decoys)
    {
        // Still 0.75 in each decoy, so the save did not follow the "~" to a namesake elsewhere.
        EXPECT_NEAR (juce::parseXML (decoy)->getDoubleAttribute ("SENS"), 0.75, 1e-6) << decoy.getFullPathName();
        decoy.deleteFile();
    }

    (dataFolderExisted ? presets : getPluginDataFolder()).deleteRecursively();
}

TEST_F (EditorTest, OptingOutInThePopUpHidesTheUpdateButton)
{
    UpdateCheckSource source (*this, [] { return juce::String ("1.0.2"); });
    auto& e = open();
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.getUpdateButton().isVisible(); }));

    // The pop-up covers the window once an update exists and fades in from the button.
    EXPECT_EQ (e.getAutoUpdater().getBounds(), box (0, 0, 960, 640));
    EXPECT_FALSE (e.getAutoUpdater().isVisible());
    e.getUpdateButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.getAutoUpdater().isVisible(); }));

    auto& updater = e.getAutoUpdater();
    // Changes only the toggle; the choice is expected to take effect when the pop-up is dismissed
    // with the Later button on the next line.
    updater.getDontAskToggle().setToggleState (true, juce::dontSendNotification);
    updater.mouseUp (makeMouseEvent (updater.getLaterButton(), { 2.0f, 2.0f }));
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return ! e.getShouldCheckUpdate(); }));
    EXPECT_FALSE (e.getUpdateButton().isVisible());
    // Opting out removes the button but not the menu entry, so the update can still be reached.
    EXPECT_EQ (e.getBurgerBox().getNumItems(), 7);
}

TEST_F (EditorTest, AnUpdateServerThatNeverAnswersNeitherHangsTheCheckNorTheClose)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    LoopbackHttpServer::Reply silent;
    silent.neverAnswer = true;
    server.serve ("/autoupdater/info.xml", silent);

    // The editor's thread runs the pop-up's own fetch against the silent server.
    const auto address = server.url ("/autoupdater/info.xml");
    // The address is captured by value because the function runs on the editor's thread. The
    // updater is created there for this single fetch.
    UpdateCheckSource source (*this, [address] { return AutoUpdater (address).fetchLatestVersion(); });

    open();
    // Waits until the server has the request, so that closing meets a check that is really under
    // way.
    ASSERT_TRUE (runMessageLoopUntil ([&server] { return server.totalRequests() > 0; }, 5000));
    // Closing waits at most for one stall time-out of the request, never for the
    // editor's ten-second stop.
    const auto start = juce::Time::getMillisecondCounter();
    close();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) AutoUpdater::informationTimeoutMs + 1000u);

    // Left alone, the check gives up by itself well before the editor's limit.
    ProcessorHarness other;
    Editor e (other.processor);
    EXPECT_TRUE (runMessageLoopUntil ([&e] { return ! e.isThreadRunning(); }, 10000));
    EXPECT_FALSE (e.isUpdateAvailable());
    other.processor.editorBeingDeleted (&e);
}

TEST_F (EditorTest, DeletingTheEditorMidDownloadCancelsItAndLeavesNoFile)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    const juce::String installerPath ("/Kalvora-1.0.2-setup.exe");
    server.serve (UpdateAddress::informationPath,
                  LoopbackHttpServer::text (200, "<KALVORA_UPDATE VERSION=\"1.0.2\" WINURL=\""
                                                     + server.url (installerPath) + "\"/>"));
    // 256 KB in 4 KB pieces 20 ms apart: more than a second of transfer.
    server.serve (installerPath,
                  LoopbackHttpServer::trickled (200, LoopbackHttpServer::seededBody (1 << 18, 7), 4096, 20));

    // The pieces served above number 262144 / 4096 = 64; at 20 ms each the transfer takes about
    // 1.3 seconds, long enough to close the editor in the middle.
    const auto address = server.url (UpdateAddress::informationPath);
    UpdateCheckSource source (*this, [address] { return AutoUpdater (address).fetchLatestVersion(); });
    FakeDialogs dialogs;
    TemporaryFolder folder;

    auto& e = open();
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.getUpdateButton().isVisible(); }, 5000));
    e.getUpdateButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&e] { return e.getAutoUpdater().isVisible(); }));

    // The editor's pop-up reads the information file of the build's update
    // host, which this build does not name: it is handed the loopback installer.
    auto& updater = e.getAutoUpdater();
    ASSERT_TRUE (updater.downloadInto (juce::URL (server.url (installerPath)), folder / "Kalvora-1.0.2-setup.exe"));
    ASSERT_TRUE (runMessageLoopUntil ([&updater] { return updater.getProgressBar().getFraction() > 0.0; }, 10000));
    ASSERT_TRUE (updater.isDownloadRunning());
    // More than half of the transfer must remain, so that it cannot finish by itself before the
    // editor closes.
    ASSERT_LT (updater.getProgressBar().getFraction(), 0.5); // in the middle of the transfer

    close();
    // Gives callbacks that were already posted the chance to run against the deleted editor, where
    // a mistake would show.
    runMessageLoop (100);

    EXPECT_TRUE (folder.fileNames().isEmpty());
    EXPECT_EQ (dialogs.revealedFiles.size() + dialogs.startedFiles.size(), 0);
    // One request in total: the cancelled download was not tried again.
    EXPECT_EQ (server.requestsFor (installerPath), 1);
}
