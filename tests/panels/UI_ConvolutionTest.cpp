#include "engine/PluginFolders.h"
#include "panels/UI_Convolution.h"
#include "support/FakeDialogs.h"
#include "support/ImpulseFiles.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{
    using Box = FakeDialogs::Box;

    /** An impulses folder with Factory (A, B, C) and User (Mine, Yours), a
        temporary folder for files to drop, message boxes caught, and the panel
        of one half built on them. */
    class ConvolutionPanel : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            getImpulsesFolder().deleteRecursively();
            for (const auto* name : { "Factory/A.wav", "Factory/B.wav", "Factory/C.wav", "User/Mine.wav", "User/Yours.wav" })
                placeImpulse (name, 100);
        }

        void TearDown() override
        {
            panel.reset();
            getImpulsesFolder().deleteRecursively();
        }

        UI_Convolution& makePanel (bool attack = true)
        {
            panel = std::make_unique<UI_Convolution> (processor, attack);
            panel->setSize (429, 280);
            return *panel;
        }

        /** A mono 44.1 kHz WAV of length samples with a spike of height, in the
            drop folder under name. */
        juce::File writeWav (const juce::String& name, int length, float height = 0.9f, double sampleRate = 44100.0)
        {
            const auto file = sources.write ("." + juce::String (++fileCounter),
                                             ImpulseFiles::spike (1, length, length / 2, height), sampleRate,
                                             ImpulseFiles::Format::wav, 16);
            const auto named = sources.getFolder().getChildFile (name);
            named.getParentDirectory().createDirectory();
            EXPECT_TRUE (file.moveFileTo (named)) << name;
            return named;
        }

        /** Writes a WAV into the impulses folder at a relative path. */
        juce::File placeImpulse (const juce::String& relativePath, int length, float height = 0.9f)
        {
            const auto target = getImpulsesFolder().getChildFile (relativePath);
            target.getParentDirectory().createDirectory();
            EXPECT_TRUE (writeWav ("placed.wav", length, height).moveFileTo (target)) << relativePath;
            return target;
        }

        static juce::File impulse (const char* relativePath) { return getImpulsesFolder().getChildFile (relativePath); }

        void drop (const juce::File& file) { panel->filesDropped ({ file.getFullPathName() }, 10, 10); }

        /** Lets the box's asynchronous change message arrive. */
        static void settle() { runMessageLoop (30); }

        int selectedId() const { return panel->getImpulseBox().getSelectedId(); }

        std::vector<Box> errors() const { return dialogs.boxes; }

        static bool sameBoxes (const std::vector<Box>& boxes, const std::vector<std::pair<const char*, const char*>>& expected)
        {
            if (boxes.size() != expected.size())
                return false;

            for (size_t i = 0; i < boxes.size(); ++i)
                if (boxes[i].title != expected[i].first || boxes[i].message != expected[i].second || boxes[i].modal)
                    return false;

            return true;
        }

        static juce::String describe (const std::vector<Box>& boxes)
        {
            juce::StringArray texts;
            for (const auto& box : boxes)
                texts.add (box.title + " / " + box.message);
            return texts.joinIntoString ("; ");
        }

        FakeDialogs dialogs;
        ImpulseFiles sources;
        KalvoraAudioProcessor processor;
        std::unique_ptr<UI_Convolution> panel;
        int fileCounter = 0;
    };

    const std::pair<const char*, const char*> missingFolderBox { UI_Convolution::missingFolderTitle,
                                                                 UI_Convolution::missingFolderMessage };
} // namespace

