/*
 * Drives the preset box of a DemoEditor against real preset files on disk and checks the menu, the
 * loaded values, the dialogs and the files left behind. The fixture writes a small tree of
 * presets, each with its own gain, then opens an editor on it. Tests pick items by id, step with
 * next and previous, or call the save and delete methods, while FakeDialogs supplies the answers
 * and records what was shown. Because the menu is a snapshot of the folder, a test that changes
 * files directly must rebuild the menu or open a new editor before the change can show. The
 * parameterised test at the end holds the answers back, so that dialogs are answered after the
 * opening call has returned and the editor can be deleted in between.
 */
#include "support/DemoEditor.h"
#include "support/FakeDialogs.h"
#include "support/MessageLoop.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SpecialFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace juce::velk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
    /** One line per item: "ID text", "(off)" when disabled, "(ticked)"; "---" for a
        separator; "[name: items...]" for a sub-menu. */
    std::vector<std::string> describe (const juce::PopupMenu& menu)
    {
        // Turns the menu into plain text so that one ElementsAre covers ids, order, ticks and
        // nesting together. A sub-menu with two enabled items becomes a single line such as
        // "[Factory: 2000 Bright 2001 Warm]".
        std::vector<std::string> lines;

        // The iterator stays on one level by default; the recursive call below is what opens the
        // sub-menus, so nested folders come out as nested brackets.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            // Separators are tested first: they carry neither a sub-menu nor a usable id and would
            // otherwise be printed as ordinary items.
            if (item.isSeparator)
            {
                lines.push_back ("---");
            }
            else if (item.subMenu != nullptr)
            {
                auto line = "[" + item.text.toStdString() + ":";

                for (const auto& inner : describe (*item.subMenu))
                    line += " " + inner;

                lines.push_back (line + "]");
            }
            else
            {
                lines.push_back (std::to_string (item.itemID) + " " + item.text.toStdString()
                                 + (item.isEnabled ? "" : " (off)") + (item.isTicked ? " (ticked)" : ""));
            }
        }

        return lines;
    }

    // gMock's container matchers expect a standard container, which the JUCE arrays are not, so
    // both overloads copy the elements over in their order.
    std::vector<int> toVector (const juce::Array<int>& values)
    {
        return { values.begin(), values.end() };
    }

    std::vector<std::string> toVector (const juce::StringArray& texts)
    {
        std::vector<std::string> result;

        for (const auto& text : texts)
            result.push_back (text.toStdString());

        return result;
    }

    // Gives each test a fresh processor, preset tree and editor, starting on the default preset.
    // Tests that need another folder layout reset the editor, change the files and open a new one.
    class PresetBoxTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Each preset holds a different GAIN so that loads can be told apart.
            const std::pair<const char*, float> presets[] = {
                { "Factory/Warm.kvp", 0.1f }, { "Factory/Bright.kvp", 0.2f }, { "Factory/alpha.kvp", 0.3f },
                { "User/Mine.kvp", 0.4f },    { "Loose.kvp", 0.5f },          { "Another.kvp", 0.6f },
            };

            // Gain is set before the write because a preset stores the values the processor holds
            // at that moment. Loading "Factory/Warm.kvp" later must therefore bring back 0.1.
            for (const auto& [path, gain] : presets)
            {
                processor.gain->setValue (gain);
                processor.writePreset (path);
            }

            // A sub-folder without presets, listed before the others.
            presetsFolder().getChildFile ("Empty").createDirectory();
            // The folder holds a file, but none with the preset extension, so it must get neither
            // a sub-menu nor an id block of its own: Factory still starts at 2000.
            presetsFolder().getChildFile ("Empty/notes.txt").replaceWithText ("not a preset");

            // The loop leaves gain at 0.6, the value of the last preset written. Going back to the
            // default preset gives every test the same start, with "Default" ticked.
            processor.loadDefaultPreset();
            // Created last, since the editor lists the files that exist when it is built.
            editor = std::make_unique<DemoEditor> (processor);
        }

        // The editor refers to the processor and opens dialogs, so it goes while both still exist.
        void TearDown() override { editor.reset(); }

        // The argument true asks for the user folder and false for the factory folder. The
        // difference matters only in the test that sets separateFolders.
        juce::File presetsFolder() const { return processor.getPresetsFolder (true); }
        juce::File preset (const char* path) const { return presetsFolder().getChildFile (path); }

        juce::String currentPresetName() const
        {
            // An empty path means that no file is loaded, which is how the processor represents
            // the default preset. Otherwise the name drops folder and extension:
            // "Factory/Warm.kvp" gives "Warm".
            const auto file = processor.getCurrentPresetFile();
            return file.getFullPathName().isEmpty() ? juce::String ("Default") : file.getFileNameWithoutExtension();
        }

        /** Every file and folder under the presets folder, by path, sorted. */
        juce::StringArray everythingInThePresetsFolder() const
        {
            // Lets a test compare the folder before and after an action. The order in which a file
            // system lists entries is not fixed, so the paths are sorted first.
            juce::StringArray paths;
            for (const auto& f : presetsFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
                paths.add (f.getFullPathName());
            paths.sort (false);
            return paths;
        }

        /** Picks an item of the box, as the user does. */
        void choose (int itemId) { editor->presetBox.setSelectedId (itemId, juce::sendNotificationSync); }

        /** Next or previous; the load arrives asynchronously. */
        std::string step (bool next)
        {
            // The file before the step is what the wait compares against. When a step has nowhere
            // to go the file never changes, the wait runs into its limit of 300, and the unchanged
            // name is returned.
            const auto before = processor.getCurrentPresetFile();
            next ? editor->selectNextPreset() : editor->selectPreviousPreset();
            runMessageLoopUntil ([&] { return processor.getCurrentPresetFile() != before; }, 300);
            return currentPresetName().toStdString();
        }

        // Members are destroyed in reverse order, so the dialogs outlive the processor and the
        // processor outlives the editor.
        FakeDialogs dialogs;
        DemoProcessor processor;
        std::unique_ptr<DemoEditor> editor;
    };
} // namespace

