#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace juce::velk
{
/**
    An input stream over one regular file, opened in a way that can never wait.

    Why this class calls the operating system itself rather than the framework:
    the framework opens a file by name with a blocking open, so whatever the
    name stands for at that moment is what it waits on. A name swapped for a
    FIFO between any check and that open leaves the opening thread waiting for
    a writer that never comes; a loader thread stuck so holds up the removal of
    the plug-in, and a message thread stuck so hangs the host. This class opens
    the name once, without blocking (O_NONBLOCK, and O_NOCTTY so that a terminal
    never becomes the host's), asks the descriptor it got what it is (fstat), and
    keeps it only when it is a regular file. Every read and seek then goes to
    that descriptor, so the file checked is the file read, whatever later
    happens to its name. Links are followed, so a link to a regular file is read.

    The total length is the file's size when it was opened. Reads are not cut
    at that length: a file that grew since is seen to have grown, which is how
    callers that bound their reads notice it.

    A stream is used by one thread at a time; it may be created on one thread
    and used on another. Never on the audio thread. Nothing throws.
*/
class RegularFileInputStream : public InputStream
{
public:
    /** Opens the file when, and only when, the descriptor names a regular file;
        nullptr otherwise (missing, a folder, a FIFO, a device, a socket or a
        link to one, no permission, out of descriptors). Never blocks. */
    static std::unique_ptr<RegularFileInputStream> open (const File& file);

    /** Closes the descriptor. */
    ~RegularFileInputStream() override;

    /** True while the file opened is as it was when opened (same size, same
        modification and status-change times) and the name it was opened by
        still names that very file (same device and inode). False once either
        changed, or when the system cannot tell. What a caller that copies a
        checked file asks after the copy: a file written to, truncated or
        replaced meanwhile is not the file that was checked. Reads the file
        system; never blocks on the name. */
    bool isUnchangedSinceOpened() const;

    /** Failed once a read failed (not at the end of the file). */
    const Result& getStatus() const noexcept { return status; }

    //==============================================================================
    /** The size the file had when it was opened. */
    int64 getTotalLength() override { return totalLength; }

    /** True once the position has reached the size at opening. */
    bool isExhausted() override { return position >= totalLength; }

    /** Reads from the stream's own position; fewer bytes at the end of the file,
        0 there or after a failed read (getStatus then says why). Reads go to the
        file in pieces of at most maximumBytesPerRead, and before each piece
        the stop of a load is looked at (LoadStop): once it is requested the
        stream fails with LoadStop::stoppedMessage and reads nothing more. */
    int read (void* destination, int maxBytesToRead) override;

    /** The largest piece one system read asks for. */
    static constexpr int maximumBytesPerRead = 1 << 20;

    int64 getPosition() override { return position; }

    /** Any position from 0 on; reads past the end give 0 bytes. */
    bool setPosition (int64 newPosition) override;

private:
    /** What isUnchangedSinceOpened compares. */
    struct Stamp
    {
        uint64 device = 0, inode = 0;
        int64 size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0, changedSeconds = 0, changedNanoseconds = 0;

        bool operator== (const Stamp& other) const noexcept;
    };

    RegularFileInputStream (int descriptor, int64 size, const String& path, const Stamp& stamp) noexcept;

    int descriptor = -1;
    String path;
    Stamp openedStamp;
    int64 totalLength = 0, position = 0;
    Result status = Result::ok();

    JUCE_DECLARE_NON_COPYABLE (RegularFileInputStream)
};
} // namespace juce::velk
