#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Reading the impulses folder (getImpulsesFolder) for the convolution panel's
    impulse box.

    The menu holds one sub-menu per sorted sub-folder and, after a separator, the
    files lying directly in the impulses folder. Item ids tie a menu item to a
    file: the i-th file of the k-th sub-folder is 2000 + 1000 k + i (empty
    sub-folders count, so the second sub-folder always starts at 3000), the i-th
    loose file 1000 + i. Id 0 never occurs.

    Listing behaves the same on every platform: "*.wav" matches without regard to
    case, sub-folders and files are sorted by full path ignoring case (ties broken
    by the exact spelling, so the order never depends on the directory listing),
    and hidden sub-folders are skipped. Only the first 100 sub-folders and the
    first 1000 files of each folder are listed.

    Every call reads the disk; nothing is cached. Message thread.
*/
namespace ImpulseMenu
{
    constexpr int firstLooseId = 1000;
    constexpr int firstFolderId = 2000;
    constexpr int idsPerFolder = 1000;
    constexpr int maxFolders = 100;
    constexpr int maxFilesPerFolder = 1000;

    /** The sorted sub-folders of the impulses folder that are listed: at most
        100, none when the folder is missing. */
    juce::Array<juce::File> listFolders();

    /** The listed "*.wav" files of a folder, sorted, at most 1000. */
    juce::Array<juce::File> listImpulses (const juce::File& folder);

    /** The index of path in paths: an exact match first, else the first match
        ignoring case; -1 when there is none. */
    int findPath (const juce::StringArray& paths, const juce::String& path);
} // namespace ImpulseMenu

/** Empties menu, itemIds and paths and fills them from the impulses folder:
    entry i of itemIds and paths describe the same item. The item of currentPath
    (see ImpulseMenu::findPath) is ticked. A missing folder leaves all three
    empty; a sub-folder without impulses adds no sub-menu. */
void scanImpulseFolders (juce::PopupMenu& menu, juce::Array<int>& itemIds, juce::StringArray& paths,
                         const juce::String& currentPath);

/** The number of impulses listed for the first sub-folder (at most 1000), or -1
    when the impulses folder is missing or has no sub-folder. */
int countFirstFolderImpulses();

/** The same for the second sub-folder; -1 when there is no second one. */
int countSecondFolderImpulses();