//==============================================================================
TEST_F (ConvolutionPanel, LaysOutTheImpulseBrowserAtItsWidth)
{
    auto& p = makePanel();
    EXPECT_EQ (p.getImpulseBox().getBounds(), juce::Rectangle<int> (105, 33, 243, 27));
    EXPECT_EQ (p.getPreviousArrow().getBounds(), juce::Rectangle<int> (352, 40, 11, 14));
    EXPECT_EQ (p.getNextArrow().getBounds(), juce::Rectangle<int> (362, 40, 11, 14));
    EXPECT_EQ (p.getChooseFileButton().getBounds(), juce::Rectangle<int> (208, 80, 85, 12));
    EXPECT_EQ (p.getDragHereButton().getBounds(), juce::Rectangle<int> (282, 80, 85, 12));
    EXPECT_EQ (p.getWaveformArea(), juce::Rectangle<int> (55, 73, 318, 86));
    EXPECT_EQ (p.getKnob (3).getBounds(), juce::Rectangle<int> (52, 204, 32, 32)); // Mix

    // From left to right: Mix, Pre-delay, Low Cut, High Cut, Out.
    for (const auto& [left, right] : { std::pair { 3, 0 }, { 0, 1 }, { 1, 2 }, { 2, 4 } })
        EXPECT_LT (p.getKnob (left).getX(), p.getKnob (right).getX());

    p.setSize (858, 560);
    EXPECT_EQ (p.getWaveformArea(), juce::Rectangle<int> (110, 146, 636, 172));
}

TEST_F (ConvolutionPanel, ListsTheImpulsesAndSelectsTheCurrentOne)
{
    processor.loadAttackImpulse (impulse ("User/Yours.wav"));
    auto& p = makePanel();

    EXPECT_EQ (p.getImpulseItemIds(), juce::Array<int> ({ 2000, 2001, 2002, 3000, 3001 }));
    EXPECT_EQ (p.getImpulsePaths()[3], impulse ("User/Mine.wav").getFullPathName());

    // Opening the panel hands the current impulse to the processor once more.
    settle();
    EXPECT_EQ (selectedId(), 3001);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/Yours.wav").getFullPathName());
    EXPECT_TRUE (dialogs.boxes.empty());
}

TEST_F (ConvolutionPanel, ChoosingAnItemLoadsItIntoTheOwnHalfOnly)
{
    for (const bool attack : { true, false })
    {
        processor.loadAttackImpulse (impulse ("User/Mine.wav"));
        processor.loadSustainImpulse (impulse ("User/Mine.wav"));
        auto& p = makePanel (attack);
        settle();

        p.getImpulseBox().setSelectedId (2001, juce::sendNotificationSync);

        const auto chosen = impulse ("Factory/B.wav").getFullPathName();
        const auto untouched = impulse ("User/Mine.wav").getFullPathName();
        EXPECT_EQ (processor.getAttackImpulsePath(), attack ? chosen : untouched);
        EXPECT_EQ (processor.getSustainImpulsePath(), attack ? untouched : chosen);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return p.getThumbnail().getTotalLength() > 0.0; }));
        EXPECT_EQ (p.getWaveformColour(), juce::Colour (attack ? 0xffffc7aa : 0xffc7e0ff));
    }
}