TEST_F (PresetBoxTest, MenuListsDefaultCommandsSubFoldersThenLooseFiles)
{
    // Loose files count from 1000, and each sub-folder with presets takes the next thousand:
    // Factory 2000, User 3000. Names sort by case, capitals first, which is why "alpha" comes
    // after "Warm". Save is off because the default preset has no file to write over.
    EXPECT_THAT (describe (*editor->presetBox.getRootMenu()),
                 ElementsAre ("1 Default (ticked)", "---", "2 Save (off)", "3 Save As...", "---",
                              "[Factory: 2000 Bright 2001 Warm 2002 alpha]", "[User: 3000 Mine]", "---",
                              "1000 Another", "1001 Loose"));

    // The ids and the file paths are parallel lists in ascending id order, unlike the menu, which
    // shows sub-folders first. Index 3 is thus id 2001, Factory/Warm.kvp.
    EXPECT_THAT (toVector (editor->getPresetItemIds()), ElementsAre (1000, 1001, 2000, 2001, 2002, 3000));
    EXPECT_EQ (editor->getPresetItemFiles()[0], preset ("Another.kvp").getFullPathName());
    EXPECT_EQ (editor->getPresetItemFiles()[3], preset ("Factory/Warm.kvp").getFullPathName());
    EXPECT_EQ (editor->getPresetItemFiles()[5], preset ("User/Mine.kvp").getFullPathName());
    EXPECT_EQ (editor->presetBox.getSelectedId(), 1);
    EXPECT_EQ (editor->presetBox.getText(), "Default");

    // After a load the file's item carries the tick and saving is possible.
    choose (2001);
    EXPECT_EQ (currentPresetName(), "Warm");
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.1f);
    EXPECT_THAT (describe (*editor->presetBox.getRootMenu()),
                 ElementsAre ("1 Default", "---", "2 Save", "3 Save As...", "---",
                              "[Factory: 2000 Bright 2001 Warm (ticked) 2002 alpha]", "[User: 3000 Mine]", "---",
                              "1000 Another", "1001 Loose"));
    EXPECT_EQ (editor->presetBox.getText(), "Warm");
}

// A crowded folder is read only up to the cap: the menu takes the first 1000
// presets as the file system lists them (and sorts those), where reading the
// whole folder first would have kept the 1000 names that sort first.
TEST_F (PresetBoxTest, AnOverFullFolderIsListedOnlyUpToItsCap)
{
    // Empty files will do, since listing needs only names. With "Another.kvp" and "Loose.kvp" from
    // the fixture, the folder now offers 1502 loose candidates for 1000 places.
    for (int i = 0; i < 1500; ++i)
        ASSERT_TRUE (presetsFolder().getChildFile (juce::String (i).paddedLeft ('0', 4) + ".kvp").create());

    editor->rebuildPresetMenu();

    juce::StringArray expected;

    // Walks the folder the same way and keeps the first 1000 entries before sorting. Nothing may
    // change in the folder between the rebuild above and this loop, or the two listings could
    // differ.
    for (const auto& entry : juce::RangedDirectoryIterator (presetsFolder(), false, "*.kvp"))
        if (expected.size() < 1000)
            expected.add (entry.getFile().getFullPathName());

    expected.sort (false);

    juce::StringArray listed;
    const auto& files = editor->getPresetItemFiles();

    // The list also holds the files of Factory and User, which have their own blocks. Only files
    // directly in the presets folder count towards this cap.
    for (int i = 0; i < files.size(); ++i)
        if (juce::File (files[i]).getParentDirectory() == presetsFolder())
            listed.add (files[i]);

    EXPECT_EQ (listed, expected);
}

