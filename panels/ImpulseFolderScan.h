#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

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
    and hidden sub-folders are skipped.

    Only entries whose names a host state or a preset can store and name again
    are listed (SafeRelativePath::isPlainName: a leading "~" is an ordinary
    character, a control character or a backslash is not): a sub-folder or an
    impulse whose name breaks that rule is not offered, and the listing notes
    it so that the panel can say why.

    Listing stops at the caps: at most 100 sub-folders and at most 1000 impulses
    of each folder are taken from the directory listing, and only those are
    sorted, so a crowded folder costs no more than a full one. Which entries of
    an over-full folder are taken is the listing's choice.

    readListing reads the disk and belongs on a background thread (the panel's
    ImpulseFileWorker); buildMenu only turns its result into the menu.
*/
namespace ImpulseMenu
{
    constexpr int firstLooseId = 1000;
    constexpr int firstFolderId = 2000;
    constexpr int idsPerFolder = 1000;
    constexpr int maxFolders = 100;
    constexpr int maxFilesPerFolder = 1000;
    /** The most entries a listing notes as not listed. */
    constexpr int maxUnlisted = 8;

    /** What one reading of the impulses folder found: plain data, made on any
        thread, used on the message thread. */
    struct Listing
    {
        struct Folder
        {
            /** The sub-menu's name: the folder's name without extension. */
            juce::String name;
            /** Full paths of its listed impulses, sorted. */
            juce::StringArray impulses;
        };

        /** The listed sub-folders, sorted, empty ones included. */
        std::vector<Folder> folders;
        /** Full paths of the listed files lying directly in the impulses folder. */
        juce::StringArray loose;
        /** Full paths of the first impulses and sub-folders (at most maxUnlisted)
            that were found but not listed, as no state could name them again. */
        juce::StringArray unlisted;

        /** The number of listed impulses of the sub-folder at index, or -1 when
            there is no such sub-folder. */
        int countImpulses (size_t index) const noexcept
        {
            return index < folders.size() ? folders[index].impulses.size() : -1;
        }
    };

    /** Lists the impulses folder within the caps. shouldStop, when given, is asked
        before every directory entry; once it answers true the listing ends early
        with what it has. A missing folder gives an empty listing. */
    Listing readListing (const std::function<bool()>& shouldStop = {});

    /** Empties menu, itemIds and paths and fills them from a listing: entry i of
        itemIds and paths describe the same item. The item of currentPath (see
        findPath) is ticked; a sub-folder without impulses adds no sub-menu.
        Reads nothing from the disk. */
    void buildMenu (const Listing& listing, const juce::String& currentPath, juce::PopupMenu& menu,
                    juce::Array<int>& itemIds, juce::StringArray& paths);

    /** The index of path in paths: an exact match first, else the first match
        ignoring case; -1 when there is none. */
    int findPath (const juce::StringArray& paths, const juce::String& path);
} // namespace ImpulseMenu

/** Reads the impulses folder and builds its menu (ImpulseMenu::readListing, then
    buildMenu): a missing folder leaves all three empty. Reads the disk. */
void scanImpulseFolders (juce::PopupMenu& menu, juce::Array<int>& itemIds, juce::StringArray& paths,
                         const juce::String& currentPath);

/** The number of impulses listed for the first sub-folder (at most 1000), or -1
    when the impulses folder is missing or has no sub-folder. Reads the disk. */
int countFirstFolderImpulses();

/** The same for the second sub-folder; -1 when there is no second one. */
int countSecondFolderImpulses();
