#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

/** Files that are not regular files, as a user or an attacker may leave them
    where the plug-in expects presets, preferences, settings or impulses: a FIFO
    (opening one for reading blocks until a writer appears) and links to a FIFO
    or to /dev/zero (which never ends and reports a size of 0). */
namespace SpecialFiles
{
    /** Makes a FIFO at the path; false when the file system refuses. */
    inline bool makeFifo (const juce::File& file)
    {
        return mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    /** Makes a symbolic link at the path pointing to the target. */
    inline bool makeLink (const juce::File& link, const juce::File& target)
    {
        return target.createSymbolicLink (link, true);
    }

    inline juce::File endlessDevice() { return juce::File ("/dev/zero"); }
} // namespace SpecialFiles
