/*
 * Reads files into memory under a byte bound, once they are known to be regular files. The
 * whole-file read tests the name, opens a RegularFileInputStream, which tests again on its
 * descriptor, and passes it to the piecewise reader, which also takes streams opened elsewhere.
 */
#include "velk/files/BoundedFileReader.h"

#include "velk/files/RegularFileInputStream.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace juce::velk
{
bool BoundedFileReader::isRegularFile (const File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    std::error_code error;
    // The error_code overload reports a missing path through error instead of throwing; status
    // follows links, so a link is judged by its target.
    const auto status = std::filesystem::status (std::filesystem::path (path.toStdString()), error);
    return ! error && status.type() == std::filesystem::file_type::regular;
}

std::unique_ptr<InputStream> BoundedFileReader::openRegularFile (const File& file)
{
    // The cheap test spares a device the open; the descriptor's own test inside
    // the stream is what decides.
    if (! isRegularFile (file))
        return {};

    return RegularFileInputStream::open (file);
}

bool BoundedFileReader::readAll (InputStream& stream, std::size_t maximumBytes, MemoryBlock& destination)
{
    destination.reset();

    try
    {
        constexpr std::size_t pieceSize = 64 * 1024;
        // The extra byte tells a file that just fits from one too long. With maximumBytes 100000,
        // full pieces ask for 65536, then 34465, and a total of 100001 is refused.
        const auto limit = maximumBytes + 1;
        std::size_t total = 0;

        while (total < limit)
        {
            const auto wanted = std::min (pieceSize, limit - total);
            // Growing may move the block, so getData is called afresh for each piece.
            destination.ensureSize (total + wanted, false);
            const auto got = stream.read (static_cast<char*> (destination.getData()) + total, (int) wanted);

            if (got < 0)
            {
                destination.reset();
                return false;
            }

            if (got == 0)
                break;

            total += (std::size_t) got;
        }

        if (total > maximumBytes)
        {
            destination.reset();
            return false;
        }

        destination.setSize (total, false);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        destination.reset();
        return false;
    }
}

BoundedFileReader::Outcome BoundedFileReader::read (const File& file, std::size_t maximumBytes,
                                                    MemoryBlock& destination)
{
    destination.reset();

    // Asked first because isRegularFile is false for a missing path too, which would come out as
    // notRegular.
    if (! file.exists())
        return Outcome::missing;

    if (! isRegularFile (file))
        return Outcome::notRegular;

    const auto stream = RegularFileInputStream::open (file);

    // The name may have been given to something else since it was looked at.
    if (stream == nullptr)
        return isRegularFile (file) ? Outcome::unreadable : Outcome::notRegular;

    if (readAll (*stream, maximumBytes, destination))
        return Outcome::read;

    return stream->getStatus().failed() ? Outcome::unreadable : Outcome::tooLarge;
}
} // namespace juce::velk
