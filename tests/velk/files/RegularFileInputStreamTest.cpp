#include "velk/files/RegularFileInputStream.h"

#include "support/SpecialFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using juce::velk::RegularFileInputStream;

// The stream is opened without asking the file system first, so these calls
// meet FIFOs and devices themselves: every one must return at once (a hang
// shows as the test program's ctest time-out).

TEST (RegularFileInputStream, OpensWhatIsARegularFileOnceOpenedAndNothingElse)
{
    TemporaryFolder folder;
    const auto regular = folder / "regular.wav";
    ASSERT_TRUE (regular.replaceWithText ("0123456789"));
    const auto fifo = folder / "fifo.wav";
    ASSERT_TRUE (SpecialFiles::makeFifo (fifo));

    const std::pair<const char*, std::function<juce::File()>> refused[] = {
        { "FIFO", [&] { return fifo; } },
        { "link to a FIFO", [&] { auto l = folder / "to-fifo.wav"; EXPECT_TRUE (SpecialFiles::makeLink (l, fifo)); return l; } },
        { "/dev/zero", [] { return SpecialFiles::endlessDevice(); } },
        { "link to /dev/zero", [&] { auto l = folder / "to-zero.wav"; EXPECT_TRUE (SpecialFiles::makeLink (l, SpecialFiles::endlessDevice())); return l; } },
        { "folder", [&] { return folder.get(); } },
        { "missing", [&] { return folder / "missing.wav"; } },
        { "empty path", [] { return juce::File(); } },
    };

    for (const auto& [what, make] : refused)
        EXPECT_EQ (RegularFileInputStream::open (make()), nullptr) << what;

    const auto link = folder / "to-regular.wav";
    ASSERT_TRUE (SpecialFiles::makeLink (link, regular));

    for (const auto& file : { regular, link })
    {
        const auto stream = RegularFileInputStream::open (file);
        ASSERT_NE (stream, nullptr) << file.getFileName();
        EXPECT_EQ (stream->readEntireStreamAsString(), "0123456789");
        EXPECT_TRUE (stream->isExhausted());
        EXPECT_TRUE (stream->getStatus().wasOk());
    }
}

TEST (RegularFileInputStream, ReadsTheFileItOpenedWhateverLaterHappensToItsName)
{
    TemporaryFolder folder;
    const auto file = folder / "impulse.wav";
    ASSERT_TRUE (file.replaceWithText ("the file that was opened"));

    const auto stream = RegularFileInputStream::open (file);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), 24);

    // The name now stands for a FIFO; a stream that opened by name again, or
    // reopened to seek, would wait on it for ever.
    const auto fifo = folder / "fifo";
    ASSERT_TRUE (SpecialFiles::makeFifo (fifo));
    ASSERT_EQ (std::rename (fifo.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    char piece[9] = {};
    EXPECT_TRUE (stream->setPosition (4));
    EXPECT_EQ (stream->read (piece, 8), 8);
    EXPECT_STREQ (piece, "file tha");
    EXPECT_EQ (stream->getPosition(), 12);

    EXPECT_TRUE (stream->setPosition (0));
    EXPECT_EQ (stream->readEntireStreamAsString(), "the file that was opened");
    EXPECT_FALSE (stream->setPosition (-1));
    EXPECT_TRUE (stream->setPosition (1000));
    EXPECT_EQ (stream->read (piece, 8), 0);
}

TEST (RegularFileInputStream, TheLengthIsTheSizeAtOpeningAndGrowthIsSeenByReading)
{
    // Callers that bound their reads find a file grown since it was opened by
    // reading past the length they were given.
    TemporaryFolder folder;
    const auto file = folder / "growing.wav";
    ASSERT_TRUE (file.replaceWithText ("abcd"));

    const auto stream = RegularFileInputStream::open (file);
    ASSERT_NE (stream, nullptr);
    ASSERT_TRUE (file.appendText ("efgh"));

    EXPECT_EQ (stream->getTotalLength(), 4);
    char bytes[16] = {};
    EXPECT_EQ (stream->read (bytes, (int) sizeof (bytes)), 8);
    EXPECT_STREQ (bytes, "abcdefgh");
}
