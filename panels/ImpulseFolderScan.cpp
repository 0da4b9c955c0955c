#include "ImpulseFolderScan.h"

#include "engine/PluginFolders.h"

#include <algorithm>

namespace
{
    void sortByPath (juce::Array<juce::File>& files)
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

    /** Every "*.wav" file of a folder, sorted, not capped. The wildcard is
        applied here, without regard to case, as the listing itself would match
        case-sensitively on some platforms. */
    juce::Array<juce::File> findImpulses (const juce::File& folder)
    {
        juce::Array<juce::File> impulses;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (file.getFileName().matchesWildcard ("*.wav", true))
                impulses.add (file);

        sortByPath (impulses);
        return impulses;
    }

    int countFolderImpulses (int folderIndex)
    {
        const auto folders = ImpulseMenu::listFolders();

        if (folderIndex >= folders.size())
            return -1;

        return juce::jmin (findImpulses (folders[folderIndex]).size(), ImpulseMenu::maxFilesPerFolder);
    }

    struct Entry
    {
        juce::String path;
        int id;
    };

    void addItems (juce::PopupMenu& menu, const std::vector<Entry>& entries, int tickedId)
    {
        for (const auto& entry : entries)
            menu.addItem (entry.id, juce::File (entry.path).getFileNameWithoutExtension(), true,
                          entry.id == tickedId);
    }
} // namespace

//==============================================================================
juce::Array<juce::File> ImpulseMenu::listFolders()
{
    if (! impulsesFolderExists())
        return {};

    auto folders = getImpulsesFolder().findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles,
                                                       false, "*");
    sortByPath (folders);
    folders.removeRange (maxFolders, folders.size());
    return folders;
}

juce::Array<juce::File> ImpulseMenu::listImpulses (const juce::File& folder)
{
    auto impulses = findImpulses (folder);
    impulses.removeRange (maxFilesPerFolder, impulses.size());
    return impulses;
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
    using namespace ImpulseMenu;

    menu.clear();
    itemIds.clear();
    paths.clear();

    // Collected first, so that the tick can go to the one best match.
    const auto folders = listFolders();
    std::vector<std::vector<Entry>> folderEntries ((size_t) folders.size());

    for (int k = 0; k < folders.size(); ++k)
    {
        const auto impulses = listImpulses (folders[k]);

        for (int i = 0; i < impulses.size(); ++i)
            folderEntries[(size_t) k].push_back ({ impulses[i].getFullPathName(), firstFolderId + idsPerFolder * k + i });
    }

    std::vector<Entry> looseEntries;

    if (impulsesFolderExists())
    {
        const auto loose = listImpulses (getImpulsesFolder());

        for (int i = 0; i < loose.size(); ++i)
            looseEntries.push_back ({ loose[i].getFullPathName(), firstLooseId + i });
    }

    for (const auto& entries : folderEntries)
        for (const auto& entry : entries)
        {
            paths.add (entry.path);
            itemIds.add (entry.id);
        }

    for (const auto& entry : looseEntries)
    {
        paths.add (entry.path);
        itemIds.add (entry.id);
    }

    const auto tickedIndex = findPath (paths, currentPath);
    const auto tickedId = currentPath.isNotEmpty() && tickedIndex >= 0 ? itemIds[tickedIndex] : 0;

    for (int k = 0; k < folders.size(); ++k)
    {
        if (folderEntries[(size_t) k].empty())
            continue;

        juce::PopupMenu subMenu;
        addItems (subMenu, folderEntries[(size_t) k], tickedId);
        menu.addSubMenu (folders[k].getFileNameWithoutExtension(), subMenu);
    }

    if (! looseEntries.empty())
    {
        menu.addSeparator(); // adds nothing while the menu is empty
        addItems (menu, looseEntries, tickedId);
    }
}

int countFirstFolderImpulses()
{
    return countFolderImpulses (0);
}

int countSecondFolderImpulses()
{
    return countFolderImpulses (1);
}