TEST_F (PresetBoxTest, SeparateFactoryAndUserFoldersGetAMenuEach)
{
    // The layout is switched with no editor open. separateFolders must be set before the writes,
    // because writePreset resolves its path against the user folder: "Mine.kvp" lands there and
    // "../Factory/Warm.kvp" in the factory folder beside it.
    editor.reset();
    presetsFolder().deleteRecursively();
    processor.separateFolders = true;
    processor.writePreset ("Mine.kvp");
    processor.writePreset ("../Factory/Warm.kvp");
    processor.writePreset ("../Factory/Bass/Sub.kvp");
    editor = std::make_unique<DemoEditor> (processor);

    // User ids lie 100000 above the factory ones, so the loose files are 1000 and 101000 and
    // cannot clash. Inside a menu the sub-folders come first, then a separator, then the loose
    // files.
    EXPECT_THAT (describe (*editor->presetBox.getRootMenu()),
                 ElementsAre ("1 Default (ticked)", "---", "2 Save (off)", "3 Save As...", "---",
                              "[Factory: [Bass: 2000 Sub] --- 1000 Warm]", "[User: 101000 Mine]"));
    // The flat list that next and previous walk puts the loose files of both folders ahead of the
    // sub-folders, so it is not in ascending id order here.
    EXPECT_THAT (toVector (editor->getPresetItemIds()), ElementsAre (1000, 101000, 2000));

    // Factory presets cannot be saved over; user presets can.
    processor.loadPresetFile (processor.getPresetsFolder (false).getChildFile ("Warm.kvp"));
    // The file was loaded through the processor and not through the box, so the menu has to be
    // rebuilt before its Save item reflects the new current file. Index 2 is that item, after
    // Default and the first separator.
    editor->rebuildPresetMenu();
    EXPECT_EQ (describe (*editor->presetBox.getRootMenu())[2], "2 Save (off)");

    processor.loadPresetFile (processor.getPresetsFolder (true).getChildFile ("Mine.kvp"));
    editor->rebuildPresetMenu();
    EXPECT_EQ (describe (*editor->presetBox.getRootMenu())[2], "2 Save");
}

TEST_F (PresetBoxTest, NextAndPreviousCrossEveryBoundary)
{
    // Within a block, from block to block, from the last item to the default
    // preset and from the default preset to the first item.
    std::vector<std::string> forwards;

    // Six files, the default preset and the first file once more make eight steps, so the run
    // shows the wrap at the end as well as the start from the default preset.
    for (int i = 0; i < 8; ++i)
        forwards.push_back (step (true));

    EXPECT_THAT (forwards, ElementsAre ("Another", "Loose", "Bright", "Warm", "alpha", "Mine", "Default", "Another"));

    // The forward run ended on "Another"; this returns to the default preset, from which the first
    // step back must wrap to the last file, "Mine".
    choose (1);
    std::vector<std::string> backwards;

    for (int i = 0; i < 7; ++i)
        backwards.push_back (step (false));

    EXPECT_THAT (backwards, ElementsAre ("Mine", "alpha", "Warm", "Bright", "Loose", "Another", "Default"));
}

TEST_F (PresetBoxTest, WithoutLooseFilesNextStartsAtTheFirstSubFolder)
{
    // With both loose files gone the block at 1000 is empty, so the first id in the list is 2000
    // and next must not assume that 1000 exists.
    preset ("Another.kvp").deleteFile();
    preset ("Loose.kvp").deleteFile();
    editor->rebuildPresetMenu();
    editor->selectCurrentPresetItem();

    EXPECT_EQ (step (true), "Bright");
    // Output is not touched by loading a preset file, so only a real load of the default preset
    // can move it away from 0.9.
    processor.output->setValue (0.9f);

    // Nothing precedes 2000: item 0 stands for the default preset, which also
    // resets what presets leave alone.
    EXPECT_EQ (step (false), "Default");
    EXPECT_EQ (processor.output->getValue(), processor.output->getNormalisedInitialValue());

    // Without any preset file, next does nothing.
    presetsFolder().deleteRecursively();
    editor->rebuildPresetMenu();
    editor->selectCurrentPresetItem();
    // A marker value: had next loaded anything, even the default preset again, gain would no
    // longer be 0.7. The name alone could not show this, as it is "Default" either way.
    processor.gain->setValue (0.7f);
    EXPECT_EQ (step (true), "Default");
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.7f);
}

