#pragma once

#include <juce_core/juce_core.h>

/**
    The two file operations behind copying a dropped impulse into the user's
    impulse folder. Message thread (they read and write the disk).
*/
namespace ImpulseFileCopy
{
    /** True when both name the same existing file, however they are spelled
        (letter case where the file system ignores it, "." and "..", links), or
        when the two paths are identical. */
    bool isSameFile (const juce::File& a, const juce::File& b);

    /** Copies source to target, replacing a file of that name only once the copy
        is complete: the bytes go to a temporary file next to target, which then
        takes target's name in one step. On failure (source missing or
        unreadable, target's folder missing or not writable, target a folder)
        returns false, leaves target as it was and removes the temporary file.
        Creates no folder. */
    bool copyFileReplacing (const juce::File& source, const juce::File& target);
} // namespace ImpulseFileCopy
