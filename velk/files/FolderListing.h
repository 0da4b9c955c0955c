#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace juce::velk
{
/**
    Lists a folder without reading more of it than the caller keeps.

    Menus of presets and impulses show at most a fixed number of entries per
    folder. Listing a whole folder and cutting the result afterwards makes a
    folder of a million files cost a minute and hundreds of megabytes before
    the cut; here the directory is read entry by entry and left as soon as
    enough entries were taken, or once a given number of entries was read,
    whatever they were. Which entries of an over-full folder are taken is
    therefore the file system's listing order, not the names' order.

    Reads the disk; may be called on any thread but the audio thread.
*/
class FolderListing
{
public:
    /** No limit on the entries read: only the cap and a stop end the listing. */
    static constexpr int readToTheEnd = -1;

    /** The first entries of folder, not recursive, in listing order.

        whatToLookFor is File::findFiles or File::findDirectories, optionally with
        File::ignoreHiddenFiles. An entry is taken when it is of that kind and
        wanted (when given) accepts it. The listing ends once cap entries are
        taken, once maximumEntriesRead entries of any kind were read (unless it
        is readToTheEnd), or when shouldStop, asked before each entry read is
        looked at, answers true. A missing folder gives an empty array. */
    static Array<File> readFirst (const File& folder, int whatToLookFor, int cap,
                                  const std::function<bool (const File&)>& wanted = {},
                                  int maximumEntriesRead = readToTheEnd,
                                  const std::function<bool()>& shouldStop = {});
};
} // namespace juce::velk
