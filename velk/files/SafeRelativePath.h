#pragma once

#include <juce_core/juce_core.h>

namespace juce::velk
{
/**
    The one rule for names and relative paths: names listed from the plug-in's
    folders (preset and impulse menus, a dropped file's name) and names and
    relative paths that documents carry (host states, preset files) are data,
    never interpreted. A name that passes here is one a state or a preset can
    store and name again; one that does not is neither stored nor listed.

    Why the framework's own path handling is never given such a name: its child
    and sibling look-ups take a leading "~" for a user's home folder and any
    leading "/" for the root, and, when "~name" names no user, keep a path that
    is not absolute at all (whose folder test then recurses until the stack runs
    out). A name from disk or from a document is therefore checked here and
    joined to an absolute folder as text (child, resolve): a leading "~" is an
    ordinary character of a file name, like any other.

    A plain name is not empty, not "." or "..", holds no "/" or "\\" (a state
    written on Windows separates with "\\"), no control character (NUL
    included), is well-formed UTF-8 (StrictUtf8: no overlong form, no
    surrogate, nothing past U+10FFFF, no sequence cut short), and is at most
    maximumNameBytes long in UTF-8; a leading "~" is an ordinary character. A
    relative path is one or more plain names joined by "/" or "\\" (doubled
    separators read as one); it may not begin with a separator or a drive
    ("C:"), and is at most maximumPathBytes long.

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

    /** The entry that a listing of folder found under entryName, joined as
        text whatever the name holds (a leading "~", a newline): a listing's
        entry is one name by construction, and the caller still decides by
        isPlainName whether it may be offered. File() when entryName is empty,
        "." or "..", holds a "/", or folder is not an absolute path. */
    static File listedEntry (const File& folder, const String& entryName);

    /** The file at an absolute path given as text (a listed item's full path,
        a dropped file's): File() for any text that does not begin with "/", so
        that neither a relative text nor one beginning with "~" is ever resolved
        against the working folder or a home folder. */
    static File fromAbsolutePath (const String& fullPath);

    /** A path typed on a command line: an absolute one as it is, any other below
        workingFolder, joined as text with its ".." parts left for the file
        system to follow (whoever types it may name any folder). A leading "~"
        is not expanded: a shell has done that already, and what is left is a
        name. File() for an empty text or a workingFolder that is not absolute. */
    static File fromCommandLine (const String& typedPath, const File& workingFolder);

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
