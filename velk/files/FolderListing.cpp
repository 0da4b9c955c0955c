#include "velk/files/FolderListing.h"

#include "velk/files/SafeRelativePath.h"
#include "velk/files/StrictUtf8.h"

#include <filesystem>
#include <system_error>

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
    const bool skipsHidden = (whatToLookFor & File::ignoreHiddenFiles) != 0;

    // The directory is read here rather than through the framework's iterator,
    // which makes each entry's name into a String before anyone can look at
    // its bytes: a name holding a stray UTF-8 continuation byte (a Latin-1
    // "°" or "£", as names from other systems carry) is measured short there
    // and copied whole, past the end of its buffer. Here the bytes are checked
    // first, and a name that is not well-formed UTF-8 is passed over: no
    // state, preset or menu could name it anyway. Both kinds of entry are read
    // and told apart here, so asking for folders alone never reads a folder of
    // a million files through before the first sub-folder.
    std::error_code error;
    std::filesystem::directory_iterator entries (folder.getFullPathName().toStdString(),
                                                 std::filesystem::directory_options::skip_permission_denied, error);
    int entriesRead = 0;

    for (; ! error && entries != std::filesystem::directory_iterator(); entries.increment (error))
    {
        if (shouldStop != nullptr && shouldStop())
            break;

        if (maximumEntriesRead != readToTheEnd && ++entriesRead > maximumEntriesRead)
            break;

        const std::string name = entries->path().filename().native();

        if (name.empty() || (skipsHidden && name.front() == '.')
            || ! StrictUtf8::isValid (name.data(), name.size()))
            continue;

        std::error_code kindError;
        const bool isFolder = entries->is_directory (kindError) && ! kindError;

        if (! (isFolder ? wantsFolders : wantsFiles))
            continue;

        const auto file = SafeRelativePath::listedEntry (folder, String::fromUTF8 (name.data(), (int) name.size()));

        if (file != File() && (wanted == nullptr || wanted (file)))
        {
            taken.add (file);

            if (taken.size() >= cap)
                break;
        }
    }

    return taken;
}
} // namespace juce::velk