TEST (ConvolutionPanelArrows, StepThroughTheFirstTwoFolders)
{
    struct Case
    {
        int id;
        bool forward;
        int first, second, expected;
    };

    const Case cases[] = {
        // Factory with 3 impulses, User with 2.
        { 2000, false, 3, 2, 3001 },
        { 3000, false, 3, 2, 2002 },
        { 2002, true, 3, 2, 3000 },
        { 3001, true, 3, 2, 2000 },
        { 2000, true, 3, 2, 2001 },
        { 3001, false, 3, 2, 3000 },
        // Nothing selected: no item either way.
        { 0, false, 3, 2, -1 },
        { 0, true, 3, 2, 1 },
        // Second folder empty or missing: the first wraps on itself.
        { 2002, true, 3, 0, 2000 },
        { 2000, false, 3, -1, 2002 },
        // First folder empty: the second wraps on itself, never into the
        // loose files' ids (1999 and below).
        { 3000, false, 0, 2, 3001 },
        { 3001, true, 0, 2, 3000 },
        { 1999, true, 0, 2, 2000 },
        // The last listed impulse of a full folder is 2999.
        { 2999, true, 1000, 2, 3000 },
        { 3000, false, 1000, 2, 2999 },
        // Later folders and loose files step by one.
        { 4000, false, 3, 2, 3999 },
        { 1000, true, 3, 2, 1001 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UI_Convolution::stepImpulseId (c.id, c.forward, c.first, c.second), c.expected)
            << c.id << (c.forward ? " next" : " previous") << " F=" << c.first << " S=" << c.second;
}

TEST_F (ConvolutionPanel, ArrowsSelectAndLoadTheNeighbour)
{
    auto& p = makePanel();
    settle();
    ASSERT_EQ (selectedId(), 0);

    // From nothing selected, neither arrow finds an item.
    for (auto* arrow : { &p.getPreviousArrow(), &p.getNextArrow() })
    {
        p.buttonClicked (arrow);
        settle();
        EXPECT_EQ (selectedId(), 0);
        EXPECT_EQ (processor.getAttackImpulsePath(), "");
    }

    struct Step
    {
        int from;
        bool forward;
        const char* loaded;
    };

    for (const auto& step : { Step { 2000, false, "User/Yours.wav" }, Step { 3000, false, "Factory/C.wav" },
                              Step { 2002, true, "User/Mine.wav" }, Step { 3001, true, "Factory/A.wav" } })
    {
        p.getImpulseBox().setSelectedId (step.from, juce::dontSendNotification);
        p.buttonClicked (step.forward ? &p.getNextArrow() : &p.getPreviousArrow());
        settle();
        EXPECT_EQ (processor.getAttackImpulsePath(), impulse (step.loaded).getFullPathName()) << step.from;
    }

    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

TEST_F (ConvolutionPanel, MissingFolderIsReportedWhenAnImpulseIsWanted)
{
    auto& p = makePanel();
    settle();
    processor.loadAttackImpulse (impulse ("Factory/A.wav"));
    ASSERT_TRUE (engineOf (processor.getEngines().convolution, ChainHalf::attack).waitForLoader (20000)); // A plays
    getImpulsesFolder().deleteRecursively();

    const std::function<void()> actions[] = {
        [&] { p.getImpulseBox().setSelectedId (2001, juce::sendNotificationSync); },
        [&] { p.buttonClicked (&p.getNextArrow()); },
        [&] { p.buttonClicked (&p.getPreviousArrow()); },
        [&] { p.resetToDefaults(); },
    };

    for (const auto& action : actions)
    {
        dialogs.boxes.clear();
        action();
        settle();
        EXPECT_TRUE (sameBoxes (dialogs.boxes, { missingFolderBox })) << describe (dialogs.boxes);
    }

    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("Factory/A.wav").getFullPathName());

    // Building a panel without the folder is quiet: there is nothing to choose.
    dialogs.boxes.clear();
    auto& empty = makePanel();
    settle();
    EXPECT_TRUE (empty.getImpulseItemIds().isEmpty());
    EXPECT_TRUE (dialogs.boxes.empty());
}

TEST_F (ConvolutionPanel, ResetSelectsTheFirstListedImpulse)
{
    auto& p = makePanel();
    settle();
    p.getImpulseBox().setSelectedId (3001, juce::sendNotificationSync);

    p.resetToDefaults();
    settle();
    EXPECT_EQ (selectedId(), 2000);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("Factory/A.wav").getFullPathName());
    EXPECT_TRUE (dialogs.boxes.empty());
}

