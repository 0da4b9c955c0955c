#include "velk/files/SafeRelativePath.h"

#include "support/Utf8Samples.h"

#include <gtest/gtest.h>

using juce::velk::SafeRelativePath;

namespace
{
    const juce::File folder ("/data/Ostrelmarque/Kalvora/Impulses");

    /** A name no user on any system has, longer than the folder's path, as the
        ones that sent the framework's folder test into endless recursion. */
    const juce::String tildeName = "~" + juce::String::repeatedString ("x", 120);

    struct NameCase
    {
        const char* label;
        juce::String text;
        /** What it is as a relative path: the file below folder, or "" when refused. */
        juce::String resolvesTo;
        /** Whether it passes as a plain name. */
        bool plainName;
    };

    void PrintTo (const NameCase& c, std::ostream* stream) { *stream << c.label; }

    const NameCase nameCases[] = {
        // What the plug-in writes, and what Windows writes, reads as before.
        { "Plain", "Hall 2.wav", "Hall 2.wav", true },
        { "Unicode", juce::String (juce::CharPointer_UTF8 ("R\xc3\xa4um \xe2\x99\xab.wav")),
          juce::String (juce::CharPointer_UTF8 ("R\xc3\xa4um \xe2\x99\xab.wav")), true },
        { "HiddenFile", ".hall.wav", ".hall.wav", true },
        { "TildeInside", "Hall~2.wav", "Hall~2.wav", true },
        { "DotsInside", "a..b.wav", "a..b.wav", true },
        // A leading "~" is an ordinary character: never a home folder, never a
        // user's, always a name inside the folder.
        { "Tilde", "~", "~", true },
        { "TildeName", "~hall.wav", "~hall.wav", true },
        { "TildeUser", "~root", "~root", true },
        { "TildeLong", tildeName, tildeName, true },
        { "TildeSlash", "~/x.wav", "~/x.wav", false },
        { "TildeInAPart", "User/~x.wav", "User/~x.wav", false },
        { "TildeFolderAndName", "~Sub\\~y.kvp", "~Sub/~y.kvp", false },
        { "ForwardSlashes", "User/Sub Folder/x.wav", "User/Sub Folder/x.wav", false },
        { "Backslashes", "User\\Sub Folder\\x.wav", "User/Sub Folder/x.wav", false },
        { "MixedSeparators", "User\\Sub/x.wav", "User/Sub/x.wav", false },
        { "DoubledSeparator", "User//x.wav", "User/x.wav", false },
        { "TrailingSeparator", "User/", "User", false },

        // Refused.
        { "Empty", "", "", false },
        { "Dot", ".", "", false },
        { "DotDot", "..", "", false },
        { "Climbing", "../Outside.wav", "", false },
        { "ClimbingInside", "User/../../Outside.wav", "", false },
        { "DotPart", "./User/x.wav", "", false },
        { "Absolute", "/etc/passwd", "", false },
        { "AbsoluteBackslash", "\\Impulses\\x.wav", "", false },
        { "Drive", "C:\\Impulses\\x.wav", "", false },
        // A plain name on its own, but as the start of a path it is a drive.
        { "DriveOnly", "C:", "", true },
        { "Unc", "\\\\server\\share\\x.wav", "", false },
        { "Control", "a\x01" "b.wav", "", false },
        { "Newline", "a\nb.wav", "", false },
        { "Delete", "a\x7f" "b.wav", "", false },
        { "LongName", juce::String::repeatedString ("n", 256), "", false },
        { "LongPath", juce::String::repeatedString ("abcdefgh/", 500) + "x.wav", "", false },
        { "OnlySeparators", "//", "", false },
    };

    class SafeRelativePathNames : public ::testing::TestWithParam<NameCase>
    {
    };
} // namespace

