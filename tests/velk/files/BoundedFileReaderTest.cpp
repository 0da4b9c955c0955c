/*
 * Checks a file reader that must refuse anything but regular files and stop at a byte limit. A
 * table of cases describes how to build each file, link, FIFO, device or folder, and one
 * parameterised test builds it in a temporary folder, runs the file-level calls and compares them
 * with the expected outcome. Fake streams that misreport their length then drive readAll directly,
 * which lets the test count the bytes consumed. Where a call must fail, the destination usually
 * holds old bytes beforehand, so a reader that leaves them there is caught.
 */
#include "velk/files/BoundedFileReader.h"

#include "support/SpecialFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace juce::velk;

// Every call here must return at once: a reader that opened a FIFO would wait
// for a writer for ever, and one that trusted the reported size of /dev/zero
// would read without end. A hang shows as the test program's ctest time-out.

namespace
{
    constexpr std::size_t boundForTests = 4096;

    struct ReaderCase
    {
        // Becomes the suffix of the test's name, so it must be unique in the table and hold only
        // letters, digits and underscores.
        const char* name;
        /** Makes the file to read in the folder and returns its path. */
        std::function<juce::File (const TemporaryFolder&)> make;
        BoundedFileReader::Outcome outcome;
        /** For Outcome::read, the bytes expected. */
        std::size_t size = 0;
    };

