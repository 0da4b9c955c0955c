/*
 * Checks how the impulses folder on disk becomes a popup menu with two parallel lists of item IDs
 * and file paths. The fixture gives each test an empty folder, the helpers fill it, scan() runs
 * the scan, and describe() flattens the menu to text so that a whole result compares as one
 * string. Sub-folders come first in sorted order, the first numbered from 2000, the next from 3000
 * and so on, and loose files follow from 1000. Later tests call ImpulseMenu directly to check path
 * matching, the caps on a listing and the stop request.
 */
#include "engine/PluginFolders.h"
#include "panels/ImpulseFolderScan.h"

#include <gtest/gtest.h>

namespace
{
    /** A fresh impulses folder under the test process's data folder, removed
        again afterwards. */
    class ImpulseFolderScan : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Clears what an interrupted run, or the previous table row when a test calls SetUp
            // itself, has left behind.
            getImpulsesFolder().deleteRecursively();
            // When the framework runs SetUp, a failure here skips the test body. When a test calls
            // it by hand, the assertion only returns from SetUp and the test goes on.
            ASSERT_TRUE (getImpulsesFolder().createDirectory());
        }

        void TearDown() override { getImpulsesFolder().deleteRecursively(); }

        /** Creates (empty) files at paths relative to the impulses folder. */
        static void createFiles (std::initializer_list<const char*> relativePaths)
        {
            // File::create also makes the missing parent folders, so "Factory/Hall.wav" needs no
            // createFolders call first. A failed assertion ends this helper, not the calling test.
            for (const auto* relativePath : relativePaths)
                ASSERT_TRUE (getImpulsesFolder().getChildFile (relativePath).create()) << relativePath;
        }

        // Needed only for folders that hold no files, as createFiles makes the others on its way.
        static void createFolders (std::initializer_list<const char*> names)
        {
            for (const auto* name : names)
                ASSERT_TRUE (getImpulsesFolder().getChildFile (name).createDirectory()) << name;
        }

        /** The menu as text: "Name[id text, id text*] | id text", a star marking
            a ticked item and " | " a separator. */
        static juce::String describe (const juce::PopupMenu& menu, const char* joint = " ")
        {
            juce::StringArray parts;
            // The iterator stays on one menu level by default; sub-menus are reached through the
            // recursion below. It has no current item until next() has returned true.
            juce::PopupMenu::MenuItemIterator items (menu);

            while (items.next())
            {
                const auto& item = items.getItem();

                // The order of the branches matters: separators and sub-menus must be caught
                // before the last branch, which would print them as an ID and a text. Sub-menus
                // pass ", " as their joint, while the top level keeps the plain space.
                if (item.isSeparator)
                    parts.add ("|");
                else if (item.subMenu != nullptr)
                    parts.add (item.text + "[" + describe (*item.subMenu, ", ") + "]");
                else
                    parts.add (juce::String (item.itemID) + ":" + item.text + (item.isTicked ? "*" : ""));
            }

            return parts.joinIntoString (joint);
        }

        // The three outputs of one scan. The entry at index i of ids and the one at index i of
        // paths belong to the same menu item.
        struct Scan
        {
            juce::PopupMenu menu;
            juce::Array<int> ids;
            juce::StringArray paths;
        };

        static Scan scan (const juce::String& currentPath = {})
        {
            Scan result;
            // The outputs start out filled, so a scan that appended instead of replacing would
            // leave "99:stale" in the menu text and fail the comparisons.
            result.menu.addItem (99, "stale");
            result.ids.add (99);
            result.paths.add ("stale");
            scanImpulseFolders (result.menu, result.ids, result.paths, currentPath);
            return result;
        }

        static juce::String pathOf (const char* relativePath)
        {
            return getImpulsesFolder().getChildFile (relativePath).getFullPathName();
        }
    };
} // namespace