TEST_F (PresetBoxTest, ModifiedMarkFollowsChangesButNotTheLoadItselfNorTheDefaultPreset)
{
    // The poll is called by hand below so that each check runs at a known moment relative to the
    // grace period.
    choose (2001);
    ASSERT_EQ (editor->presetBox.getText(), "Warm");

    // A change in the 250 ms after a load is the load's own echo (checked
    // only when the grace period still runs after it, however slowly this
    // machine got here).
    processor.gain->setValue (0.9f);
    editor->timerCallback();
    if (processor.isPresetLoadGraceRunning())
        EXPECT_EQ (editor->presetBox.getText(), "Warm");

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! processor.isPresetLoadGraceRunning(); }));
    // A value different from the 0.9 set during the grace period, so that a real change takes
    // place after it has ended.
    processor.gain->setValue (0.8f);
    editor->timerCallback();
    EXPECT_EQ (editor->presetBox.getText(), "Warm*");

    // Save: the name alone again, the file's own name rather than its path.
    editor->presetBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (editor->presetBox.getText(), "Warm");
    // Item 2 is a command and not a preset, so after the save the box has to move from it back to
    // the item of the current file.
    EXPECT_EQ (editor->presetBox.getSelectedId(), 2001);
    EXPECT_FALSE (processor.isPresetModified());
    // Only the leading digits are compared: 0.8f has no exact binary form and may be written with
    // further digits.
    EXPECT_TRUE (preset ("Factory/Warm.kvp").loadFileAsString().contains ("GAIN=\"0.8"));

    // The default item never carries the mark.
    choose (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! processor.isPresetLoadGraceRunning(); }));
    processor.gain->setValue (0.3f);
    // The processor does count the change as a modification. Asserting that first shows that the
    // missing star below is the box's decision and not the lack of a change.
    ASSERT_TRUE (processor.isPresetModified());
    editor->timerCallback();
    EXPECT_EQ (editor->presetBox.getText(), "Default");
    EXPECT_EQ (editor->presetBox.getSelectedId(), 1);
}

TEST_F (PresetBoxTest, AListedFileThatVanishedLoadsNothingAndSaysSo)
{
    choose (2001);
    // Output is moved as well because a load of the default preset in place of the missing file
    // would reset it; the check further down relies on this.
    processor.output->setValue (0.8f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! processor.isPresetLoadGraceRunning(); }));
    processor.gain->setValue (0.9f);
    editor->timerCallback();
    ASSERT_EQ (editor->presetBox.getText(), "Warm*");

    // The menu is deliberately not rebuilt, so 1001 still stands for the deleted file when it is
    // chosen.
    preset ("Loose.kvp").deleteFile();
    choose (1001);

    ASSERT_EQ (dialogs.boxes.size(), 1u);
    EXPECT_EQ (dialogs.boxes[0].title, "ERROR");
    EXPECT_TRUE (dialogs.boxes[0].message.contains ("Loose"));
    EXPECT_FALSE (dialogs.boxes[0].modal);

    // Nothing was loaded, OUTPUT included, and the modification is still shown.
    EXPECT_FLOAT_EQ (processor.output->getValue(), 0.8f);
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.9f);
    EXPECT_EQ (currentPresetName(), "Warm");
    EXPECT_TRUE (processor.isPresetModified());
    EXPECT_EQ (editor->presetBox.getText(), "Warm*");
    // The failed load has also refreshed the list: 1001 is gone although the test never asked for
    // a rebuild.
    EXPECT_FALSE (editor->getPresetItemFiles().contains (preset ("Loose.kvp").getFullPathName()));
    EXPECT_THAT (toVector (editor->getPresetItemIds()), ElementsAre (1000, 2000, 2001, 2002, 3000));
}

TEST_F (PresetBoxTest, ChoosingAFifoOrALinkToDevZeroReturnsAtOnceAndLoadsNothing)
{
    // Listed like any preset; choosing one must neither wait for a writer (the
    // FIFO) nor read without end (/dev/zero).
    ASSERT_TRUE (SpecialFiles::makeFifo (preset ("Fifo.kvp")));
    ASSERT_TRUE (SpecialFiles::makeLink (preset ("Zero.kvp"), SpecialFiles::endlessDevice()));
    // The new editor is built before the old one is released, so for a moment two editors share
    // the processor. The new one has read the folder with both special files in it.
    editor = std::make_unique<DemoEditor> (processor);

    choose (2001);
    ASSERT_EQ (currentPresetName(), "Warm");
    // No preset stores 0.9, so a load from either special file, or a reload of Warm, would show up
    // in gain.
    processor.gain->setValue (0.9f);
    const auto gain = processor.gain->getValue();

    for (const auto* name : { "Fifo.kvp", "Zero.kvp" })
    {
        // Ids follow the sorted position, so they are looked up by path: Another, Fifo, Loose and
        // Zero become 1000 to 1003. The assertion keeps a missing entry, index -1, from being used
        // to read the ids.
        const auto index = editor->getPresetItemFiles().indexOf (preset (name).getFullPathName());
        ASSERT_GE (index, 0) << name;
        choose (editor->getPresetItemIds()[index]);

        EXPECT_FLOAT_EQ (processor.gain->getValue(), gain) << name;
        EXPECT_EQ (currentPresetName(), "Warm") << name;
    }
}

