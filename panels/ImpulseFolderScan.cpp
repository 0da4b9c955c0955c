#include "ImpulseFolderScan.h"

#include "engine/PluginFolders.h"
#include "velk/files/FolderListing.h"

#include <algorithm>

namespace
{
    void sortImpulseFilesByPath (juce::Array<juce::File>& files)
    {
        std::sort (files.begin(), files.end(),
                   [] (const juce::File& a, const juce::File& b)
                   {
                       const auto& pathA = a.getFullPathName();
                       const auto& pathB = b.getFullPathName();

                       if (const auto order = pathA.compareIgnoreCase (pathB); order != 0)
                           return order < 0;

                       return pathA.compare (pathB) < 0;
                   });
    }

    /** The first cap entries of folder of the given kind that pass the test, in
        listing order, then sorted; the listing is left as soon as cap entries
        are found or shouldStop answers true. */
    juce::Array<juce::File> readFirstImpulseEntries (const juce::File& folder, int whatToLookFor, int cap,
                                              bool (*wanted) (const juce::File&),
                                              const std::function<bool()>& shouldStop)
    {
        auto found = juce::velk::FolderListing::readFirst (folder, whatToLookFor, cap, wanted,
                                                           juce::velk::FolderListing::readToTheEnd, shouldStop);
        sortImpulseFilesByPath (found);
        return found;
    }

    bool anyImpulseFolder (const juce::File&) { return true; }

    /** The wildcard is applied here, without regard to case, as the listing itself
        would match case-sensitively on some platforms. */
    bool isImpulseFileName (const juce::File& file) { return file.getFileName().matchesWildcard ("*.wav", true); }

    juce::StringArray readImpulsePaths (const juce::File& folder, const std::function<bool()>& shouldStop)
    {
        juce::StringArray paths;

        for (const auto& file : readFirstImpulseEntries (folder, juce::File::findFiles, ImpulseMenu::maxFilesPerFolder,
                                                  isImpulseFileName, shouldStop))
            paths.add (file.getFullPathName());

        return paths;
    }

    void addImpulseItems (juce::PopupMenu& menu, const juce::StringArray& paths, int firstId, int tickedId)
    {
        for (int i = 0; i < paths.size(); ++i)
            menu.addItem (firstId + i, juce::File (paths[i]).getFileNameWithoutExtension(), true,
                          firstId + i == tickedId);
    }
} // namespace

//==============================================================================
ImpulseMenu::Listing ImpulseMenu::readListing (const std::function<bool()>& shouldStop)
{
    Listing listing;

    if (! impulsesFolderExists())
        return listing;

    const auto impulses = getImpulsesFolder();
    const auto folders = readFirstImpulseEntries (impulses, juce::File::findDirectories | juce::File::ignoreHiddenFiles,
                                           maxFolders, anyImpulseFolder, shouldStop);

    for (const auto& folder : folders)
        listing.folders.push_back ({ folder.getFileNameWithoutExtension(), readImpulsePaths (folder, shouldStop) });

    listing.loose = readImpulsePaths (impulses, shouldStop);
    return listing;
}

void ImpulseMenu::buildMenu (const Listing& listing, const juce::String& currentPath, juce::PopupMenu& menu,
                             juce::Array<int>& itemIds, juce::StringArray& paths)
{
    menu.clear();
    itemIds.clear();
    paths.clear();

    for (size_t k = 0; k < listing.folders.size(); ++k)
    {
        const auto& impulses = listing.folders[k].impulses;
        const auto firstId = firstFolderId + idsPerFolder * (int) k;

        for (int i = 0; i < impulses.size(); ++i)
        {
            paths.add (impulses[i]);
            itemIds.add (firstId + i);
        }
    }

    for (int i = 0; i < listing.loose.size(); ++i)
    {
        paths.add (listing.loose[i]);
        itemIds.add (firstLooseId + i);
    }

    // Found over all items first, so that the tick goes to the one best match.
    const auto tickedIndex = findPath (paths, currentPath);
    const auto tickedId = currentPath.isNotEmpty() && tickedIndex >= 0 ? itemIds[tickedIndex] : 0;

    for (size_t k = 0; k < listing.folders.size(); ++k)
    {
        const auto& folder = listing.folders[k];

        if (folder.impulses.isEmpty())
            continue;

        juce::PopupMenu subMenu;
        addImpulseItems (subMenu, folder.impulses, firstFolderId + idsPerFolder * (int) k, tickedId);
        menu.addSubMenu (folder.name, subMenu);
    }

    if (! listing.loose.isEmpty())
    {
        menu.addSeparator(); // adds nothing while the menu is empty
        addImpulseItems (menu, listing.loose, firstLooseId, tickedId);
    }
}

int ImpulseMenu::findPath (const juce::StringArray& paths, const juce::String& path)
{
    if (const auto exact = paths.indexOf (path, false); exact >= 0)
        return exact;

    return paths.indexOf (path, true);
}

//==============================================================================
void scanImpulseFolders (juce::PopupMenu& menu, juce::Array<int>& itemIds, juce::StringArray& paths,
                         const juce::String& currentPath)
{
    ImpulseMenu::buildMenu (ImpulseMenu::readListing(), currentPath, menu, itemIds, paths);
}

int countFirstFolderImpulses()
{
    return ImpulseMenu::readListing().countImpulses (0);
}

int countSecondFolderImpulses()
{
    return ImpulseMenu::readListing().countImpulses (1);
}