TEST_P (SafeRelativePathNames, AreCheckedPartByPartAndNeverLeaveTheFolder)
{
    const auto& c = GetParam();
    const auto resolved = SafeRelativePath::resolve (folder, c.text);

    if (c.resolvesTo.isEmpty())
    {
        EXPECT_EQ (resolved, juce::File());
        EXPECT_TRUE (SafeRelativePath::split (c.text).isEmpty());
    }
    else
    {
        EXPECT_EQ (resolved.getFullPathName(), folder.getFullPathName() + "/" + c.resolvesTo);
        EXPECT_TRUE (SafeRelativePath::isInside (resolved, folder));
        EXPECT_EQ (SafeRelativePath::relativePathInside (resolved, folder), c.resolvesTo);
    }

    EXPECT_EQ (SafeRelativePath::isPlainName (c.text), c.plainName);
    const auto child = SafeRelativePath::child (folder, c.text);
    EXPECT_EQ (child != juce::File(), c.plainName);

    if (c.plainName)
    {
        EXPECT_EQ (child.getParentDirectory(), folder);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SafeRelativePathNames, ::testing::ValuesIn (nameCases),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (SafeRelativePath, ANameIsTheLastPartOfAStoredPathWhenThatIsPlain)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "/home/me/Impulses/User/Hall.wav", "Hall.wav" },
        { "C:\\Impulses\\Factory\\Plate A.wav", "Plate A.wav" },
        { "mixed/folders\\Room.aiff", "Room.aiff" },
        { "Bare.flac", "Bare.flac" },
        { "", "" },
        { "User/", "" },
        { "..", "" },
        { "a/..", "" },
        { "~", "~" },
        { tildeName, tildeName },
        { "C:\\x\\" + tildeName, tildeName },
        { "x/~root", "~root" },
    };

    for (const auto& [stored, name] : cases)
        EXPECT_EQ (SafeRelativePath::nameOf (stored), name) << stored;
}