TEST_F (PresetBoxTest, SaveAsAppendsTheExtensionToTheChosenName)
{
    EXPECT_EQ (describe (*editor->presetBox.getRootMenu())[2], "2 Save (off)");

    // On the default preset, save is save-as, starting in the presets folder.
    dialogs.fileToSave = presetsFolder().getChildFile ("name");
    // The answer "name" has no extension. The checks below expect "name.kvp" on disk, in the list
    // and as the current preset, with the box showing the plain name.
    editor->savePreset();
    EXPECT_EQ (dialogs.numChooserCalls, 1);
    EXPECT_EQ (dialogs.lastChooserTitle, "Save as...");
    EXPECT_EQ (dialogs.lastChooserPatterns, "*.kvp");
    EXPECT_EQ (dialogs.lastProposedFile, presetsFolder());
    EXPECT_TRUE (preset ("name.kvp").existsAsFile());
    EXPECT_EQ (currentPresetName(), "name");
    EXPECT_EQ (editor->presetBox.getText(), "name");
    EXPECT_TRUE (editor->getPresetItemFiles().contains (preset ("name.kvp").getFullPathName()));

    // The extension is compared by case and is added, never swapped: "other.kvp" stays as it is,
    // while "name.txt" becomes "name.txt.kvp" and "name.KVP" becomes "name.KVP.kvp".
    const std::pair<const char*, const char*> names[] = {
        { "name.KVP", "name.KVP.kvp" },
        { "other.kvp", "other.kvp" },
        { "name.txt", "name.txt.kvp" },
        { "User/deep", "User/deep.kvp" },
    };

    for (const auto& [chosen, written] : names)
    {
        dialogs.fileToSave = presetsFolder().getChildFile (chosen);
        editor->savePresetAs();
        EXPECT_TRUE (preset (written).existsAsFile()) << chosen;
        EXPECT_EQ (processor.getCurrentPresetFile(), preset (written)) << chosen;
    }

    EXPECT_FALSE (preset ("name.KVP").existsAsFile());
    // The name without its extension must not be left on disk next to "User/deep.kvp".
    EXPECT_FALSE (preset ("User/deep").existsAsFile());
    EXPECT_THAT (dialogs.boxes, IsEmpty());

    // From a loaded preset the proposal is its name in the presets folder.
    choose (2001);
    // An empty file is how the fake chooser reports a cancel. The proposal is still recorded, and
    // nothing is saved.
    dialogs.fileToSave = juce::File();
    editor->savePresetAs();
    // Warm was loaded from the Factory sub-folder, yet the proposal lies at the top of the presets
    // folder.
    EXPECT_EQ (dialogs.lastProposedFile, preset ("Warm.kvp"));
    EXPECT_EQ (currentPresetName(), "Warm");
}

TEST_F (PresetBoxTest, SaveAsOutsideThePresetsFolderWarnsAndStillWrites)
{
    const auto outside = processor.getAppDataFolder().getChildFile ("Elsewhere/kept");
    // Saving does not create missing parent folders, so without this the write would fail and the
    // box would report an error and not the warning.
    outside.getParentDirectory().createDirectory();
    dialogs.fileToSave = outside;
    editor->savePresetAs();

    ASSERT_EQ (dialogs.boxes.size(), 1u);
    EXPECT_EQ (dialogs.boxes[0].title, "Preset file handling");
    EXPECT_TRUE (dialogs.boxes[0].message.contains (presetsFolder().getFullPathName()));
    EXPECT_TRUE (outside.withFileExtension (".kvp").existsAsFile());
    // The menu lists only what lies under the presets folder, so the new file exists but cannot be
    // picked from the box.
    EXPECT_FALSE (editor->getPresetItemFiles().contains (outside.withFileExtension (".kvp").getFullPathName()));
}

TEST_F (PresetBoxTest, ASaveThatCannotBeWrittenIsReported)
{
    choose (2001);
    // The parent folder does not exist and a save does not create it, which makes the write fail.
    const auto target = presetsFolder().getChildFile ("No such folder/kept.kvp");
    dialogs.fileToSave = target;
    editor->savePresetAs();

    ASSERT_EQ (dialogs.boxes.size(), 1u);
    EXPECT_EQ (dialogs.boxes[0].title, "ERROR");
    EXPECT_TRUE (dialogs.boxes[0].message.contains (target.getFullPathName()));
    EXPECT_FALSE (target.existsAsFile());
    EXPECT_EQ (currentPresetName(), "Warm");

    // With no preset file there is nothing to save over: no write, no report.
    choose (1);
    processor.setCurrentPresetFile ({});
    // Without a notification nothing is loaded: the box stands on a file item while the processor
    // has no current file. Had this fallen back to save-as, fileToSave would still name the
    // unwritable target and add a second box.
    editor->presetBox.setSelectedId (1000, juce::dontSendNotification);
    editor->savePreset();
    EXPECT_EQ (dialogs.boxes.size(), 1u);
}

