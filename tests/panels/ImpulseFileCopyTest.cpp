/*
 * Tests how impulse files are brought into a user folder: a plain replacing copy, a copy from a
 * stream of known length, an identity check between paths, and an import that validates a file and
 * copies the part that was checked. The tests share one promise, that the target holds either its
 * old contents or a complete copy, with no temporary file left beside it. They therefore put an
 * old file in place, run the copy, and then read the target and list its folder. POSIX calls build
 * the awkward sources: pipes, device links, sparse files and files changed during the copy.
 */
#include "panels/ImpulseFileCopy.h"

#include "support/ImpulseFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Gives each test its own folder. Sources are kept apart from the User folder that holds the
    // targets, so listing User shows the targets and anything a copy left behind.
    class ImpulseFileCopyTest : public ::testing::Test
    {
    protected:
        // A fatal failure here keeps the test body from running without its folder.
        void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
        // Symbolic links are not followed by default, so the links some tests make are removed
        // without touching what they point to.
        void TearDown() override { folder.deleteRecursively(); }

        // Creates the parent folders as well, so a test can name a nested path straight away. A
        // file already there is replaced.
        juce::File write (const char* relativePath, const char* text)
        {
            const auto file = folder.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (file.replaceWithText (text));
            return file;
        }

        // Lists one level, with folders and hidden files included, so a leftover temporary file
        // shows up whatever it is called.
        juce::StringArray namesIn (const char* relativePath) const
        {
            juce::StringArray names;
            for (const auto& f : folder.getChildFile (relativePath).findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (f.getFileName());
            // The order of a directory listing is not defined, so it is sorted before being
            // compared with a fixed list.
            names.sort (false);
            return names;
        }

        // The random part of the name keeps test runs going on at the same time out of each
        // other's files.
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
    // The source must survive, which tells a copy from a move.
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

    // The folder standing in the target's place has something inside it, so a copy that cleared
    // the way first would be noticed.
    ASSERT_TRUE (folder.getChildFile ("User/Plate.wav/inside").createDirectory());
    const auto fifo = folder.getChildFile ("in/Pipe.wav");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a copy
    // that simply opened it would hang the test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("in/Zero.wav");
    // The link has an ordinary name but leads to a device that never runs out of bytes, so reading
    // to the end would not finish.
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
        // The cases share one target folder, so this also shows that no earlier case left anything
        // behind. Plate.wav is the folder made above.
        EXPECT_EQ (namesIn ("User"), juce::StringArray ({ "Hall.wav", "Plate.wav" })) << c.name;
        EXPECT_TRUE (folder.getChildFile ("User/Plate.wav/inside").isDirectory()) << c.name;
    }

    // A missing target folder is a failure and is not created along the way.
    EXPECT_FALSE (folder.getChildFile ("Nowhere").exists());
}

TEST_F (ImpulseFileCopyTest, SameFileIsFoundUnderAnySpelling)
{
    const auto file = write ("User/Hall.wav", "x");
    const auto other = write ("user/Hall.wav", "x"); // another folder where names are case-sensitive
    // Gives the same file a second path through a linked folder, which comparing the path strings
    // alone could not match.
    std::filesystem::create_directory_symlink (folder.getChildFile ("User").getFullPathName().toStdString(),
                                               folder.getChildFile ("link").getFullPathName().toStdString());

    EXPECT_TRUE (ImpulseFileCopy::isSameFile (file, file));
    EXPECT_TRUE (ImpulseFileCopy::isSameFile (file, folder.getChildFile ("link/Hall.wav")));
    EXPECT_TRUE (ImpulseFileCopy::isSameFile (file, juce::File (folder.getFullPathName() + "/User/../User/Hall.wav")));
    // Equal contents and names differing in case are not enough to make two files the same.
    EXPECT_FALSE (ImpulseFileCopy::isSameFile (file, other));
    EXPECT_FALSE (ImpulseFileCopy::isSameFile (file, folder.getChildFile ("User/Missing.wav")));
    // Neither path exists, so there is nothing on disk to compare, and equal paths have to be
    // enough.
    EXPECT_TRUE (ImpulseFileCopy::isSameFile (folder.getChildFile ("Missing.wav"), folder.getChildFile ("Missing.wav")));
}