TEST_F (ImpulseFolderScan, MenusIdsAndPathsFollowTheFolders)
{
    // One folder tree and what it must give. A count of -1 means that there is no such sub-folder,
    // while 0 means that the folder exists but holds no impulses.
    struct Case
    {
        const char* name;
        std::vector<const char*> folders, files;
        const char* menu;
        std::vector<int> ids;
        int firstCount, secondCount;
    };

    // An empty folder gets no sub-menu but still uses up its thousand IDs: with "a" empty, "B" is
    // the second folder and starts at 3000, and "c" starts at 4000. The row with A.wav and a.wav,
    // like the User and user test below, needs a file system that tells upper from lower case.
    const Case cases[] = {
        { "factory and user",
          {},
          { "Factory/Room.wav", "Factory/Hall.wav", "Factory/Plate.wav", "User/Mine.wav", "User/Yours.wav" },
          "Factory[2000:Hall, 2001:Plate, 2002:Room] User[3000:Mine, 3001:Yours]",
          { 2000, 2001, 2002, 3000, 3001 },
          3,
          2 },
        { "empty folders count, case is ignored in the sort",
          { "a" },
          { "c/Three.wav", "B/Two.wav" },
          "B[3000:Two] c[4000:Three]",
          { 3000, 4000 },
          0,
          1 },
        { "loose file after a separator", {}, { "Factory/Room.wav", "Hall.wav" }, "Factory[2000:Room] | 1000:Hall",
          { 2000, 1000 }, 1, -1 },
        { "loose file alone has no separator", {}, { "Hall.wav" }, "1000:Hall", { 1000 }, -1, -1 },
        { "wildcard ignores case, other files are not listed",
          {},
          { "Factory/Plate.WAV", "Factory/Room.Wav", "Factory/notes.txt", "Factory/wav", "Factory/Hall.wav.bak" },
          "Factory[2000:Plate, 2001:Room]",
          { 2000, 2001 },
          2,
          -1 },
        { "dotted folder name loses its extension", {}, { "My.Rooms/Hall.wav" }, "My[2000:Hall]", { 2000 }, 1, -1 },
        { "hidden folders are skipped", {}, { ".cache/Hall.wav", "User/Mine.wav" }, "User[2000:Mine]", { 2000 }, 1, -1 },
        { "files sort ignoring case with a stable tie-break",
          {},
          { "F/b.wav", "F/A.wav", "F/a.wav", "F/B.wav" },
          "F[2000:A, 2001:a, 2002:B, 2003:b]",
          { 2000, 2001, 2002, 2003 },
          4,
          -1 },
        { "folders without impulses only", { "Factory", "User" }, { "Factory/readme.txt" }, "", {}, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // The framework calls SetUp once for the whole test, so each row has to reset the folder
        // itself, or the files of earlier rows would show up in its menu.
        SetUp();
        for (const auto* folder : c.folders)
            createFolders ({ folder });
        for (const auto* file : c.files)
            createFiles ({ file });

        const auto result = scan();
        EXPECT_EQ (describe (result.menu), c.menu) << c.name;
        EXPECT_EQ (std::vector<int> (result.ids.begin(), result.ids.end()), c.ids) << c.name;
        // Compared with ASSERT because the lists are only usable as a pair while their lengths
        // agree.
        ASSERT_EQ (result.paths.size(), result.ids.size()) << c.name;
        EXPECT_EQ (countFirstFolderImpulses(), c.firstCount) << c.name;
        EXPECT_EQ (countSecondFolderImpulses(), c.secondCount) << c.name;
    }
}

TEST_F (ImpulseFolderScan, PathsAreFullPathsInItemOrder)
{
    createFiles ({ "User/Mine.wav", "Factory/Hall.wav", "Loose.wav" });

    const auto result = scan();
    // The files were created in another order: the paths follow the menu, sorted folders first and
    // loose files last.
    EXPECT_EQ (result.paths, juce::StringArray (pathOf ("Factory/Hall.wav"), pathOf ("User/Mine.wav"),
                                                pathOf ("Loose.wav")));
}

TEST_F (ImpulseFolderScan, MissingFolderGivesEmptyResults)
{
    // Removes the folder that SetUp made. The scan must still clear the stale entries, and a
    // current path that names nothing listed must do no harm.
    getImpulsesFolder().deleteRecursively();

    const auto result = scan (pathOf ("Factory/Hall.wav"));
    EXPECT_TRUE (result.menu.getNumItems() == 0);
    EXPECT_TRUE (result.ids.isEmpty());
    EXPECT_TRUE (result.paths.isEmpty());
    EXPECT_EQ (countFirstFolderImpulses(), -1);
    EXPECT_EQ (countSecondFolderImpulses(), -1);
}

TEST_F (ImpulseFolderScan, CurrentPathTicksOneItem)
{
    createFiles ({ "Factory/Hall.wav", "Factory/Room.wav", "User/Room.wav", "user/Room.wav", "Loose.wav" });

    EXPECT_EQ (describe (scan (pathOf ("Factory/Room.wav")).menu),
               "Factory[2000:Hall, 2001:Room*] User[3000:Room] user[4000:Room] | 1000:Loose");
    EXPECT_EQ (describe (scan (pathOf ("Loose.wav")).menu),
               "Factory[2000:Hall, 2001:Room] User[3000:Room] user[4000:Room] | 1000:Loose*");
    // Another spelling ticks the one listed item it names; of two spellings
    // that are both listed, the exact one wins.
    EXPECT_EQ (describe (scan (pathOf ("FACTORY/hall.WAV")).menu),
               "Factory[2000:Hall*, 2001:Room] User[3000:Room] user[4000:Room] | 1000:Loose");
    EXPECT_EQ (describe (scan (pathOf ("user/Room.wav")).menu),
               "Factory[2000:Hall, 2001:Room] User[3000:Room] user[4000:Room*] | 1000:Loose");
    // An empty current path ticks nothing.
    EXPECT_EQ (describe (scan ("").menu),
               "Factory[2000:Hall, 2001:Room] User[3000:Room] user[4000:Room] | 1000:Loose");
}

TEST_F (ImpulseFolderScan, FindPathPrefersTheExactSpelling)
{
    const juce::StringArray paths { "/a/User/Hall.wav", "/a/user/Hall.wav" };

    // The exact match at index 1 wins although index 0 already matches when case is ignored. With
    // no exact match, the next line gets the first entry that matches without case. A path lacking
    // its extension, or an empty one, gives -1.
    EXPECT_EQ (ImpulseMenu::findPath (paths, "/a/user/Hall.wav"), 1);
    EXPECT_EQ (ImpulseMenu::findPath (paths, "/A/USER/hall.wav"), 0);
    EXPECT_EQ (ImpulseMenu::findPath (paths, "/a/User/Hall"), -1);
    EXPECT_EQ (ImpulseMenu::findPath (paths, ""), -1);
}

TEST_F (ImpulseFolderScan, ListingStopsAtTheCapsAndSortsWhatItTook)
{
    // 1500 impulses and 20 other files in the first folder, two in the second.
    for (int i = 0; i < 1500; ++i)
        createFiles ({ juce::String ("Big/" + juce::String (i).paddedLeft ('0', 4) + ".wav").toRawUTF8() });
    for (int i = 0; i < 20; ++i)
        createFiles ({ juce::String ("Big/notes" + juce::String (i) + ".txt").toRawUTF8() });
    createFiles ({ "Small/a.wav", "Small/b.wav" });

    // Asked before each entry read, of whatever kind (listing the loose files
    // reads past the two sub-folders): the first folder's listing ends at its
    // 1000th impulse, long before its 1520 entries.
    int entriesRead = 0;
    // Returning false lets the listing go on; the callback is used here just to count the entries
    // read.
    const auto listing = ImpulseMenu::readListing ([&] { ++entriesRead; return false; });
    // The bound is made up of 1000 impulses, at most 20 text files met on the way, 2 files in
    // Small, 2 sub-folders seen while listing folders and the same 2 while listing loose files.
    // The final 1 is there because the comparison is strict.
    EXPECT_LT (entriesRead, 1000 + 20 + 2 + 2 + 2 + 1);

    ASSERT_EQ (listing.folders.size(), 2u);
    const auto& big = listing.folders[0].impulses;
    EXPECT_EQ (big.size(), 1000);
    EXPECT_EQ (listing.countImpulses (0), 1000);
    EXPECT_EQ (listing.countImpulses (1), 2);
    // An index past the last folder gives -1, not 0.
    EXPECT_EQ (listing.countImpulses (2), -1);

    // What was taken is distinct, from that folder and sorted.
    for (int i = 1; i < big.size(); ++i)
        EXPECT_LT (big[i - 1].compareIgnoreCase (big[i]), 0) << i;
    for (const auto& path : big)
        ASSERT_TRUE (juce::File (path).getParentDirectory() == getImpulsesFolder().getChildFile ("Big")
                     && path.endsWith (".wav"))
            << path;

    const auto result = scan();
    EXPECT_EQ (result.ids.size(), 1002);
    // The cap of 1000 is what keeps a folder inside its own ID range: the last of the big folder's
    // items gets 2000 + 999 = 2999, and the second folder begins right after it at 3000.
    EXPECT_EQ (result.ids[999], 2999);
    EXPECT_EQ (result.ids[1000], 3000);
    EXPECT_EQ (countFirstFolderImpulses(), 1000);
    EXPECT_EQ (countSecondFolderImpulses(), 2);

    // A stop request ends the listing at once.
    entriesRead = 0;
    // The first ten calls return false and the eleventh asks to stop. The bound leaves room for
    // three more calls while the listing winds up, and a count of -1 would also pass the last
    // check.
    const auto stopped = ImpulseMenu::readListing ([&] { return ++entriesRead > 10; });
    EXPECT_LE (entriesRead, 11 + 3);
    EXPECT_LE (stopped.countImpulses (0), 10);
}

TEST_F (ImpulseFolderScan, AtMostAHundredFoldersAreListed)
{
    // 101 folders with one impulse each; loose files are capped the same way.
    for (int k = 0; k <= 100; ++k)
        createFiles ({ juce::String ("More" + juce::String (k).paddedLeft ('0', 3) + "/x.wav").toRawUTF8() });
    for (int i = 0; i < 1001; ++i)
        createFiles ({ juce::String ("Loose" + juce::String (i).paddedLeft ('0', 4) + ".wav").toRawUTF8() });

    const auto result = scan();
    // One of the 101 folders and one of the 1001 loose files must be left out. Which ones is not
    // checked, since that may depend on the order in which the disk returns them.
    ASSERT_EQ (result.ids.size(), 100 + 1000);

    // Sorted folders, each at its own thousand; then the loose files.
    for (int k = 0; k < 100; ++k)
    {
        // With one impulse per folder, index k is also the folder's index: the hundredth folder's
        // item has ID 2000 + 1000 * 99 = 101000.
        EXPECT_EQ (result.ids[k], 2000 + 1000 * k);
        if (k > 0)
        {
            EXPECT_LT (result.paths[k - 1].compareIgnoreCase (result.paths[k]), 0);
        }
    }

    // The loose files come after the 100 folder items and fill 1000 to 1999, just below the first
    // folder's range.
    EXPECT_EQ (result.ids[100], 1000);
    EXPECT_EQ (result.ids.getLast(), 1999);
}