TEST_F (PresetBoxTest, ASaveOverTheCurrentPresetThatFailsIsReportedAndKeepsTheFile)
{
    choose (2001);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! processor.isPresetLoadGraceRunning(); }));
    processor.gain->setValue (0.8f);
    editor->timerCallback();
    ASSERT_EQ (editor->presetBox.getText(), "Warm*");

    const auto warm = preset ("Factory/Warm.kvp");
    // The bytes and the folder listing are taken before the save, to show later that a failed
    // write neither alters the old file nor leaves another one behind.
    juce::MemoryBlock before;
    ASSERT_TRUE (warm.loadFileAsData (before));
    const auto listedBefore = everythingInThePresetsFolder();

    {
        // The disk fills up in the middle of the write.
        ScopedFileSizeLimit limit (64);
        // If the limit could not be set the save would succeed and the checks below would fail for
        // the wrong reason. The inner block ends the limit before the files are read again.
        ASSERT_TRUE (limit.isApplied());
        editor->presetBox.setSelectedId (2, juce::sendNotificationSync);
    }

    ASSERT_EQ (dialogs.boxes.size(), 1u);
    EXPECT_EQ (dialogs.boxes[0].title, "ERROR");
    EXPECT_TRUE (dialogs.boxes[0].message.contains (warm.getFullPathName()));
    EXPECT_FALSE (dialogs.boxes[0].modal);

    juce::MemoryBlock after;
    ASSERT_TRUE (warm.loadFileAsData (after));
    EXPECT_TRUE (after == before);
    EXPECT_EQ (everythingInThePresetsFolder(), listedBefore); // no temporary file left

    // Still the modified Warm, in the processor and in the box.
    EXPECT_EQ (processor.getCurrentPresetFile(), warm);
    EXPECT_TRUE (processor.isPresetModified());
    EXPECT_EQ (editor->presetBox.getText(), "Warm*");
}

TEST_F (PresetBoxTest, SaveAsOffersToCreateAMissingPresetsFolder)
{
    presetsFolder().deleteRecursively();
    dialogs.fileToSave = juce::File();

    struct Row
    {
        // The index of the pressed button: 0 is Yes, 1 is No, 2 is Cancel, and -1 stands for a box
        // closed without a button.
        int answer;
        bool folderCreated;
        // A running total over the rows, since the counter in the dialogs is never reset between
        // them.
        int chooserCalls;
    };

    // Yes has to come last: it creates the folder, and a later row would no longer be asked.
    // Cancel and dismissal stop before the chooser, whereas No goes on to it without creating
    // anything.
    const Row rows[] = { { 2, false, 0 }, { -1, false, 0 }, { 1, false, 1 }, { 0, true, 2 } };

    for (const auto& row : rows)
    {
        dialogs.answerWith ({ row.answer });
        editor->savePresetAs();
        // The chooser is cancelled in every row, so with Yes the folder exists even though no
        // preset was written.
        EXPECT_EQ (presetsFolder().isDirectory(), row.folderCreated) << row.answer;
        EXPECT_EQ (dialogs.numChooserCalls, row.chooserCalls) << row.answer;
    }

    ASSERT_EQ (dialogs.boxes.size(), 4u);
    EXPECT_EQ (dialogs.boxes[0].title, "Settings folder");
    EXPECT_THAT (toVector (dialogs.boxes[0].buttons), ElementsAre ("Yes", "No", "Cancel"));
    EXPECT_TRUE (dialogs.boxes[0].message.contains (presetsFolder().getFullPathName() + ".\r\n\r\n"));
}

TEST_F (PresetBoxTest, AFolderThatCannotBeCreatedIsReportedWithItsPathOnTheClipboard)
{
    presetsFolder().deleteRecursively();
    // A plain file now occupies the folder's path, so creating a directory there must fail even
    // though the answer is Yes.
    presetsFolder().replaceWithText ("a file where the folder should be");
    dialogs.answerWith ({ 0 });

    editor->savePresetAs();

    EXPECT_EQ (dialogs.numChooserCalls, 0);
    // The first box asks whether to create the folder and the second reports the failure. The
    // chooser is not reached.
    ASSERT_EQ (dialogs.boxes.size(), 2u);
    EXPECT_EQ (dialogs.boxes[1].title, "Settings folder");
    EXPECT_TRUE (dialogs.boxes[1].message.contains ("copied in the clipboard"));
    EXPECT_THAT (toVector (dialogs.boxes[1].buttons), ElementsAre ("OK"));
    EXPECT_THAT (toVector (dialogs.clipboard), ElementsAre (presetsFolder().getFullPathName()));
}

