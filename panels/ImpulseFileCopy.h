#pragma once

#include "velk/dsp/AudioFileValidator.h"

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
            copyFailed,  ///< accepted, but it could not be copied
            changed      ///< the file changed while it was copied; nothing was kept
        };

        Outcome outcome = Outcome::notWav;
        /** The validator's words for a refused file; empty otherwise. */
        juce::String reason;
    };

    /** The most bytes of chunks before a WAV's samples that an import copies
        (format, and whatever metadata a writer put first); a file with more is
        refused with headerTooLargeMessage. */
    constexpr juce::int64 maximumHeaderBytes = 16 * 1024 * 1024;
    constexpr const char* headerTooLargeMessage = "The file holds more than 16 MB before its samples.";

    /** What an import copies of an accepted WAV: the bytes before its first
        frame, then its samples (whole frames only), then a pad byte when their
        count is odd. Nothing the file holds after them is copied. */
    struct WavCopy
    {
        juce::int64 headerBytes = 0, sampleBytes = 0, totalBytes = 0;
    };

    WavCopy planWavCopy (const juce::velk::AudioFileValidator::Description& wav);

    /** Checks source from its own header (juce::velk::AudioFileValidator): it
        must be a regular file holding a WAV of at most maximumSeconds. Then,
        unless source and target are the same file, copies what planWavCopy
        names, from the very file that was checked, to target, with the copy's
        RIFF (or ds64) and data sizes written to match it; disk and memory stay
        bounded however large the source is. The copy is dropped, and the target
        left as it was, when the source was written to, cut or replaced while it
        was copied (Outcome::changed). The copy goes through
        juce::velk::ReplacingFileWriter: the target changes in one step or not
        at all. */
    Import importImpulse (const juce::File& source, const juce::File& target, double maximumSeconds,
                          const StopCheck& shouldStop = {});
} // namespace ImpulseFileCopy
