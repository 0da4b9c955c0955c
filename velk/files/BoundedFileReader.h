#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace juce::velk
{
/**
    Opens and reads the files a user or a download may have put on disk (presets,
    preferences, settings, impulses) without trusting what the file system says
    of them.

    Only regular files are opened: a FIFO named like a preset blocks the opening
    thread until some writer appears, and a device such as /dev/zero reports a
    size of 0 while it never ends. Each file is opened once, by an open that
    cannot block, and kept only when what was opened is a regular file
    (RegularFileInputStream); every read goes to that open file, so a name
    swapped for a FIFO at any moment costs a refusal, never a wait. Links are
    followed, so a link to a regular file is read and a link to anything else is
    refused. Reads never rely on the reported size: at most the bound plus one
    byte is read, and a file that holds more is refused.

    Every function may be called on any thread but the audio thread; none throws.
*/
class BoundedFileReader
{
public:
    /** What became of a read. */
    enum class Outcome
    {
        read,            ///< the whole file is in the destination
        missing,         ///< nothing exists under that path
        notRegular,      ///< a folder, FIFO, device, socket or a link to one
        tooLarge,        ///< more than the bound; the destination is empty
        unreadable       ///< it could not be opened or a read failed
    };

    /** True when the path names a regular file, after following links. Reads
        the file system; opens nothing. An answer about a name, which may name
        something else a moment later: a quick test before an open, never what
        makes the open safe. */
    static bool isRegularFile (const File& file);

    /** Opens a regular file for reading, or gives nullptr (missing, not a
        regular file, or the open failed). The stream's total length is the
        file's size when it was opened; every read and seek goes to the file
        that was opened, whatever later happens to its name. Never blocks on
        the open, whatever the name stands for by then. */
    static std::unique_ptr<InputStream> openRegularFile (const File& file);

    /** Reads a whole regular file of at most maximumBytes into destination,
        reading no more than maximumBytes + 1 bytes whatever the file reports.
        On anything but Outcome::read the destination is left empty. */
    static Outcome read (const File& file, std::size_t maximumBytes, MemoryBlock& destination);

    /** Reads at most maximumBytes + 1 bytes from a stream that is already open,
        in pieces, without asking it for its length. False, with the destination
        empty, when the stream holds more than maximumBytes or a read fails. */
    static bool readAll (InputStream& stream, std::size_t maximumBytes, MemoryBlock& destination);
};
} // namespace juce::velk