TEST_F (PresetBoxTest, DeletingKeepsTheValuesAndLeavesTheBoxOnDefault)
{
    choose (2001);
    const auto gain = processor.gain->getValue();

    dialogs.answerWith ({ 1 }); // Cancel
    editor->deletePreset();
    EXPECT_TRUE (preset ("Factory/Warm.kvp").existsAsFile());

    dialogs.answerWith ({ 0 }); // Yes
    editor->deletePreset();
    // The order matters: the list is read from disk first, then the item of the current file is
    // looked up in it, then the text is updated.
    editor->rebuildPresetMenu();
    editor->selectCurrentPresetItem();
    editor->updatePresetDisplay();

    EXPECT_FALSE (preset ("Factory/Warm.kvp").existsAsFile());
    EXPECT_EQ (dialogs.boxes.back().title, "Presets");
    EXPECT_THAT (toVector (dialogs.boxes.back().buttons), ElementsAre ("Yes", "Cancel"));
    // The processor goes on naming the deleted file and keeps its values. The box has no item for
    // that path any more, and so it falls back to "Default".
    EXPECT_EQ (processor.getCurrentPresetFile(), preset ("Factory/Warm.kvp"));
    EXPECT_FLOAT_EQ (processor.gain->getValue(), gain);
    EXPECT_EQ (editor->presetBox.getSelectedId(), 1);
    EXPECT_EQ (editor->presetBox.getText(), "Default");
}

namespace
{
    /** One save-as or delete driven with every box and chooser answered later, not
        inside the call that opened it, and optionally with the editor closed while
        one of them is open. */
    struct AnsweredLaterRow
    {
        // Serves as the test's name suffix and as the text printed on failure, so it must be
        // unique and made of letters and digits.
        const char* name;
        // folderMissing removes the presets folder before the action starts. deleting runs
        // deletePreset on Warm in place of savePresetAs.
        bool folderMissing, deleting;
        // Button indexes in the order in which the boxes open. An empty list means that a box is
        // dismissed without a button.
        std::vector<int> boxAnswers;
        /** The chooser's answer, relative to the presets folder; "" cancels. */
        const char* chosen;
        /** The title of the box or chooser open when the editor is deleted; "" keeps it. */
        const char* closeAt;
        // The titles of the boxes and choosers expected to open, in order. A closed editor shows
        // here too, as no further step may follow.
        std::vector<std::string> steps;
        /** The file written or deleted, relative to the presets folder, and
            whether it exists at the end. */
        const char* outcome;
        bool outcomeExists;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // the row type. Without it a failure would print the raw bytes of the struct.
    void PrintTo (const AnsweredLaterRow& row, std::ostream* os) { *os << row.name; }

    class PresetBoxAnsweredLaterTest : public PresetBoxTest, public ::testing::WithParamInterface<AnsweredLaterRow>
    {
    protected:
        /** Answers the one box or chooser that is open and returns its title. */
        std::string answerOpenStep()
        {
            if (! dialogs.pendingBoxes.empty())
            {
                // The title is read before the answer is given, because answering can open the
                // next box and change what back() returns.
                const auto title = dialogs.boxes.back().title.toStdString();
                dialogs.answerPendingBox();
                return title;
            }

            // A chooser's answer may open a warning box but no second chooser, so its title can
            // still be read afterwards.
            dialogs.answerPendingChoosers();
            return dialogs.lastChooserTitle.toStdString();
        }

