#include "velk/files/FolderListing.h"

namespace juce::velk
{
Array<File> FolderListing::readFirst (const File& folder, int whatToLookFor, int cap,
                                      const std::function<bool (const File&)>& wanted, int maximumEntriesRead,
                                      const std::function<bool()>& shouldStop)
{
    Array<File> taken;

    if (cap <= 0 || ! folder.isDirectory())
        return taken;

    const bool wantsFolders = (whatToLookFor & File::findDirectories) != 0;
    const bool wantsFiles = (whatToLookFor & File::findFiles) != 0;

    // Both kinds are listed and told apart here: asked for one kind, the
    // framework's iterator reads past every entry of the other without
    // returning, so a folder of a million files would be read whole to find
    // its sub-folders.
    const auto listed = File::findFilesAndDirectories | (whatToLookFor & File::ignoreHiddenFiles);
    int entriesRead = 0;

    for (const auto& entry : RangedDirectoryIterator (folder, false, "*", listed))
    {
        if (shouldStop != nullptr && shouldStop())
            break;

        if (maximumEntriesRead != readToTheEnd && ++entriesRead > maximumEntriesRead)
            break;

        const auto& file = entry.getFile();

        if ((entry.isDirectory() ? wantsFolders : wantsFiles) && (wanted == nullptr || wanted (file)))
        {
            taken.add (file);

            if (taken.size() >= cap)
                break;
        }
    }

    return taken;
}
} // namespace juce::velk