TEST_F (ImpulseFileCopyTest, StreamCopyTakesExactlyTheCheckedBytes)
{
    const auto target = write ("User/Hall.wav", "old impulse");
    const juce::String text ("0123456789");

    struct Case
    {
        const char* name;
        // The length the caller claims to have checked, held against the 10 bytes the stream
        // really has.
        juce::int64 numBytes;
        bool stop, copied;
    };

    // A source holding more or less than was checked is another file now.
    for (const auto& c : { Case { "exact", 10, false, true }, Case { "grew", 9, false, false },
                           Case { "shrank", 11, false, false }, Case { "stopped", 10, true, false } })
    {
        // Built anew for each case because reading moves its position. It refers to the bytes of
        // text without copying them, so text has to outlive it.
        juce::MemoryInputStream source (text.toRawUTF8(), (size_t) text.length(), false);
        // With 9 a byte is left over, and with 11 the stream ends one short; both must be refused.
        // The callback returning true abandons the copy even though the length is right.
        EXPECT_EQ (ImpulseFileCopy::copyStreamReplacing (source, c.numBytes, target, [&] { return c.stop; }), c.copied)
            << c.name;
        EXPECT_EQ (target.loadFileAsString(), c.copied ? text : "old impulse") << c.name;
        EXPECT_EQ (namesIn ("User"), juce::StringArray { "Hall.wav" }) << c.name;
        // The exact case replaces the target, so the old text is put back for the next one.
        target.replaceWithText ("old impulse");
    }
}

//==============================================================================
namespace
{
    /** Bytes the file takes on disk, which for a sparse file is far less than
        its size. */
    juce::int64 diskUseOf (const juce::File& file)
    {
        struct stat info {};
        // st_blocks counts units of 512 bytes, whatever block size the file system uses. A failed
        // call gives -1.
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::int64) info.st_blocks * 512 : -1;
    }

    /** Writes bytes at a position of an existing file, without truncating it. */
    bool writeAt (const juce::File& file, juce::int64 position, const void* data, size_t numBytes)
    {
        // Opened without a create flag, so the file has to exist already. Writing past its end is
        // allowed and leaves a hole that reads as zeros.
        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
        if (descriptor < 0)
            return false;
        const auto written = ::pwrite (descriptor, data, numBytes, (off_t) position);
        ::close (descriptor);
        // A short write counts as a failure, not just an error result.
        return written == (ssize_t) numBytes;
    }

    /** One second of seeded stereo noise at 48 kHz in 16 bits: 192000 bytes of
        samples, three pieces of the copy. */
    juce::File writeSecondOfWav (ImpulseFiles& files, const juce::String& name)
    {
        return files.write (name, ImpulseFiles::decayingNoise (2, 48000, 12000.0, 7), 48000.0, ImpulseFiles::Format::wav, 16);
    }

    // Returns an empty block if the file cannot be opened, and a shorter one if it ends early, so
    // a caller that indexes into the result has to check its size first.
    juce::MemoryBlock bytesOf (const juce::File& file, juce::int64 start, juce::int64 numBytes)
    {
        juce::MemoryBlock block;
        juce::FileInputStream in (file);
        if (in.openedOk() && in.setPosition (start))
            in.readIntoMemoryBlock (block, (ssize_t) numBytes);
        return block;
    }
} // namespace

// A one-second WAV followed by 3 GiB of anything (a hole here, cheap on disk)
// was copied whole, as a fully allocated 3 GiB file: only its chunks before the
// samples and the samples themselves were ever checked. The copy now holds just
// those, with its sizes written to match, and reads as the same second of audio.
TEST_F (ImpulseFileCopyTest, ADroppedWavIsCopiedOnlyAsFarAsItWasChecked)
{
    ImpulseFiles files;
    const auto source = writeSecondOfWav (files, "Huge");
    const auto checked = juce::velk::AudioFileValidator::validateFile (source);
    ASSERT_TRUE (checked.accepted) << checked.reason;
    const auto wavBytes = source.getSize();
    // 48000 frames of 2 channels at 2 bytes are 192000 bytes. They must be the last thing in the
    // file, so that wavBytes marks where the checked part ends.
    ASSERT_EQ (checked.description.dataOffset + 192000, wavBytes);

    // 3 GiB further on, a few bytes that look like another chunk.
    const juce::int64 hole = (juce::int64) 3 << 30;
    // Four letters of chunk name, a little-endian size of 4 and four bytes of content make 12. The
    // length is given explicitly because the text contains zero bytes.
    ASSERT_TRUE (writeAt (source, wavBytes + hole, "LIST\x04\0\0\0junk", 12));
    const auto sourceBytes = source.getSize();
    ASSERT_EQ (sourceBytes, wavBytes + hole + 12);

    const auto target = folder.getChildFile ("User/Huge.wav");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    const auto import = ImpulseFileCopy::importImpulse (source, target, 10.0);
    ASSERT_EQ (import.outcome, ImpulseFileCopy::Import::Outcome::copied) << import.reason;

    std::cout << "[ figures  ] source " << sourceBytes << " bytes (" << diskUseOf (source) << " on disk), copy "
              << target.getSize() << " bytes (" << diskUseOf (target) << " on disk)" << std::endl;

    // 192000 is even, so no pad byte is added and the copy ends exactly where the samples do.
    EXPECT_EQ (target.getSize(), wavBytes);
    // The 64 KiB allow for the file system rounding up to whole blocks; a copy that had written
    // out the hole would be over by gigabytes.
    EXPECT_LE (diskUseOf (target), wavBytes + 64 * 1024);
    // The header matches as well, because the sizes in it already described the file as it was
    // before the tail was added.
    EXPECT_TRUE (bytesOf (target, 0, wavBytes) == bytesOf (source, 0, wavBytes));

    const auto copied = juce::velk::AudioFileValidator::validateFile (target);
    ASSERT_TRUE (copied.accepted) << copied.reason;
    EXPECT_EQ (copied.description.numFrames, 48000);
    EXPECT_EQ (copied.description.dataOffset, checked.description.dataOffset);
    EXPECT_EQ (namesIn ("User"), juce::StringArray { "Huge.wav" });
}