        bool somethingIsOpen() const { return ! dialogs.pendingBoxes.empty() || ! dialogs.pendingChoosers.empty(); }
    };
} // namespace

TEST_P (PresetBoxAnsweredLaterTest, StepsComeInOrderAndAClosedEditorWritesAndDeletesNothing)
{
    const auto& row = GetParam();
    // A save does not create parent folders, so the rows that save to "../Elsewhere" need the
    // folder to be there.
    presetsFolder().getChildFile ("../Elsewhere").createDirectory();

    if (row.folderMissing)
        presetsFolder().deleteRecursively();

    // deletePreset acts on the current preset, so a file has to be loaded first.
    if (row.deleting)
        choose (2001);

    const auto currentBefore = processor.getCurrentPresetFile();
    const auto outcome = presetsFolder().getChildFile (row.outcome);
    // Recorded because the two actions start from opposite states: a save begins without the file,
    // a delete with it.
    const bool existedBefore = outcome.existsAsFile();

    // Must be set before the action starts. From here on boxes and choosers stay pending until the
    // loop answers them, so the call below returns with the first one still open.
    dialogs.holdAnswers = true;
    dialogs.answers.assign (row.boxAnswers.begin(), row.boxAnswers.end());
    dialogs.fileToSave = juce::String (row.chosen).isEmpty() ? juce::File() : presetsFolder().getChildFile (row.chosen);
    row.deleting ? editor->deletePreset() : editor->savePresetAs();

    std::vector<std::string> steps;
    bool closed = false;

    // Answering one step may open the next, so the loop goes on until nothing is pending. A save
    // outside the folder passes through twice, for the chooser and then for the warning.
    while (somethingIsOpen())
    {
        // Nothing is written or deleted before the last answer.
        EXPECT_EQ (outcome.existsAsFile(), existedBefore) << "before step " << steps.size() + 1;

        if (! closed && (dialogs.pendingBoxes.empty() ? dialogs.lastChooserTitle : dialogs.boxes.back().title) == row.closeAt)
        {
            // The open dialog now outlives the editor that asked. Its answer still arrives in the
            // next statement and must neither touch the deleted editor nor write or delete a file.
            editor.reset();
            closed = true;
        }

        steps.push_back (answerOpenStep());
    }

    // Gives work that was posted but not yet run a chance to show itself before the final state is
    // checked.
    runMessageLoop (50);
    // Also catches a row whose closeAt title never came up, which would otherwise pass without
    // testing the closing at all.
    EXPECT_EQ (closed, juce::String (row.closeAt).isNotEmpty());
    EXPECT_EQ (steps, row.steps);
    EXPECT_EQ (outcome.existsAsFile(), row.outcomeExists);
    // Only a written preset creates the missing folder.
    EXPECT_EQ (presetsFolder().isDirectory(), ! row.folderMissing || row.outcomeExists);
    // A written file becomes the current preset when it is in the presets folder.
    const auto writtenOutside = ! outcome.isAChildOf (presetsFolder());
    // Three cases: a delete or an unwritten file leaves the current preset as it was,
    // "../Elsewhere/kept.kvp" gives an empty path, and "User/new.kvp" becomes current.
    const auto expectedCurrent = row.deleting || ! row.outcomeExists ? currentBefore
                                 : writtenOutside                   ? juce::File()
                                                                    : outcome;
    EXPECT_EQ (processor.getCurrentPresetFile().getFullPathName(), expectedCurrent.getFullPathName());

    // A delete shows the box as the folders now are, without further help.
    if (row.deleting && ! closed)
    {
        EXPECT_EQ (editor->presetBox.getText(), row.outcomeExists ? "Warm" : "Default");
    }
}

// The rows that close the editor give answers that would otherwise go through.
// ClosedInSettingsFolder answers Yes just as MissingFolderYes does, yet must stop after one box
// with nothing written. The function at the end turns each row's name into the test's name.
INSTANTIATE_TEST_SUITE_P (
    PresetBox, PresetBoxAnsweredLaterTest,
    ::testing::Values (
        AnsweredLaterRow { "MissingFolderYes", true, false, { 0 }, "new", "", { "Settings folder", "Save as..." }, "new.kvp", true },
        AnsweredLaterRow { "MissingFolderNoThenCancel", true, false, { 1 }, "", "", { "Settings folder", "Save as..." }, "new.kvp", false },
        AnsweredLaterRow { "MissingFolderCancel", true, false, { 2 }, "new", "", { "Settings folder" }, "new.kvp", false },
        AnsweredLaterRow { "MissingFolderDismissed", true, false, {}, "new", "", { "Settings folder" }, "new.kvp", false },
        AnsweredLaterRow { "InsideTheFolder", false, false, {}, "User/new", "", { "Save as..." }, "User/new.kvp", true },
        AnsweredLaterRow { "OutsideWarnsThenWrites", false, false, { 0 }, "../Elsewhere/kept", "", { "Save as...", "Preset file handling" }, "../Elsewhere/kept.kvp", true },
        AnsweredLaterRow { "OutsideWarningDismissedStillWrites", false, false, {}, "../Elsewhere/kept", "", { "Save as...", "Preset file handling" }, "../Elsewhere/kept.kvp", true },
        AnsweredLaterRow { "DeleteYes", false, true, { 0 }, "", "", { "Presets" }, "Factory/Warm.kvp", false },
        AnsweredLaterRow { "DeleteCancel", false, true, { 1 }, "", "", { "Presets" }, "Factory/Warm.kvp", true },
        AnsweredLaterRow { "ClosedInSettingsFolder", true, false, { 0 }, "new", "Settings folder", { "Settings folder" }, "new.kvp", false },
        AnsweredLaterRow { "ClosedInSaveChooser", false, false, {}, "new", "Save as...", { "Save as..." }, "new.kvp", false },
        AnsweredLaterRow { "ClosedInPresetFileHandling", false, false, { 0 }, "../Elsewhere/kept", "Preset file handling", { "Save as...", "Preset file handling" }, "../Elsewhere/kept.kvp", false },
        AnsweredLaterRow { "ClosedInPresetsConfirmation", false, true, { 0 }, "", "Presets", { "Presets" }, "Factory/Warm.kvp", true }),
    [] (const ::testing::TestParamInfo<AnsweredLaterRow>& info) { return std::string (info.param.name); });
