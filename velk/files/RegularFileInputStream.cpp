/*
 * Serves reads from one regular file through a POSIX descriptor. The static open keeps the
 * descriptor only when fstat shows a regular file; the stream then owns it until destruction.
 * Reads ask LoadStop before each pread, and a stop or error sets a failed status that ends further
 * reading. A stamp taken at opening lets a caller check later whether file and name still match.
 */
#include "velk/files/RegularFileInputStream.h"

#include "velk/files/LoadStop.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace juce::velk
{
namespace
{
    template <typename Stamp, typename Info>
    Stamp rfisStampOf (const Info& info) noexcept
    {
        Stamp stamp;
        stamp.device = (uint64) info.st_dev;
        stamp.inode = (uint64) info.st_ino;
        stamp.size = (int64) info.st_size;
        stamp.modifiedSeconds = (int64) info.st_mtim.tv_sec;
        stamp.modifiedNanoseconds = (int64) info.st_mtim.tv_nsec;
        stamp.changedSeconds = (int64) info.st_ctim.tv_sec;
        stamp.changedNanoseconds = (int64) info.st_ctim.tv_nsec;
        return stamp;
    }
} // namespace

std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open (const File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

    int descriptor = -1;

    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; O_NOCTTY keeps a terminal
    // from becoming the controlling one. A signal may interrupt the call before anything is
    // opened, hence the retry.
    do
        descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return {};

    // What was opened decides, not what the name stood for a moment earlier.
    struct stat info {};

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0)
    {
        ::close (descriptor);
        return {};
    }

    // Reads of a regular file wait for the disk only; the flag served the open.
    const auto flags = ::fcntl (descriptor, F_GETFL);

    if (flags != -1)
        ::fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK);

    // The constructor is noexcept, so bad_alloc comes before any stream owns the descriptor, which
    // would leak unless closed here.
    try
    {
        return std::unique_ptr<RegularFileInputStream> (
            new RegularFileInputStream (descriptor, (int64) info.st_size, path, rfisStampOf<Stamp> (info)));
    }
    catch (const std::bad_alloc&)
    {
        ::close (descriptor);
        return {};
    }
}

RegularFileInputStream::RegularFileInputStream (int fileDescriptor, int64 size, const String& openedPath,
                                                const Stamp& stamp) noexcept
    : descriptor (fileDescriptor),
      path (openedPath),
      openedStamp (stamp),
      totalLength (size)
{
}

bool RegularFileInputStream::Stamp::operator== (const Stamp& other) const noexcept
{
    // The change time also moves on a chmod or a new link, so those count as changes even when the
    // contents are the same.
    return device == other.device && inode == other.inode && size == other.size
           && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds
           && changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
}

bool RegularFileInputStream::isUnchangedSinceOpened() const
{
    struct stat opened {};

    if (::fstat (descriptor, &opened) != 0 || ! (rfisStampOf<Stamp> (opened) == openedStamp))
        return false;

    // stat, not open: whatever the name stands for now is only looked at.
    struct stat named {};

    // Device and inode suffice here, as size and times were compared through the descriptor above.
    return ::stat (path.toRawUTF8(), &named) == 0 && (uint64) named.st_dev == openedStamp.device
           && (uint64) named.st_ino == openedStamp.inode;
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::close (descriptor);
}

int RegularFileInputStream::read (void* destination, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || destination == nullptr || status.failed())
        return 0;

    auto* bytes = static_cast<char*> (destination);
    int done = 0;

    while (done < maxBytesToRead)
    {
        // A loader asked to stop reads no further byte, whatever its decoder
        // is searching for (see LoadStop).
        if (LoadStop::isRequested())
        {
            status = Result::fail (LoadStop::stoppedMessage);
            break;
        }

        const auto wanted = std::min (maxBytesToRead - done, maximumBytesPerRead);
        // pread takes its offset explicitly, so position alone decides where reading goes on. With
        // position 10 in a 15-byte file and 8 bytes wanted, done ends at 5 and position at 15.
        const auto got = ::pread (descriptor, bytes + done, (size_t) wanted, (off_t) (position + done));

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            status = Result::fail ("The file could not be read.");
            break;
        }

        if (got == 0)
            break;

        done += (int) got;
    }

    // Bytes read before a stop or error still count and are returned; the next read then gives 0.
    position += done;
    return done;
}

bool RegularFileInputStream::setPosition (int64 newPosition)
{
    if (newPosition < 0)
        return false;

    // A position past the end is accepted; reads there give 0.
    position = newPosition;
    return true;
}
} // namespace juce::velk