// The sizes of a copy cut after its samples describe the copy: the form's size
// and a data size a streaming writer left open, and an odd count of sample
// bytes gets its pad byte.
TEST_F (ImpulseFileCopyTest, ACopyCutAfterItsSamplesStatesItsOwnSizes)
{
    ImpulseFiles files;
    struct Case
    {
        const char* label;
        int channels, frames;
        // Stands for the size a recorder may leave behind: all ones or zero when the header was
        // not completed.
        juce::int64 dataSize; ///< written into the data chunk's size field; -1 leaves the writer's
        juce::int64 tail;     ///< bytes after the samples
    };

    for (const auto& c : { Case { "trailing chunk", 1, 1000, -1, 4096 }, Case { "odd sample bytes", 1, 999, -1, 0 },
                           Case { "odd with a tail", 1, 999, -1, 100 },
                           Case { "unfinished data size", 2, 1000, 0xffffffffll, 0 },
                           Case { "zero data size", 2, 1000, 0, 0 } })
    {
        // 8-bit samples: one byte a frame per channel, so 999 mono frames are odd.
        const auto source = files.write (juce::String ("case") + c.label, ImpulseFiles::spike (c.channels, c.frames, 10),
                                         44100.0, ImpulseFiles::Format::wav, 8);
        const auto checked = juce::velk::AudioFileValidator::validateFile (source);
        ASSERT_TRUE (checked.accepted) << c.label;
        // Taken before the header is altered, since the writes and checks below are all placed
        // relative to it.
        const auto dataOffset = checked.description.dataOffset;
        // At one byte a sample, 999 mono frames give 999 bytes and 1000 stereo frames give 2000.
        const auto sampleBytes = (juce::int64) c.channels * c.frames;

        if (c.dataSize >= 0)
        {
            const auto field = (juce::uint32) c.dataSize;
            // WAV stores its sizes with the lowest byte first, so the bytes are laid out by hand
            // and do not depend on the machine's order.
            juce::uint8 bytes[4] = { (juce::uint8) field, (juce::uint8) (field >> 8), (juce::uint8) (field >> 16),
                                     (juce::uint8) (field >> 24) };
            // The size field of the data chunk is the four bytes directly before the first sample.
            ASSERT_TRUE (writeAt (source, dataOffset - 4, bytes, 4)) << c.label;
        }

        if (c.tail > 0)
        {
            // The tail is all zeros, so it does not form a chunk with a name of its own.
            juce::MemoryBlock junk ((size_t) c.tail, true);
            ASSERT_TRUE (writeAt (source, source.getSize(), junk.getData(), junk.getSize())) << c.label;
        }

        const auto target = folder.getChildFile ("User/Sized.wav");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        const auto import = ImpulseFileCopy::importImpulse (source, target, 10.0);
        ASSERT_EQ (import.outcome, ImpulseFileCopy::Import::Outcome::copied) << c.label << ": " << import.reason;

        // The pad byte appears only for an odd count: 999 samples take 1000 bytes after the
        // header, 2000 take exactly 2000. The tail adds nothing.
        const auto expectedSize = dataOffset + sampleBytes + (sampleBytes & 1);
        EXPECT_EQ (target.getSize(), expectedSize) << c.label;

        const auto header = bytesOf (target, 0, dataOffset);
        // Fatal, because the checks below read size fields at fixed places in this block.
        ASSERT_EQ ((juce::int64) header.getSize(), dataOffset) << c.label;
        const auto* h = static_cast<const juce::uint8*> (header.getData());
        // The form's size leaves out its own first 8 bytes but includes the pad byte.
        EXPECT_EQ ((juce::int64) juce::ByteOrder::littleEndianInt (h + 4), expectedSize - 8) << c.label;
        // The data size leaves the pad byte out, so the odd cases say 999 although 1000 bytes
        // follow.
        EXPECT_EQ ((juce::int64) juce::ByteOrder::littleEndianInt (h + dataOffset - 4), sampleBytes) << c.label;
        // Just the samples are compared here, since the header of the copy may rightly differ from
        // a source whose sizes were wrong.
        EXPECT_TRUE (bytesOf (target, dataOffset, sampleBytes) == bytesOf (source, dataOffset, sampleBytes)) << c.label;

        const auto copied = juce::velk::AudioFileValidator::validateFile (target);
        ASSERT_TRUE (copied.accepted) << c.label << ": " << copied.reason;
        // Shows that the size written into the copy is usable: the source that claimed 0xffffffff
        // bytes reads back as 1000 frames.
        EXPECT_EQ (copied.description.numFrames, c.frames) << c.label;
    }
}

