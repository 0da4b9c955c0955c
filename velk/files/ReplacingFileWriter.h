#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace juce::velk
{
/**
    Writes a file that replaces another in one step: the bytes go to a new
    temporary file beside the target, which takes the target's name only once
    every byte is on disk.

    Why this class calls the operating system itself rather than the framework:
    the framework opens an output file by name, so a name that stands for a FIFO
    (the target, or a temporary name someone created first) makes the writing
    thread wait for a reader, or feeds the bytes to whoever reads. Here the
    temporary file is created together with its name (O_CREAT | O_EXCL |
    O_NOFOLLOW): the open fails on any name that exists already, a link
    included, and never opens something another process made. The target's name
    is never opened at all; the rename replaces whatever it named (a file, a
    FIFO, a link) with the new file, and leaves a folder alone.

    Until commit() succeeds the target is untouched: a write that fails (a full
    disk, a size limit) or a writer destroyed early leaves the old file as it
    was, and removes the temporary one. The temporary file's name starts with a
    dot and ends in ".part", so a folder listing that looks for presets or
    impulses never shows it.

    One thread at a time; never the audio thread. Nothing throws.
*/
class ReplacingFileWriter
{
public:
    /** Creates the temporary file in the target's folder. Check isOpen(): it
        fails when the folder is missing or not writable, or the target's name
        is empty. Creates no folder. */
    explicit ReplacingFileWriter (const File& target);

    /** Removes the temporary file unless commit() succeeded. */
    ~ReplacingFileWriter();

    /** True while bytes can be written: the temporary file was created and no
        write has failed. */
    bool isOpen() const noexcept { return descriptor >= 0 && ! failed; }

    /** Appends the bytes; false (and nothing more will be written) when the
        write failed or was cut short. */
    bool write (const void* data, std::size_t numBytes);

    /** Bytes written so far. */
    int64 getNumBytesWritten() const noexcept { return written; }

    /** Puts the written bytes on disk and gives the temporary file the target's
        name. False, with the target untouched and the temporary file removed,
        when any write failed or the rename was refused (the target is a
        folder, say). May be called once. */
    bool commit();

    /** Removes the temporary file now, leaving the target untouched. */
    void discard();

    /** The whole job in one call: true when the target now holds exactly these
        bytes, false with the target untouched otherwise. */
    static bool replace (const File& target, const void* data, std::size_t numBytes);

    /** As replace(), with the text as UTF-8 (no byte-order mark). */
    static bool replaceWithText (const File& target, const String& text);

private:
    void closeDescriptor() noexcept;

    File target, temporary;
    int descriptor = -1;
    bool failed = false;
    int64 written = 0;

    JUCE_DECLARE_NON_COPYABLE (ReplacingFileWriter)
};
} // namespace juce::velk