//==============================================================================
TEST_F (ConvolutionPanel, DropRefusesWhatIsNotOneShortWavFile)
{
    auto& p = makePanel();
    settle();

    juce::MemoryBlock garbage;
    garbage.append ("not audio at all", 16);

    // A WAV whose sample rate field says 0.
    const auto zeroRate = writeWav ("ZeroRate.wav", 100);
    juce::MemoryBlock bytes;
    zeroRate.loadFileAsData (bytes);
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    const char chunkName[] = "fmt ";
    const auto fmt = (size_t) (std::search (begin, end, chunkName, chunkName + 4) - begin);
    ASSERT_LT (fmt + 16, bytes.getSize());
    for (size_t i = fmt + 12; i < fmt + 16; ++i) // the sample rate, after id, size, format and channels
        bytes[i] = 0;
    zeroRate.replaceWithData (bytes.getData(), bytes.getSize());

    struct Case
    {
        const char* name;
        juce::StringArray files;
        const char* message;
    };

    const Case cases[] = {
        { "two files", { writeWav ("One.wav", 10).getFullPathName(), writeWav ("Two.wav", 10).getFullPathName() },
          UI_Convolution::oneFileOnlyMessage },
        { "capital extension", { writeWav ("Upper.WAV", 10).getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "no extension", { writeWav ("NoExtension", 10).getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "other extension", { writeWav ("Other.aif", 10).getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "unreadable", { sources.writeBytes ("Garbage.wav", garbage).getFullPathName() },
          UI_Convolution::mustBeWavMessage },
        { "empty file", { sources.writeBytes ("Empty.wav", {}).getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "no samples", { writeWav ("NoSamples.wav", 0).getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "sample rate 0", { zeroRate.getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "missing file", { sources.getFolder().getChildFile ("Gone.wav").getFullPathName() },
          UI_Convolution::mustBeWavMessage },
        { "one sample too long", { writeWav ("Long.wav", 441001).getFullPathName() }, UI_Convolution::tooLongMessage },
    };

    for (const auto& c : cases)
    {
        dialogs.boxes.clear();
        p.filesDropped (c.files, 0, 0);
        settle();
        EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle, c.message } }))
            << c.name << ": " << describe (dialogs.boxes);
        EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << c.name;
        EXPECT_EQ (processor.getAttackImpulsePath(), "") << c.name;
    }

    // Exactly ten seconds pass.
    dialogs.boxes.clear();
    drop (writeWav ("TenSeconds.wav", 441000));
    settle();
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/TenSeconds.wav").getFullPathName());
}

TEST_F (ConvolutionPanel, DroppedFileIsCopiedIntoUserSelectedAndLoaded)
{
    auto& p = makePanel();
    settle();

    const auto source = writeWav ("Cave.wav", 300);
    drop (source);
    settle();

    const auto copy = impulse ("User/Cave.wav");
    EXPECT_TRUE (copy.hasIdenticalContentTo (source));
    EXPECT_TRUE (source.existsAsFile());
    EXPECT_EQ (p.getImpulseItemIds(), juce::Array<int> ({ 2000, 2001, 2002, 3000, 3001, 3002 }));
    EXPECT_EQ (selectedId(), 3000);
    EXPECT_EQ (processor.getAttackImpulsePath(), copy.getFullPathName());
    EXPECT_EQ (processor.getSustainImpulsePath(), "");
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);

    // The file chooser's answer takes the same road; a cancelled chooser none.
    p.fileChosen (writeWav ("Chosen.wav", 200));
    settle();
    EXPECT_TRUE (impulse ("User/Chosen.wav").existsAsFile());
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/Chosen.wav").getFullPathName());

    p.fileChosen (juce::File());
    settle();
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/Chosen.wav").getFullPathName());
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

TEST_F (ConvolutionPanel, DroppingAFileThatIsAlreadyInUserCopiesNothing)
{
    auto& p = makePanel();
    settle();

    const auto mine = impulse ("User/Mine.wav");
    const auto identifier = mine.getFileIdentifier();
    juce::MemoryBlock original;
    mine.loadFileAsData (original);

    // The same file under its own path and under another spelling of it.
    const auto alias = sources.getFolder().getChildFile ("alias");
    std::filesystem::create_directory_symlink (impulse ("User").getFullPathName().toStdString(),
                                               alias.getFullPathName().toStdString());

    for (const auto& spelling : { mine, alias.getChildFile ("Mine.wav") })
    {
        p.getImpulseBox().setSelectedId (2000, juce::sendNotificationSync);
        drop (spelling);
        settle();

        EXPECT_EQ (mine.getFileIdentifier(), identifier) << spelling.getFullPathName();
        juce::MemoryBlock now;
        mine.loadFileAsData (now);
        EXPECT_EQ (now, original);
        EXPECT_EQ (selectedId(), 3000);
        EXPECT_EQ (processor.getAttackImpulsePath(), mine.getFullPathName());
    }

    EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

TEST_F (ConvolutionPanel, FileOfTheSameNameIsReplacedAndShownAnew)
{
    auto& p = makePanel();
    settle();

    p.getImpulseBox().setSelectedId (3000, juce::sendNotificationSync);
    auto& thumbnail = p.getThumbnail();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return thumbnail.isFullyLoaded() && thumbnail.getTotalLength() > 0.0; }));
    EXPECT_NEAR (thumbnail.getApproximatePeak(), 0.9f, 0.02f);

    // A different file of the same name from elsewhere, and one from a folder
    // whose name differs from "User" only in case (another folder here).
    for (const auto& [source, height] : { std::pair { writeWav ("Mine.wav", 100, 0.25f), 0.25f },
                                          std::pair { placeImpulse ("user/Mine.wav", 100, 0.5f), 0.5f } })
    {
        drop (source);
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return selectedId() == 3000 && thumbnail.isFullyLoaded()
                                                   && std::abs (thumbnail.getApproximatePeak() - height) < 0.02f; }))
            << source.getFullPathName() << " peak " << thumbnail.getApproximatePeak();

        EXPECT_TRUE (impulse ("User/Mine.wav").hasIdenticalContentTo (source));
        EXPECT_TRUE (source.existsAsFile());
        EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/Mine.wav").getFullPathName());
    }

    // No temporary file is left beside the copy.
    EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                       | juce::File::ignoreHiddenFiles),
               2);
    EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

