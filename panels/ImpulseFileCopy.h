#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    The file work behind a dropped or chosen impulse: checking it and copying it
    into the user's impulse folder. Every function reads or writes the disk and
    belongs on a background thread (the convolution panel's ImpulseFileWorker);
    none throws.

    Only regular files are read (a FIFO or a device named like an impulse is
    refused, and never waited on), and never more bytes than the file held when
    it was opened. Copies replace their target in one step
    (juce::velk::ReplacingFileWriter), so a FIFO or a link at the target's name
    is replaced, never opened.
*/
namespace ImpulseFileCopy
{
    /** True once the work should end early; may be empty (never). */
    using StopCheck = std::function<bool()>;

    /** True when both name the same existing file, however they are spelled
        (letter case where the file system ignores it, "." and "..", links), or
        when the two paths are identical. */
    bool isSameFile (const juce::File& a, const juce::File& b);

    /** Copies source to target, replacing a file of that name only once the copy
        is complete: the bytes go to a temporary file next to target, which then
        takes target's name in one step. Only a regular source is read, and no
        more bytes than it held when it was opened. On failure (source missing,
        not a regular file or unreadable, target's folder missing or not
        writable, target a folder, stopped) returns false, leaves target as it
        was and removes the temporary file. Creates no folder. */
    bool copyFileReplacing (const juce::File& source, const juce::File& target, const StopCheck& shouldStop = {});

    /** Copies exactly numBytes from the stream's current position to target, as
        copyFileReplacing does; false when the stream ends sooner or holds more. */
    bool copyStreamReplacing (juce::InputStream& source, juce::int64 numBytes, const juce::File& target,
                              const StopCheck& shouldStop = {});

    /** What became of a file offered as an impulse. */
    struct Import
    {
        enum class Outcome
        {
            copied,      ///< it lies at the target now (or lay there already)
            notWav,      ///< not a regular, readable WAV file
            tooLong,     ///< a WAV longer than the longest an impulse may be
            refused,     ///< a WAV the validator refused: see reason
            copyFailed   ///< accepted, but it could not be copied
        };

        Outcome outcome = Outcome::notWav;
        /** The validator's words for a refused file; empty otherwise. */
        juce::String reason;
    };

    /** Checks source from its own header (juce::velk::AudioFileValidator): it
        must be a regular file holding a WAV of at most maximumSeconds. Then,
        unless source and target are the same file, copies it to target as
        copyStreamReplacing does, from the very file that was checked and no more
        bytes than it held then. */
    Import importImpulse (const juce::File& source, const juce::File& target, double maximumSeconds,
                          const StopCheck& shouldStop = {});
} // namespace ImpulseFileCopy
