#include "ImpulseFileCopy.h"

#include <filesystem>
#include <system_error>

namespace
{
    std::filesystem::path toPath (const juce::File& file)
    {
        return std::filesystem::u8path (file.getFullPathName().toStdString());
    }
} // namespace

bool ImpulseFileCopy::isSameFile (const juce::File& a, const juce::File& b)
{
    if (a.getFullPathName() == b.getFullPathName())
        return true;

    std::error_code error;
    const auto same = std::filesystem::equivalent (toPath (a), toPath (b), error);
    return same && ! error;
}

bool ImpulseFileCopy::copyFileReplacing (const juce::File& source, const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    if (! source.existsAsFile() || ! folder.isDirectory())
        return false;

    // Hidden and without an impulse extension, so a listing never shows it.
    const auto temporary = folder.getNonexistentChildFile (".incoming-" + target.getFileNameWithoutExtension(),
                                                           ".part", false);

    if (! source.copyFileTo (temporary))
    {
        temporary.deleteFile();
        return false;
    }

    std::error_code error;
    std::filesystem::rename (toPath (temporary), toPath (target), error);

    if (error)
    {
        temporary.deleteFile();
        return false;
    }

    return true;
}