TEST_F (ConvolutionPanel, FailedCopyIsReportedAndChangesNothing)
{
    makePanel();
    settle();
    const auto source = writeWav ("Hall.wav", 100);

    // A folder where the copy should go.
    ASSERT_TRUE (impulse ("User/Hall.wav/inside").createDirectory());
    drop (source);
    settle();
    EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle, UI_Convolution::couldNotCopyMessage } }))
        << describe (dialogs.boxes);
    EXPECT_TRUE (impulse ("User/Hall.wav/inside").isDirectory());
    EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);

    // No impulses folder at all.
    dialogs.boxes.clear();
    getImpulsesFolder().deleteRecursively();
    drop (source);
    settle();
    EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle, UI_Convolution::couldNotCopyMessage } }))
        << describe (dialogs.boxes);
    EXPECT_FALSE (getImpulsesFolder().exists());
    EXPECT_EQ (processor.getAttackImpulsePath(), "");
}

TEST_F (ConvolutionPanel, RefreshFindsAFileWrittenInAnotherCase)
{
    auto& p = makePanel();
    settle();

    p.refreshImpulseList (true, impulse ("Factory/B.wav").getFullPathName().toUpperCase());
    settle();
    EXPECT_EQ (selectedId(), 2001);

    p.refreshImpulseList (true, impulse ("Factory/Nothing.wav").getFullPathName());
    settle();
    EXPECT_EQ (selectedId(), 0);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("Factory/B.wav").getFullPathName());
}

