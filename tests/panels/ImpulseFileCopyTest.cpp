#include "panels/ImpulseFileCopy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace
{
    class ImpulseFileCopyTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
        void TearDown() override { folder.deleteRecursively(); }

        juce::File write (const char* relativePath, const char* text)
        {
            const auto file = folder.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (file.replaceWithText (text));
            return file;
        }

        juce::StringArray namesIn (const char* relativePath) const
        {
            juce::StringArray names;
            for (const auto& f : folder.getChildFile (relativePath).findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("kalvora-copy-" + juce::Uuid().toString());
    };
} // namespace

TEST_F (ImpulseFileCopyTest, ReplacesTheTargetOnlyWithACompleteCopy)
{
    const auto source = write ("in/Hall.wav", "new impulse");
    const auto target = write ("User/Hall.wav", "old impulse");

    EXPECT_TRUE (ImpulseFileCopy::copyFileReplacing (source, target));
    EXPECT_EQ (target.loadFileAsString(), "new impulse");
    EXPECT_EQ (source.loadFileAsString(), "new impulse");
    EXPECT_EQ (namesIn ("User"), juce::StringArray { "Hall.wav" });

    // A new name is simply created.
    EXPECT_TRUE (ImpulseFileCopy::copyFileReplacing (source, folder.getChildFile ("User/Room.wav")));
    EXPECT_EQ (namesIn ("User"), juce::StringArray ({ "Hall.wav", "Room.wav" }));
}

TEST_F (ImpulseFileCopyTest, FailureLeavesTheTargetAndNoTemporaryFile)
{
    const auto source = write ("in/Hall.wav", "new impulse");
    const auto target = write ("User/Hall.wav", "old impulse");

    struct Case
    {
        const char* name;
        juce::File from, to;
    };

    ASSERT_TRUE (folder.getChildFile ("User/Plate.wav/inside").createDirectory());
    const auto fifo = folder.getChildFile ("in/Pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("in/Zero.wav");
    std::filesystem::create_symlink ("/dev/zero", zero.getFullPathName().toStdString());

    for (const auto& c : { Case { "source missing", folder.getChildFile ("in/Gone.wav"), target },
                           Case { "source is a FIFO", fifo, target },
                           Case { "source links to a device", zero, target },
                           Case { "source is a folder", folder.getChildFile ("in"), target },
                           Case { "target is a folder", source, folder.getChildFile ("User/Plate.wav") },
                           Case { "target folder missing", source, folder.getChildFile ("Nowhere/Hall.wav") } })
    {
        EXPECT_FALSE (ImpulseFileCopy::copyFileReplacing (c.from, c.to)) << c.name;
        EXPECT_EQ (target.loadFileAsString(), "old impulse") << c.name;
        EXPECT_EQ (namesIn ("User"), juce::StringArray ({ "Hall.wav", "Plate.wav" })) << c.name;
        EXPECT_TRUE (folder.getChildFile ("User/Plate.wav/inside").isDirectory()) << c.name;
    }

    EXPECT_FALSE (folder.getChildFile ("Nowhere").exists());
}

TEST_F (ImpulseFileCopyTest, SameFileIsFoundUnderAnySpelling)
{
    const auto file = write ("User/Hall.wav", "x");
    const auto other = write ("user/Hall.wav", "x"); // another folder where names are case-sensitive
    std::filesystem::create_directory_symlink (folder.getChildFile ("User").getFullPathName().toStdString(),
                                               folder.getChildFile ("link").getFullPathName().toStdString());

    EXPECT_TRUE (ImpulseFileCopy::isSameFile (file, file));
    EXPECT_TRUE (ImpulseFileCopy::isSameFile (file, folder.getChildFile ("link/Hall.wav")));
    EXPECT_TRUE (ImpulseFileCopy::isSameFile (file, juce::File (folder.getFullPathName() + "/User/../User/Hall.wav")));
    EXPECT_FALSE (ImpulseFileCopy::isSameFile (file, other));
    EXPECT_FALSE (ImpulseFileCopy::isSameFile (file, folder.getChildFile ("User/Missing.wav")));
    EXPECT_TRUE (ImpulseFileCopy::isSameFile (folder.getChildFile ("Missing.wav"), folder.getChildFile ("Missing.wav")));
}

TEST_F (ImpulseFileCopyTest, StreamCopyTakesExactlyTheCheckedBytes)
{
    const auto target = write ("User/Hall.wav", "old impulse");
    const juce::String text ("0123456789");

    struct Case
    {
        const char* name;
        juce::int64 numBytes;
        bool stop, copied;
    };

    // A source holding more or less than was checked is another file now.
    for (const auto& c : { Case { "exact", 10, false, true }, Case { "grew", 9, false, false },
                           Case { "shrank", 11, false, false }, Case { "stopped", 10, true, false } })
    {
        juce::MemoryInputStream source (text.toRawUTF8(), (size_t) text.length(), false);
        EXPECT_EQ (ImpulseFileCopy::copyStreamReplacing (source, c.numBytes, target, [&] { return c.stop; }), c.copied)
            << c.name;
        EXPECT_EQ (target.loadFileAsString(), c.copied ? text : "old impulse") << c.name;
        EXPECT_EQ (namesIn ("User"), juce::StringArray { "Hall.wav" }) << c.name;
        target.replaceWithText ("old impulse");
    }
}
