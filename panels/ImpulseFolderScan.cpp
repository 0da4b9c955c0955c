#include "ImpulseFolderScan.h"

#include "engine/PluginFolders.h"
#include "velk/files/FolderListing.h"
#include "velk/files/SafeRelativePath.h"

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
                                              const std::function<bool (const juce::File&)>& wanted,
                                              const std::function<bool()>& shouldStop)
    {
        auto found = juce::velk::FolderListing::readFirst (folder, whatToLookFor, cap, wanted,
                                                           juce::velk::FolderListing::readToTheEnd, shouldStop);
        sortImpulseFilesByPath (found);
        return found;
    }

    /** A name a state can store and name again (SafeRelativePath): only such
        entries are listed; the others are noted in unlisted, which keeps at most
        ImpulseMenu::maxUnlisted of them. */
    bool isStorable (const juce::File& entry, juce::StringArray& unlisted)
    {
        if (juce::velk::SafeRelativePath::isPlainName (entry.getFileName()))
            return true;

        if (unlisted.size() < ImpulseMenu::maxUnlisted)
            unlisted.add (entry.getFullPathName());

        return false;
    }

    /** The wildcard is applied here, without regard to case, as the listing itself
        would match case-sensitively on some platforms. */
    bool isImpulseFileName (const juce::File& file) { return file.getFileName().matchesWildcard ("*.wav", true); }

    juce::StringArray readImpulsePaths (const juce::File& folder, juce::StringArray& unlisted,
                                        const std::function<bool()>& shouldStop)
    {
        juce::StringArray paths;
        const auto wanted = [&unlisted] (const juce::File& file)
        {
            return isImpulseFileName (file) && isStorable (file, unlisted);
        };

        for (const auto& file : readFirstImpulseEntries (folder, juce::File::findFiles, ImpulseMenu::maxFilesPerFolder,
                                                  wanted, shouldStop))
            paths.add (file.getFullPathName());

        return paths;
    }

    /** The item text of a listed path: its file name without extension. */
    juce::String itemTextOf (const juce::String& path)
    {
        return juce::velk::SafeRelativePath::fromAbsolutePath (path).getFileNameWithoutExtension();
    }

    void addImpulseItems (juce::PopupMenu& menu, const juce::StringArray& paths, int firstId, int tickedId)
    {
        for (int i = 0; i < paths.size(); ++i)
            menu.addItem (firstId + i, itemTextOf (paths[i]), true, firstId + i == tickedId);
    }
} // namespace

//==============================================================================
ImpulseMenu::Listing ImpulseMenu::readListing (const std::function<bool()>& shouldStop)
{
    Listing listing;

    if (! impulsesFolderExists())
        return listing;

    const auto impulses = getImpulsesFolder();
    // A sub-folder whose name a state cannot store is skipped with its files:
    // a state could not name them again.
    const auto folders = readFirstImpulseEntries (
        impulses, juce::File::findDirectories | juce::File::ignoreHiddenFiles, maxFolders,
        [&listing] (const juce::File& folder) { return isStorable (folder, listing.unlisted); }, shouldStop);

    for (const auto& folder : folders)
        listing.folders.push_back ({ folder.getFileNameWithoutExtension(),
                                     readImpulsePaths (folder, listing.unlisted, shouldStop) });

    listing.loose = readImpulsePaths (impulses, listing.unlisted, shouldStop);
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