    juce::File regularFile (const TemporaryFolder& folder, const char* name, std::size_t size)
    {
        juce::MemoryBlock bytes (size);
        // The letters repeat every 26 bytes, so index 25 is 'z', 26 is 'a' again and 4095 is 'n'.
        // Varied content lets a comparison notice most misplaced bytes, which a constant fill
        // would hide.
        for (std::size_t i = 0; i < size; ++i)
            static_cast<char*> (bytes.getData())[i] = (char) ('a' + i % 26);

        // replaceWithData deletes the file when given no bytes.
        const auto file = folder / name;
        EXPECT_TRUE (size == 0 ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    juce::File fifo (const TemporaryFolder& folder)
    {
        const auto file = folder / "fifo.xml";
        EXPECT_TRUE (SpecialFiles::makeFifo (file));
        return file;
    }

    juce::File link (const TemporaryFolder& folder, const juce::File& target)
    {
        // The prefix keeps the link apart from a target in the same folder: target.xml gives
        // link-target.xml.xml. The target need not exist, which the dangling case relies on.
        const auto file = folder / ("link-" + target.getFileName() + ".xml");
        EXPECT_TRUE (SpecialFiles::makeLink (file, target));
        return file;
    }

    using Outcome = BoundedFileReader::Outcome;

    // The lambdas put off making files until a test body runs, when its folder exists. Rows that
    // expect no bytes leave size at 0, and it is not compared for them.
    const ReaderCase readerCases[] = {
        { "ExactlyTheBound", [] (auto& f) { return regularFile (f, "bound.xml", boundForTests); }, Outcome::read, boundForTests },
        { "OneByteOverTheBound", [] (auto& f) { return regularFile (f, "over.xml", boundForTests + 1); }, Outcome::tooLarge },
        { "FarOverTheBound", [] (auto& f) { return regularFile (f, "far.xml", 200 * 1024); }, Outcome::tooLarge },
        { "Empty", [] (auto& f) { return regularFile (f, "empty.xml", 0); }, Outcome::read, 0 },
        { "LinkToARegularFile", [] (auto& f) { return link (f, regularFile (f, "target.xml", 100)); }, Outcome::read, 100 },
        { "Fifo", [] (auto& f) { return fifo (f); }, Outcome::notRegular },
        { "LinkToAFifo", [] (auto& f) { return link (f, fifo (f)); }, Outcome::notRegular },
        { "DevZero", [] (auto&) { return SpecialFiles::endlessDevice(); }, Outcome::notRegular },
        { "LinkToDevZero", [] (auto& f) { return link (f, SpecialFiles::endlessDevice()); }, Outcome::notRegular },
        { "Folder", [] (auto& f) { auto sub = f / "folder.xml"; EXPECT_TRUE (sub.createDirectory()); return sub; }, Outcome::notRegular },
        { "Missing", [] (auto& f) { return f / "missing.xml"; }, Outcome::missing },
        { "DanglingLink", [] (auto& f) { return link (f, f / "gone.xml"); }, Outcome::missing },
    };

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
    // ReaderCase. Without it, failures would print the struct as raw bytes.
    void PrintTo (const ReaderCase& c, std::ostream* stream) { *stream << c.name; }

    struct BoundedFileReaderFiles : ::testing::TestWithParam<ReaderCase>
    {
        // GoogleTest builds a new fixture for each case, so the fixed file names above cannot
        // clash between cases.
        TemporaryFolder folder;
    };
} // namespace

TEST_P (BoundedFileReaderFiles, ReadsRegularFilesWithinTheBoundOnlyAndReturnsAtOnce)
{
    const auto& c = GetParam();
    const auto file = c.make (folder);
    // A file over the bound is still regular and must open; only read turns it down for its size.
    const bool regular = c.outcome == Outcome::read || c.outcome == Outcome::tooLarge;

    EXPECT_EQ (BoundedFileReader::isRegularFile (file), regular);
    EXPECT_EQ (BoundedFileReader::openRegularFile (file) != nullptr, regular);

    juce::MemoryBlock destination ("left over", 9);
    EXPECT_EQ (BoundedFileReader::read (file, boundForTests, destination), c.outcome);

    if (c.outcome == Outcome::read)
    {
        ASSERT_EQ (destination.getSize(), c.size);
        juce::MemoryBlock expected;
        // Loads the file without any bound. That cannot hang here, because the branch is taken
        // only for cases expected to be small regular files.
        ASSERT_TRUE (file.loadFileAsData (expected));
        EXPECT_TRUE (destination == expected);
    }
    else
    {
        EXPECT_EQ (destination.getSize(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (Files, BoundedFileReaderFiles, ::testing::ValuesIn (readerCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (BoundedFileReader, AnEmptyPathIsNotAFile)
{
    juce::MemoryBlock destination;
    EXPECT_FALSE (BoundedFileReader::isRegularFile (juce::File()));
    EXPECT_EQ (BoundedFileReader::openRegularFile (juce::File()), nullptr);
    // Rules out success only, leaving open which failure an empty path gives.
    EXPECT_NE (BoundedFileReader::read (juce::File(), boundForTests, destination), Outcome::read);
}

namespace
{
    /** A stream that never ends and says it is empty, as /dev/zero does; it
        counts the bytes it hands out. */
    struct EndlessStream : juce::InputStream
    {
        juce::int64 getTotalLength() override { return 0; }
        // Since the stream never reports its end, only the reader's own limit can stop the loop.
        bool isExhausted() override { return false; }
        juce::int64 getPosition() override { return handedOut; }
        bool setPosition (juce::int64) override { return false; }

        int read (void* destination, int maxBytes) override
        {
            std::memset (destination, 'z', (size_t) maxBytes);
            handedOut += maxBytes;
            return maxBytes;
        }

        // Serves as the position too, and UnsizedStream subtracts it from its size to find what is
        // left.
        juce::int64 handedOut = 0;
    };

    /** A stream of a fixed number of bytes that also says it is empty. */
    struct UnsizedStream : EndlessStream
    {
        explicit UnsizedStream (juce::int64 size) : size (size) {}

        int read (void* destination, int maxBytes) override
        {
            // The minimum is taken in 64 bits before narrowing to int. With size 4097 and 4096
            // handed out, a request for 100 gives 1 byte and the next gives 0, the sole sign of
            // the end, as isExhausted stays false.
            const auto n = (int) juce::jmin ((juce::int64) maxBytes, size - handedOut);
            std::memset (destination, 'u', (size_t) n);
            handedOut += n;
            return n;
        }

        juce::int64 size;
    };
} // namespace

TEST (BoundedFileReader, ReadsNoMoreThanTheBoundPlusOneByteWhateverTheStreamReports)
{
    for (const std::size_t bound : { std::size_t (0), std::size_t (1), boundForTests, std::size_t (1 << 20) })
    {
        EndlessStream endless;
        juce::MemoryBlock destination ("left over", 9);
        EXPECT_FALSE (BoundedFileReader::readAll (endless, bound, destination)) << bound;
        EXPECT_EQ (destination.getSize(), 0u) << bound;
        // The extra byte tells a stream that is too long from one that fits exactly. As each
        // request is filled completely, the requests must add up to just bound + 1: 1 byte for
        // bound 0, 1048577 for the largest.
        EXPECT_EQ (endless.handedOut, (juce::int64) bound + 1) << bound;
    }

    // A stream that reports no length but holds exactly the bound is read whole.
    UnsizedStream exact ((juce::int64) boundForTests);
    juce::MemoryBlock destination;
    ASSERT_TRUE (BoundedFileReader::readAll (exact, boundForTests, destination));
    EXPECT_EQ (destination.getSize(), boundForTests);

    UnsizedStream over ((juce::int64) boundForTests + 1);
    // The destination still holds the 4096 bytes of the read before, so the size check below shows
    // that a failed read empties it.
    EXPECT_FALSE (BoundedFileReader::readAll (over, boundForTests, destination));
    EXPECT_EQ (destination.getSize(), 0u);
}
