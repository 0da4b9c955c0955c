#include "velk/files/ReplacingFileWriter.h"
#include "velk/files/SafeRelativePath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace juce::velk
{
namespace
{
    /** Attempts at a fresh temporary name before giving up: a clash means
        someone made that very name, which a random part makes unlikely. */
    constexpr int rfwNameAttempts = 16;

    /** The target's first characters, as a part of the temporary file's name: at
        most 40 of them, so that the whole stays within the file system's limit
        on a name's length, without those a plain name may not hold. */
    String rfwNamePrefix (const String& name)
    {
        String prefix;

        for (auto p = name.substring (0, 40).getCharPointer(); ! p.isEmpty();)
            if (const auto c = p.getAndAdvance(); c >= 0x20 && c != 0x7f && c != '/' && c != '\\')
                prefix << String::charToString (c);

        return prefix;
    }
} // namespace

ReplacingFileWriter::ReplacingFileWriter (const File& targetFile)
    : target (targetFile)
{
    const auto name = target.getFileName();

    if (name.isEmpty())
        return;

    const auto folder = target.getParentDirectory();
    Random random;

    for (int attempt = 0; attempt < rfwNameAttempts && descriptor < 0; ++attempt)
    {
        // Only the target's first characters: the whole name plus what is added
        // could pass the file system's limit on a name's length.
        const auto candidate = SafeRelativePath::child (folder, "." + rfwNamePrefix (name) + "."
                                                                   + String::toHexString (random.nextInt64()) + ".part");

        if (candidate == File())
            break; // the folder is no absolute path: nothing to write beside


        int opened = -1;

        do
            opened = ::open (candidate.getFullPathName().toRawUTF8(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
        while (opened < 0 && errno == EINTR);

        if (opened >= 0)
        {
            descriptor = opened;
            temporary = candidate;
        }
        else if (errno != EEXIST)
        {
            break; // no folder, no permission, no space: another name will not help
        }
    }
}

ReplacingFileWriter::~ReplacingFileWriter()
{
    discard();
}

void ReplacingFileWriter::closeDescriptor() noexcept
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }
}

bool ReplacingFileWriter::write (const void* data, std::size_t numBytes)
{
    if (! isOpen() || (data == nullptr && numBytes > 0))
    {
        failed = true;
        return false;
    }

    const auto* bytes = static_cast<const char*> (data);
    std::size_t done = 0;

    while (done < numBytes)
    {
        const auto got = ::write (descriptor, bytes + done, numBytes - done);

        if (got < 0 && errno == EINTR)
            continue;

        // A write cut short (a full disk, a size limit) reports fewer bytes, and
        // the next one the error; either way the file is not what was meant.
        if (got <= 0)
        {
            failed = true;
            return false;
        }

        done += (std::size_t) got;
        written += (int64) got;
    }

    return true;
}

bool ReplacingFileWriter::commit()
{
    if (! isOpen())
    {
        discard();
        return false;
    }

    // On disk before the name moves, so that a crash leaves the old file or
    // the new one whole, never a new name on missing bytes.
    const auto synced = ::fsync (descriptor) == 0;
    const auto closed = ::close (descriptor) == 0;
    descriptor = -1;

    if (! synced || ! closed
        || ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        failed = true;
        discard();
        return false;
    }

    temporary = File();
    return true;
}

void ReplacingFileWriter::discard()
{
    closeDescriptor();

    if (temporary != File())
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        temporary = File();
    }
}

bool ReplacingFileWriter::replace (const File& targetFile, const void* data, std::size_t numBytes)
{
    ReplacingFileWriter writer (targetFile);
    return writer.write (data, numBytes) && writer.commit();
}

bool ReplacingFileWriter::replaceWithText (const File& targetFile, const String& text)
{
    return replace (targetFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace juce::velk