//==============================================================================
TEST_F (ConvolutionPanel, DropZoneFollowsTheMouseAndFileDrags)
{
    auto& p = makePanel();
    const auto move = [&] (juce::Component& origin, float x, float y)
    { p.mouseMove (makeMouseEvent (origin, { x, y }, {})); };
    const auto shown = [&]
    {
        return p.isDropZoneHighlighted() && p.getChooseFileButton().isVisible() && p.getDragHereButton().isVisible();
    };
    const auto hidden = [&]
    {
        return ! p.isDropZoneHighlighted() && ! p.getChooseFileButton().isVisible()
               && ! p.getDragHereButton().isVisible();
    };

    EXPECT_TRUE (hidden());
    move (p, 55, 100); // on the left edge
    EXPECT_TRUE (hidden());
    move (p, 56, 100);
    EXPECT_TRUE (shown());
    move (p.getChooseFileButton(), 1, 1);
    EXPECT_TRUE (shown());
    move (p.getKnob (0), 16, 16);
    EXPECT_TRUE (hidden());
    move (p.getDragHereButton(), 1, 1);
    EXPECT_TRUE (shown());
    move (p, 372, 158);
    EXPECT_TRUE (shown());
    move (p, 373, 158); // on the right edge
    EXPECT_TRUE (hidden());

    p.fileDragEnter ({ "/x.wav" }, 100, 100);
    EXPECT_TRUE (p.isDropZoneHighlighted() && p.isFileDragInProgress());
    EXPECT_FALSE (p.getChooseFileButton().isVisible());
    EXPECT_EQ (p.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CopyingCursor));
    p.fileDragExit ({ "/x.wav" });
    EXPECT_TRUE (hidden());
    EXPECT_FALSE (p.isFileDragInProgress());
    EXPECT_EQ (p.getMouseCursor(), juce::MouseCursor());

    // A change of the thumbnail takes the highlight away too.
    move (p, 100, 100);
    ASSERT_TRUE (shown());
    p.changeListenerCallback (&p.getThumbnail());
    EXPECT_TRUE (hidden());
}

TEST_F (ConvolutionPanel, PaintsTheDropZoneAndTheImpulse)
{
    auto& p = makePanel();
    const auto paint = [&] { return paintImage (429, 280, [&] (juce::Graphics& g) { p.paint (g); }); };
    const auto area = p.getWaveformArea();

    EXPECT_TRUE (isBlank (paint()));

    // The dashed outline runs along the area's edge; the drag fill lies inside.
    p.mouseMove (makeMouseEvent (p, { 100, 100 }, {}));
    auto image = paint();
    int outlinePixels = 0;
    for (int x = area.getX() + 10; x < area.getRight() - 10; ++x)
        outlinePixels += image.getPixelAt (x, area.getY()).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (outlinePixels, 100);
    EXPECT_LT (outlinePixels, area.getWidth() - 40); // dashed, not solid
    EXPECT_EQ (image.getPixelAt (area.getCentreX(), area.getCentreY()).getAlpha(), 0);

    p.fileDragEnter ({ "/x.wav" }, 100, 100);
    EXPECT_GT (paint().getPixelAt (area.getCentreX(), area.getCentreY()).getAlpha(), 0);
    p.fileDragExit ({});

    // A loaded impulse is drawn in the half's colour inside the area.
    p.getImpulseBox().setSelectedId (2000, juce::sendNotificationSync);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.getThumbnail().isFullyLoaded(); }));
    p.fileDragExit ({});
    image = paint();
    EXPECT_FALSE (isBlank (image));
    const auto inner = area.reduced (10);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                ASSERT_TRUE (inner.contains (x, y)) << x << ", " << y;
            }
}

