/*
 * Checks that a file is replaced as a whole or not at all. A table of things that may already
 * stand at the target's name drives one parameterised test of successful replacement, each case in
 * a temporary folder of its own. Two further tests cover writes that fail, are abandoned or are
 * discarded, and targets that cannot be replaced; they compare the folder's file names as well as
 * contents, so a leftover temporary file shows too.
 */
#include "velk/files/ReplacingFileWriter.h"

#include "support/ScopedFileSizeLimit.h"
#include "support/SpecialFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using juce::velk::ReplacingFileWriter;

namespace
{
    namespace fs = std::filesystem;

    // symlink_status does not follow links, so a link still standing at the name is reported as a
    // link, even when a regular file lies behind it.
    fs::file_type typeOf (const juce::File& file)
    {
        return fs::symlink_status (file.getFullPathName().toStdString()).type();
    }

    struct TargetCase
    {
        const char* name;
        /** Puts something at the target's name (or nothing). */
        std::function<void (const TemporaryFolder&, const juce::File&)> make;
    };

    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // the object's raw bytes.
    void PrintTo (const TargetCase& c, std::ostream* stream) { *stream << c.name; }

    const TargetCase targetCases[] = {
        { "Missing", [] (auto&, auto&) {} },
        { "ExistingFile", [] (auto&, auto& t) { ASSERT_TRUE (t.replaceWithText ("an older and longer text")); } },
        // Opening a FIFO to write waits for a reader, or feeds the bytes to one.
        { "Fifo", [] (auto&, auto& t) { ASSERT_TRUE (SpecialFiles::makeFifo (t)); } },
        { "LinkToAFifo", [] (auto& f, auto& t)
          {
              ASSERT_TRUE (SpecialFiles::makeFifo (f / "elsewhere"));
              ASSERT_TRUE (SpecialFiles::makeLink (t, f / "elsewhere"));
          } },
        // Writing through this link would pour the bytes away, and a reader of
        // it would never reach an end.
        { "LinkToDevZero", [] (auto&, auto& t) { ASSERT_TRUE (SpecialFiles::makeLink (t, SpecialFiles::endlessDevice())); } },
        { "LinkToAnotherFile", [] (auto& f, auto& t)
          {
              ASSERT_TRUE ((f / "linked").replaceWithText ("stays"));
              ASSERT_TRUE (SpecialFiles::makeLink (t, f / "linked"));
          } },
    };

    struct ReplacingFileWriterTargets : ::testing::TestWithParam<TargetCase>
    {
        TemporaryFolder folder;
        // Built from folder, so it must stay declared after it: members are initialised in the
        // order of their declaration.
        juce::File target = folder / "kalvora_preferences.xml";
    };
} // namespace

TEST_P (ReplacingFileWriterTargets, PutsARegularFileWithExactlyTheBytesAtTheNameWithoutOpeningIt)
{
    GetParam().make (folder, target);

    // The quotes and the CR LF ending would show any escaping or line-ending conversion in the
    // comparison below.
    const juce::String text ("<KALVORA_PREFERENCES SIZE=\"1.25\"/>\r\n");
    ASSERT_TRUE (ReplacingFileWriter::replaceWithText (target, text));

    EXPECT_EQ (typeOf (target), fs::file_type::regular);
    EXPECT_EQ (target.loadFileAsString(), text);

    // Nothing behind a link was touched, and no temporary file is left.
    if ((folder / "linked").exists())
    {
        EXPECT_EQ ((folder / "linked").loadFileAsString(), "stays");
    }

    for (const auto& name : folder.fileNames())
        EXPECT_FALSE (name.endsWith (".part")) << name;
}

// The names become part of the test names, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P (Targets, ReplacingFileWriterTargets, ::testing::ValuesIn (targetCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ReplacingFileWriter, AFailedOrAbandonedWriteLeavesTheOldFileAsItWas)
{
    TemporaryFolder folder;
    const auto target = folder / "preset.kvp";
    const juce::String old ("the preset the user had");
    ASSERT_TRUE (target.replaceWithText (old));

    // Call this only once the writer's block has closed, because a writer that is still alive may
    // still hold its temporary file.
    const auto unchanged = [&] (const char* what)
    {
        EXPECT_EQ (target.loadFileAsString(), old) << what;
        EXPECT_EQ (folder.fileNames(), juce::StringArray ("preset.kvp")) << what << ": no temporary file is left";
    };

    {
        // A disk that fills up in the middle: the write is cut short.
        const juce::MemoryBlock big (64 * 1024, true);
        // Starts as true so that only a false returned by replace can pass. It is declared outside
        // the inner braces because they end the limit's lifetime before the result is judged and
        // the files are read back.
        bool replaced = true;
        {
            ScopedFileSizeLimit limit (1000);
            ASSERT_TRUE (limit.isApplied());
            replaced = ReplacingFileWriter::replace (target, big.getData(), big.getSize());
        }
        EXPECT_FALSE (replaced);
        unchanged ("cut short");
    }

    {
        // Four bytes are accepted, but the block ends without commit, so the destructor alone has
        // to drop them.
        ReplacingFileWriter writer (target);
        ASSERT_TRUE (writer.isOpen());
        EXPECT_TRUE (writer.write ("half", 4));
        EXPECT_EQ (writer.getNumBytesWritten(), 4);
    }
    unchanged ("abandoned");

    {
        ReplacingFileWriter writer (target);
        EXPECT_TRUE (writer.write ("discarded", 9));
        writer.discard();
        EXPECT_FALSE (writer.isOpen());
        // A commit after discard has to report failure, since nothing is left to put at the name.
        EXPECT_FALSE (writer.commit());
    }
    unchanged ("discarded");
}

TEST (ReplacingFileWriter, RefusesWhatCannotTakeTheName)
{
    TemporaryFolder folder;

    // A folder at the target's name stays a folder, with what it holds.
    const auto folderTarget = folder / "Factory";
    ASSERT_TRUE (folderTarget.createDirectory());
    // The file inside lets the test tell a folder that was left alone from one that was removed
    // and made again.
    ASSERT_TRUE (folderTarget.getChildFile ("inside.kvp").replaceWithText ("kept"));
    EXPECT_FALSE (ReplacingFileWriter::replaceWithText (folderTarget, "text"));
    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_EQ (folderTarget.getChildFile ("inside.kvp").loadFileAsString(), "kept");

    // No folder to write in, or no name: nothing is created anywhere.
    const auto inMissingFolder = (folder / "missing").getChildFile ("preset.kvp");
    // The constructor has no result to return, so a missing parent folder shows through isOpen.
    EXPECT_FALSE (ReplacingFileWriter (inMissingFolder).isOpen());
    EXPECT_FALSE (ReplacingFileWriter::replaceWithText (inMissingFolder, "text"));
    EXPECT_FALSE (ReplacingFileWriter::replaceWithText (juce::File(), "text"));
    // Factory and its inside.kvp still exist here; the list is empty because fileNames leaves out
    // sub-folders and what they hold.
    EXPECT_EQ (folder.fileNames(), juce::StringArray());
}
