#include "SafeRelativePath.h"
#include "StrictUtf8.h"

namespace juce::velk
{
namespace
{
    bool srpIsSeparator (juce_wchar c) noexcept { return c == '/' || c == '\\'; }

    /** An absolute folder path, with no trailing separator unless it is the root. */
    bool srpIsAbsoluteFolder (const String& path) { return path.startsWithChar ('/'); }

    String srpJoin (const File& folder, const StringArray& parts)
    {
        auto path = folder.getFullPathName();

        for (const auto& part : parts)
        {
            if (! path.endsWithChar ('/'))
                path << '/';

            path << part;
        }

        return path;
    }
} // namespace

bool SafeRelativePath::isPlainName (const String& name)
{
    // A leading "~" is part of the name: it is never handed to path parsing.
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    if ((int) name.getNumBytesAsUTF8() > maximumNameBytes || ! StrictUtf8::isValid (name))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (srpIsSeparator (c) || c < 0x20 || c == 0x7f)
            return false;
    }

    return true;
}

String SafeRelativePath::nameOf (const String& storedPath)
{
    // The whole text first: the framework's search decodes an overlong form
    // into the separator it imitates.
    if (! StrictUtf8::isValid (storedPath))
        return {};

    const auto name = storedPath.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return isPlainName (name) ? name : String();
}

StringArray SafeRelativePath::split (const String& relativePath)
{
    // The whole text first: the parts below are rebuilt from decoded
    // characters, which would turn an overlong form into a separator.
    if (relativePath.isEmpty() || (int) relativePath.getNumBytesAsUTF8() > maximumPathBytes
        || srpIsSeparator (relativePath[0]) || ! StrictUtf8::isValid (relativePath))
        return {};

    StringArray parts;
    String part;

    const auto take = [&parts, &part]
    {
        // Doubled separators leave empty parts, which name nothing.
        if (part.isEmpty())
            return true;

        if (! isPlainName (part))
            return false;

        parts.add (part);
        part.clear();
        return true;
    };

    for (auto p = relativePath.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (! srpIsSeparator (c))
        {
            part << String::charToString (c);
            continue;
        }

        if (! take())
            return {};
    }

    if (! take())
        return {};

    // "C:" first: a drive, that is an absolute path written on Windows.
    if (parts.isEmpty() || (parts[0].length() == 2 && parts[0][1] == ':'))
        return {};

    return parts;
}

File SafeRelativePath::resolve (const File& folder, const String& relativePath)
{
    if (! srpIsAbsoluteFolder (folder.getFullPathName()))
        return {};

    const auto parts = split (relativePath);
    return parts.isEmpty() ? File() : File (srpJoin (folder, parts));
}

File SafeRelativePath::child (const File& folder, const String& name)
{
    if (! srpIsAbsoluteFolder (folder.getFullPathName()) || ! isPlainName (name))
        return {};

    return File (srpJoin (folder, StringArray (name)));
}

File SafeRelativePath::listedEntry (const File& folder, const String& entryName)
{
    if (! srpIsAbsoluteFolder (folder.getFullPathName()) || entryName.isEmpty() || entryName == "."
        || entryName == ".." || entryName.containsChar ('/'))
        return {};

    return File (srpJoin (folder, StringArray (entryName)));
}

File SafeRelativePath::fromAbsolutePath (const String& fullPath)
{
    return srpIsAbsoluteFolder (fullPath) ? File (fullPath) : File();
}

File SafeRelativePath::fromCommandLine (const String& typedPath, const File& workingFolder)
{
    if (typedPath.isEmpty())
        return {};

    if (srpIsAbsoluteFolder (typedPath))
        return File (typedPath);

    const auto folder = workingFolder.getFullPathName();

    if (! srpIsAbsoluteFolder (folder))
        return {};

    return File (folder.endsWithChar ('/') ? folder + typedPath : folder + "/" + typedPath);
}

bool SafeRelativePath::isInside (const File& file, const File& folder)
{
    return relativePathInside (file, folder).isNotEmpty();
}

String SafeRelativePath::relativePathInside (const File& file, const File& folder)
{
    const auto filePath = file.getFullPathName();
    auto folderPath = folder.getFullPathName();

    // Whole paths first: the framework's string functions count ill-formed
    // text by what they decode, so cutting one can lose or overrun its end.
    if (! srpIsAbsoluteFolder (folderPath) || ! srpIsAbsoluteFolder (filePath) || ! StrictUtf8::isValid (filePath)
        || ! StrictUtf8::isValid (folderPath))
        return {};

    if (! folderPath.endsWithChar ('/'))
        folderPath << '/';

    if (! filePath.startsWith (folderPath))
        return {};

    // Each part after the folder is checked like a stored one, so neither ".."
    // nor anything else the text alone cannot vouch for passes.
    const auto rest = filePath.substring (folderPath.length());

    if (rest.containsChar ('\\'))
        return {};

    return split (rest).joinIntoString ("/");
}
} // namespace juce::velk