// What is copied must be what was checked: a source written to, grown, cut or
// given another file's place while its bytes are copied leaves the target as it
// was and no temporary file behind.
TEST_F (ImpulseFileCopyTest, ASourceThatChangesWhileItIsCopiedIsRefused)
{
    ImpulseFiles files;
    using Outcome = ImpulseFileCopy::Import::Outcome;

    struct Case
    {
        const char* label;
        // Carries out the change on the source and reports whether it worked, so a case that
        // altered nothing cannot pass for a refusal.
        std::function<bool (const juce::File&)> change;
        Outcome outcome;
    };

    // The first three leave enough bytes to read, so they have to be recognised as a changed file.
    // After the cut to 100 bytes the checked length can no longer be read, and the outcome is a
    // failed copy instead. The first one keeps the size as it was and overwrites only the last two
    // bytes.
    const Case cases[] = {
        { "written in place", [] (const juce::File& f) { return writeAt (f, f.getSize() - 2, "\x7f\x7f", 2); }, Outcome::changed },
        { "grown", [] (const juce::File& f) { return writeAt (f, f.getSize(), "more", 4); }, Outcome::changed },
        { "replaced under its name", [&files] (const juce::File& f)
          { return writeSecondOfWav (files, "Other").moveFileTo (f); }, Outcome::changed },
        { "cut short", [] (const juce::File& f) { return ::truncate (f.getFullPathName().toRawUTF8(), 100) == 0; },
          Outcome::copyFailed },
    };

    const auto target = write ("User/Hall.wav", "old impulse");

    for (const auto& c : cases)
    {
        // Written again for each case, because the case before has damaged or replaced it.
        const auto source = writeSecondOfWav (files, "Changing");
        // Far from now, so a change within the clock's tick still shows.
        ASSERT_TRUE (source.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0))) << c.label;

        int steps = 0;
        bool changed = false;
        const auto import = ImpulseFileCopy::importImpulse (source, target, 10.0, [&]
        {
            // The change is made once, on the second call, when the import is already under way.
            // Returning false lets the import carry on, so a refusal comes from the change and not
            // from a request to stop.
            if (++steps == 2)
                changed = c.change (source);
            return false;
        });

        // Also proves that the callback was called at least twice; without that the source would
        // never have been touched.
        EXPECT_TRUE (changed) << c.label;
        EXPECT_EQ (import.outcome, c.outcome) << c.label;
        EXPECT_EQ (target.loadFileAsString(), "old impulse") << c.label;
        EXPECT_EQ (namesIn ("User"), juce::StringArray { "Hall.wav" }) << c.label;
    }

    // Untouched, the same file is copied.
    const auto source = writeSecondOfWav (files, "Steady");
    // The counterpart to the refusals: the same kind of file and the same target succeed when
    // nothing interferes.
    EXPECT_EQ (ImpulseFileCopy::importImpulse (source, target, 10.0).outcome, Outcome::copied);
    // The samples end this file and their count is even, so the checked part is the whole file and
    // the copy matches it byte for byte.
    EXPECT_TRUE (target.hasIdenticalContentTo (source));
}