TEST_F (ConvolutionPanel, BothFileButtonsReadInFullWithoutCoveringEachOther)
{
    // The two buttons' places overlap by 11 units; each shows its text alone,
    // whole, and neither paints over the other's.
    for (const auto width : { 429, 858 })
    {
        auto& p = makePanel();
        p.setSize (width, width * 280 / 429);
        const auto area = p.getWaveformArea();
        p.mouseMove (makeMouseEvent (p, area.getCentre().toFloat(), {}));
        auto& choose = p.getChooseFileButton();
        auto& dragHere = p.getDragHereButton();
        ASSERT_TRUE (choose.isVisible() && dragHere.isVisible());
        ASSERT_TRUE (choose.getBounds().intersects (dragHere.getBounds()));

        const auto paintWith = [&] (bool showChoose, bool showDragHere)
        {
            choose.setVisible (showChoose);
            dragHere.setVisible (showDragHere);
            return paintImage (p.getWidth(), p.getHeight(), [&] (juce::Graphics& g) { p.paintEntireComponent (g, false); });
        };

        const auto neither = paintWith (false, false);
        const auto both = paintWith (true, true);

        for (auto* button : { &choose, &dragHere })
        {
            const auto context = juce::String (width) + ": " + button->getButtonText();
            const auto alone = paintWith (button == &choose, button == &dragHere);

            // Where the button alone changed the picture: its ink.
            juce::Rectangle<int> ink;
            for (int y = 0; y < alone.getHeight(); ++y)
                for (int x = 0; x < alone.getWidth(); ++x)
                    if (alone.getPixelAt (x, y) != neither.getPixelAt (x, y))
                        ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                            : ink.getUnion ({ x, y, 1, 1 });

            // The text's own extent in the font its look gives it at this height.
            auto& look = dynamic_cast<juce::LookAndFeel_V4&> (button->getLookAndFeel());
            const auto font = look.getTextButtonFont (*button, button->getHeight());
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, button->getButtonText(), 0.0f, 0.0f);
            const auto textWidth = glyphs.getBoundingBox (0, -1, false).getWidth();

            ASSERT_FALSE (ink.isEmpty()) << context;
            EXPECT_TRUE (button->getBounds().contains (ink)) << context << ": " << ink.toString();
            EXPECT_LE (font.getStringWidthFloat (button->getButtonText()), (float) button->getWidth()) << context;
            // As wide as the whole text, and no wider: no box behind it, no cut.
            EXPECT_NEAR ((float) ink.getWidth(), textWidth, 2.0f) << context << ": " << ink.toString();
            EXPECT_LE ((float) ink.getHeight(), font.getHeight() + 2.0f) << context << ": " << ink.toString();

            // With both shown, this text looks just as it does alone.
            for (int y = ink.getY(); y < ink.getBottom(); ++y)
                for (int x = ink.getX(); x < ink.getRight(); ++x)
                    if (alone.getPixelAt (x, y) != neither.getPixelAt (x, y))
                    {
                        ASSERT_EQ (both.getPixelAt (x, y), alone.getPixelAt (x, y)) << context << " at " << x << ", " << y;
                    }
        }

        // The two texts keep apart.
        const auto textSpan = [] (juce::TextButton& b)
        {
            auto& look = dynamic_cast<juce::LookAndFeel_V4&> (b.getLookAndFeel());
            const auto w = look.getTextButtonFont (b, b.getHeight()).getStringWidthFloat (b.getButtonText());
            return juce::Range<float> ((float) b.getBounds().getCentreX() - 0.5f * w, (float) b.getBounds().getCentreX() + 0.5f * w);
        };
        EXPECT_LT (textSpan (choose).getEnd(), textSpan (dragHere).getStart()) << width;
        panel.reset();
    }
}

TEST_F (ConvolutionPanel, ThumbnailGoesBeforeWhatItReadsThrough)
{
    // Members are built in address order and destroyed in reverse, so the
    // thumbnail must lie after the format manager and the cache it uses.
    auto& p = makePanel();
    const auto* thumbnail = reinterpret_cast<const char*> (&p.getThumbnail());
    EXPECT_LT (reinterpret_cast<const char*> (&p.getFormatManager()), thumbnail);
    EXPECT_LT (reinterpret_cast<const char*> (&p.getThumbnailCache()), thumbnail);
}

TEST_F (ConvolutionPanel, PanelCanGoWhileItsThumbnailIsReading)
{
    // A long impulse, so the thumbnail is still reading when the panel goes.
    placeImpulse ("Factory/Long.wav", 441000);
    auto& p = makePanel();
    p.getImpulseBox().setSelectedId (2003, juce::sendNotificationSync);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("Factory/Long.wav").getFullPathName());
    panel.reset();
}
