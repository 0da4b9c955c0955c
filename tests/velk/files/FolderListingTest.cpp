#include "velk/files/FolderListing.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using juce::velk::FolderListing;

namespace
{
    /** 1500 files ".kvp", 200 files ".txt" and 20 sub-folders. */
    class FolderListingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            for (int i = 0; i < 1500; ++i)
                ASSERT_TRUE ((folder / (juce::String (i).paddedLeft ('0', 4) + ".kvp")).create());

            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE ((folder / ("notes" + juce::String (i) + ".txt")).create());

            for (int i = 0; i < 20; ++i)
                ASSERT_TRUE ((folder / ("Folder" + juce::String (i))).createDirectory());
        }

        static bool isPreset (const juce::File& file) { return file.hasFileExtension ("kvp"); }

        TemporaryFolder folder;
        int entriesRead = 0;
        std::function<bool()> countEntries = [this]
        {
            ++entriesRead;
            return false;
        };
    };
} // namespace

// Asked before each entry it reads: the listing ends at its 1000th preset,
// having passed at most the other 220 entries, not at the folder's 1720.
TEST_F (FolderListingTest, ReadingStopsAtTheCap)
{
    const auto presets = FolderListing::readFirst (folder.get(), juce::File::findFiles, 1000, isPreset,
                                                   FolderListing::readToTheEnd, countEntries);
    EXPECT_EQ (presets.size(), 1000);
    EXPECT_LE (entriesRead, 1000 + 220);

    // Distinct files of the wanted kind, in the order the file system lists them.
    juce::Array<juce::File> listed;

    for (const auto& entry : juce::RangedDirectoryIterator (folder.get(), false, "*.kvp"))
        if (listed.size() < 1000)
            listed.add (entry.getFile());

    EXPECT_EQ (presets, listed);
}

// Looking for what the folder barely holds reads no more than the bound, so a
// folder of a million files costs what a listing of the bound costs.
TEST_F (FolderListingTest, ReadingStopsAtTheBoundWhateverItFinds)
{
    const auto folders =
        FolderListing::readFirst (folder.get(), juce::File::findDirectories, 100, {}, 50, countEntries);
    EXPECT_LE (entriesRead, 51);
    EXPECT_LE (folders.size(), 20);

    for (const auto& f : folders)
        EXPECT_TRUE (f.isDirectory()) << f.getFullPathName();

    // Read to the end, every sub-folder is found among the 1720 entries.
    EXPECT_EQ (FolderListing::readFirst (folder.get(), juce::File::findDirectories, 100).size(), 20);
}

TEST_F (FolderListingTest, AMissingFolderOrAStopGivesWhatWasTaken)
{
    EXPECT_TRUE (FolderListing::readFirst (folder / "missing", juce::File::findFiles, 10).isEmpty());

    const auto stopped = FolderListing::readFirst (folder.get(), juce::File::findFiles, 1000, {},
                                                   FolderListing::readToTheEnd, [this] { return ++entriesRead > 10; });
    EXPECT_LE (stopped.size(), 10);
    EXPECT_EQ (entriesRead, 11);
}

// Names come from the disk as bytes. One holding a stray UTF-8 continuation
// byte (a Latin-1 "°", as archives from other systems carry) or a Latin-1
// lead byte is passed over before it becomes text: the framework's own
// iterator measured such a name short and copied it whole past its buffer.
// Every well-formed name is found, a leading "~" or a newline included (the
// caller's rule decides what it offers), joined to the folder as text.
TEST (FolderListing, NamesThatAreNotWellFormedUtf8ArePassedOverUnread)
{
    TemporaryFolder folder;
    const std::filesystem::path root (folder.get().getFullPathName().toStdString());

    for (const auto* name : { "Room 5\xb0 with a long enough name to pass any small-string buffer.wav",
                              "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80.wav",
                              "Caf\xe9.wav", "ok.wav", "~tilde.wav", "line\nbreak.wav", "Caf\xc3\xa9.wav" })
        std::ofstream (root / name).put ('x');

    std::filesystem::create_directory (root / "Sub\xb0");
    std::filesystem::create_directory (root / "Sub");

    juce::StringArray files, folders;

    for (const auto& file : FolderListing::readFirst (folder.get(), juce::File::findFiles, 100))
    {
        EXPECT_EQ (file.getParentDirectory(), folder.get());
        files.add (file.getFileName());
    }

    for (const auto& sub : FolderListing::readFirst (folder.get(), juce::File::findDirectories, 100))
        folders.add (sub.getFileName());

    files.sort (false);
    const juce::StringArray expected { juce::String::fromUTF8 ("Caf\xc3\xa9.wav"), "line\nbreak.wav", "ok.wav", "~tilde.wav" };
    EXPECT_EQ (files, expected);
    EXPECT_EQ (folders, juce::StringArray (juce::String ("Sub")));

    // The temporary folder's own clean-up lists through the framework, which
    // these names would overrun.
    std::filesystem::remove_all (root);
}
