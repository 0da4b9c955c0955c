#pragma once

#include <juce_core/juce_core.h>

namespace juce::velk
{
/**
    The one rule for names and relative paths that documents carry (host states,
    preset files, dropped files' names): they are data, never interpreted.

    Why the framework's own path handling is not used on them: File::getChildFile
    takes a leading "~" for a user's home folder and any leading "/" for the root,
    and, when "~name" names no user, keeps a path that is not absolute at all;
    File::isAChildOf on such a path never reaches the root and calls itself until
    the stack runs out. A name read from a document therefore never reaches
    getChildFile or isAChildOf unchecked: it is split here, each part checked as
    a plain name, and joined to an absolute folder as text.

    A plain name is not empty, not "." or "..", holds no "/" or "\\" (a state
    written on Windows separates with "\\"), no control character (NUL
    included), does not begin with "~", is well-formed UTF-8 (StrictUtf8: no
    overlong form, no surrogate, nothing past U+10FFFF, no sequence cut short),
    and is at most maximumNameBytes long in UTF-8. A relative path is one or more plain names joined by "/" or "\\"
    (doubled separators read as one); it may not begin with a separator or a
    drive ("C:"), and is at most maximumPathBytes long.

    Pure functions of their arguments; they read no disk. Any thread but the
    audio thread (they allocate). Nothing throws.
*/
class SafeRelativePath
{
public:
    /** The longest name, in UTF-8 bytes: what the usual file systems allow. */
    static constexpr int maximumNameBytes = 255;
    /** The longest relative path, in UTF-8 bytes. */
    static constexpr int maximumPathBytes = 4096;

    /** True when name is a plain file name (see the class). */
    static bool isPlainName (const String& name);

    /** The part of a stored path after its last "/" or "\\" (the whole text when
        it has neither), or an empty String when that part is not a plain name. */
    static String nameOf (const String& storedPath);

    /** The plain names of a relative path, in order; empty when any part is not
        a plain name, the path is absolute, or it is empty or too long. */
    static StringArray split (const String& relativePath);

    /** The file the relative path names below folder, built from its checked
        parts as text; File() when the path is refused (see split) or folder is
        not an absolute path. The result always lies inside folder. */
    static File resolve (const File& folder, const String& relativePath);

    /** The file called name directly inside folder; File() when name is not a
        plain name or folder is not an absolute path. */
    static File child (const File& folder, const String& name);

    /** True when file lies below folder: both full paths absolute, and file's
        beginning with the whole of folder's, followed by a separator and at
        least one plain name (no ".." or "." part). Compares text; reads no disk
        and follows no link. */
    static bool isInside (const File& file, const File& folder);

    /** file's path below folder, its parts joined with "/"; empty when file
        does not lie inside folder (see isInside). */
    static String relativePathInside (const File& file, const File& folder);
};
} // namespace juce::velk