// Inside is decided on whole absolute paths: a folder whose name starts like
// another's is not inside it, and a path that is not absolute is inside nothing.
TEST (SafeRelativePath, InsideComparesWholeAbsolutePaths)
{
    struct Case
    {
        const char* label;
        juce::File file;
        juce::File within;
        bool inside;
    };

    const Case cases[] = {
        { "Child", juce::File ("/a/b/c.wav"), juce::File ("/a/b"), true },
        { "Deeper", juce::File ("/a/b/c/d.wav"), juce::File ("/a/b"), true },
        { "FromRoot", juce::File ("/c.wav"), juce::File ("/"), true },
        { "Itself", juce::File ("/a/b"), juce::File ("/a/b"), false },
        { "Parent", juce::File ("/a"), juce::File ("/a/b"), false },
        { "SiblingWithTheSamePrefix", juce::File ("/a/bc/d.wav"), juce::File ("/a/b"), false },
        { "Elsewhere", juce::File ("/x/y.wav"), juce::File ("/a/b"), false },
        { "EmptyFolder", juce::File ("/a/b/c.wav"), juce::File(), false },
        { "EmptyFile", juce::File(), juce::File ("/a/b"), false },
        { "TildeBelow", juce::File ("/a/b/~c.wav"), juce::File ("/a/b"), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SafeRelativePath::isInside (c.file, c.within), c.inside) << c.label;

    // The framework keeps "~name" of no user as it is, a path that is not
    // absolute: it is inside nothing and nothing is inside it.
    const juce::File unresolved (tildeName);
    EXPECT_FALSE (SafeRelativePath::isInside (unresolved, folder));
    EXPECT_FALSE (SafeRelativePath::isInside (folder, unresolved));
    EXPECT_EQ (SafeRelativePath::resolve (unresolved, "x.wav"), juce::File());
    EXPECT_EQ (SafeRelativePath::child (unresolved, "x.wav"), juce::File());
}

//==============================================================================
class SafeRelativePathUtf8 : public ::testing::TestWithParam<Utf8Sample>
{
};

// A name is taken only as well-formed UTF-8, as a name on its own, as the last
// part of a stored path and as any part of a relative one. The framework reads
// an overlong "/" as a separator: "User" + C0 AF + "valid.wav" once named
// User/valid.wav.
TEST_P (SafeRelativePathUtf8, ANameIsTakenOnlyWhenWellFormed)
{
    const auto& sample = GetParam();
    const auto name = "x" + rawString (sample.bytes) + "valid.wav";
    ASSERT_EQ (rawLength (name), 10 + std::strlen (sample.bytes));

    EXPECT_EQ (SafeRelativePath::isPlainName (name), sample.wellFormed);
    EXPECT_EQ (SafeRelativePath::child (folder, name) != juce::File(), sample.wellFormed);
    EXPECT_EQ (SafeRelativePath::nameOf ("C:\\Impulses\\" + name) == name, sample.wellFormed);

    for (const auto& path : { "User/" + name, "User" + rawString (sample.bytes) + "valid.wav",
                              name + "/Sub/valid.wav" })
    {
        const auto resolved = SafeRelativePath::resolve (folder, path);
        EXPECT_EQ (resolved != juce::File(), sample.wellFormed) << path;
        EXPECT_EQ (SafeRelativePath::split (path).isEmpty(), ! sample.wellFormed) << path;
        EXPECT_EQ (SafeRelativePath::nameOf (path).isEmpty(), ! sample.wellFormed) << path;

        if (sample.wellFormed)
        {
            EXPECT_EQ (SafeRelativePath::relativePathInside (resolved, folder), path);
        }
        else
        {
            const juce::File raw (folder.getFullPathName() + "/" + path);
            EXPECT_EQ (SafeRelativePath::relativePathInside (raw, folder), juce::String()) << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (IllFormed, SafeRelativePathUtf8, ::testing::ValuesIn (illFormedUtf8),
                          [] (const auto& info) { return std::string (info.param.label); });
INSTANTIATE_TEST_SUITE_P (WellFormed, SafeRelativePathUtf8, ::testing::ValuesIn (wellFormedUtf8),
                          [] (const auto& info) { return std::string (info.param.label); });

// Text that is not an absolute path names no file: neither the working folder
// nor a home folder is ever put in front of it.
TEST (SafeRelativePath, OnlyAnAbsoluteTextIsAFileAndATypedPathIsJoinedAsText)
{
    EXPECT_EQ (SafeRelativePath::fromAbsolutePath ("/a/b/~c.wav").getFullPathName(), "/a/b/~c.wav");
    EXPECT_EQ (SafeRelativePath::fromAbsolutePath ("/a/b/"), juce::File ("/a/b"));

    for (const auto* text : { "", "~", "~/x.wav", "~root/x.wav", "x.wav", "./x.wav", "../x.wav", "C:\\x.wav" })
        EXPECT_EQ (SafeRelativePath::fromAbsolutePath (text), juce::File()) << text;

    const juce::File here ("/work/here");
    EXPECT_EQ (SafeRelativePath::fromCommandLine ("/abs/x.wav", here).getFullPathName(), "/abs/x.wav");
    EXPECT_EQ (SafeRelativePath::fromCommandLine ("out.wav", here).getFullPathName(), "/work/here/out.wav");
    EXPECT_EQ (SafeRelativePath::fromCommandLine ("~out.wav", here).getFullPathName(), "/work/here/~out.wav");
    EXPECT_EQ (SafeRelativePath::fromCommandLine ("~/out.wav", here).getFullPathName(), "/work/here/~/out.wav");
    EXPECT_EQ (SafeRelativePath::fromCommandLine ("../up/x.wav", here).getFullPathName(), "/work/up/x.wav");
    EXPECT_EQ (SafeRelativePath::fromCommandLine ("", here), juce::File());
    EXPECT_EQ (SafeRelativePath::fromCommandLine ("x.wav", juce::File()), juce::File());
}
