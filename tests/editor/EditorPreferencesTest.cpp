#include "editor/EditorPreferences.h"
#include "engine/PluginFolders.h"
#include "support/FileSwapper.h"
#include "support/SpecialFiles.h"
#include "velk/files/BoundedFileReader.h"
#include "velk/processing/BoundedXmlReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace
{
    /** A preferences file of its own in a temporary folder, removed afterwards. */
    struct PreferencesFile
    {
        PreferencesFile() { folder.createDirectory(); }
        ~PreferencesFile() { folder.deleteRecursively(); }

        void write (const juce::String& text) { ASSERT_TRUE (file.replaceWithText (text)); }
        std::unique_ptr<juce::XmlElement> parse() const { return juce::parseXML (file); }

        juce::File folder { juce::File::createTempFile ("prefs") };
        juce::File file { folder.getChildFile ("kalvora_preferences.xml") };
    };
} // namespace

TEST (EditorPreferences, TheFileLiesInThePreferencesFolderOfThePluginData)
{
    EXPECT_EQ (getPreferencesFolder(), getPluginDataFolder().getChildFile ("Preferences"));
    EXPECT_EQ (EditorPreferences::getDefaultFile(), getPreferencesFolder().getChildFile ("kalvora_preferences.xml"));
    EXPECT_FALSE (getPreferencesFolder().exists());
}

TEST (EditorPreferences, ReadsScaleAndFlags)
{
    PreferencesFile prefs;
    prefs.write (R"(<KALVORA_PREFERENCES SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="1"/>)");

    const auto values = EditorPreferences::read (prefs.file);
    EXPECT_TRUE (values.wasRead);
    EXPECT_FLOAT_EQ (values.scale, 1.5f);
    EXPECT_FALSE (values.useOpenGL);
    EXPECT_TRUE (values.shouldCheckUpdate);

    // Missing flags read as 0.
    prefs.write (R"(<KALVORA_PREFERENCES SIZE="1.25"/>)");
    const auto bare = EditorPreferences::read (prefs.file);
    EXPECT_TRUE (bare.wasRead);
    EXPECT_FLOAT_EQ (bare.scale, 1.25f);
    EXPECT_FALSE (bare.useOpenGL);
    EXPECT_FALSE (bare.shouldCheckUpdate);
}

TEST (EditorPreferences, FilesThatCannotBeUsedGiveTheDefaults)
{
    PreferencesFile prefs;

    const auto expectDefaults = [&] (const char* what)
    {
        const auto values = EditorPreferences::read (prefs.file);
        EXPECT_FALSE (values.wasRead) << what;
        EXPECT_FLOAT_EQ (values.scale, 1.0f) << what;
        EXPECT_TRUE (values.useOpenGL) << what;
        EXPECT_TRUE (values.shouldCheckUpdate) << what;
    };

    expectDefaults ("no file");
    prefs.write (R"(<OTHER_PREFERENCES SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="0"/>)");
    expectDefaults ("other tag");
    prefs.write (R"(<kalvora_preferences SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="0"/>)");
    expectDefaults ("tag in other case");
    prefs.write (R"(<KALVORA_PREFERENCES OPENGL="0" SHOULDCHECKUPDATE="0"/>)");
    expectDefaults ("no SIZE");
    prefs.write ("SIZE=1.5, not XML at all <");
    expectDefaults ("not XML");
    prefs.write ("");
    expectDefaults ("empty");
}

TEST (EditorPreferences, OnlySensibleScalesAreTaken)
{
    struct Case
    {
        const char* size;
        float scale;
    };

    PreferencesFile prefs;
    for (const auto& c : { Case { "0.75", 0.75f }, Case { "2", 2.0f }, Case { "2.0", 2.0f }, Case { "1.041666666666667", 1.0416666f },
                           Case { "100", 1.0f }, Case { "0.01", 1.0f }, Case { "0", 1.0f }, Case { "-1.5", 1.0f },
                           Case { "2.0001", 1.0f }, Case { "0.7499", 1.0f }, Case { "1e308", 1.0f }, Case { "1e999", 1.0f },
                           Case { "nan", 1.0f }, Case { "inf", 1.0f }, Case { "big", 1.0f }, Case { "", 1.0f } })
    {
        prefs.write (juce::String (R"(<KALVORA_PREFERENCES SIZE=")") + c.size + R"(" OPENGL="0"/>)");
        const auto values = EditorPreferences::read (prefs.file);
        EXPECT_TRUE (values.wasRead) << c.size;
        EXPECT_FLOAT_EQ (values.scale, c.scale) << c.size;
    }

    EXPECT_EQ (EditorPreferences::checkedScale (std::numeric_limits<double>::quiet_NaN()), 1.0f);
    EXPECT_EQ (EditorPreferences::checkedScale (std::numeric_limits<double>::infinity()), 1.0f);
    EXPECT_EQ (EditorPreferences::checkedScale (1.5), 1.5f);
}

TEST (EditorPreferences, WritesSizeAndFlagsKeepingEverythingElse)
{
    PreferencesFile prefs;
    prefs.write (R"(<KALVORA_PREFERENCES THEME="dark" SHOULDCHECKUPDATE="1" SIZE="1.5" OPENGL="1"><RECENT path="x"/></KALVORA_PREFERENCES>)");

    ASSERT_TRUE (EditorPreferences::write (prefs.file, 1200, false));
    const auto element = prefs.parse();
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("SIZE"), "1.25");
    EXPECT_EQ (element->getStringAttribute ("OPENGL"), "0");
    EXPECT_EQ (element->getStringAttribute ("SHOULDCHECKUPDATE"), "1");
    EXPECT_EQ (element->getStringAttribute ("THEME"), "dark");
    ASSERT_NE (element->getChildByName ("RECENT"), nullptr);

    // Attributes keep their places; the framework's header, line ends and width.
    ASSERT_EQ (element->getNumAttributes(), 4);
    EXPECT_EQ (element->getAttributeName (0), "THEME");
    EXPECT_EQ (element->getAttributeName (1), "SHOULDCHECKUPDATE");
    EXPECT_EQ (element->getAttributeName (2), "SIZE");
    EXPECT_EQ (element->getAttributeName (3), "OPENGL");
    const auto text = prefs.file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

    struct Case
    {
        int width;
        const char* size;
    };
    for (const auto& c : { Case { 960, "1.0" }, Case { 1440, "1.5" }, Case { 1920, "2.0" }, Case { 720, "0.75" },
                           Case { 1000, "1.041666666666667" } })
    {
        ASSERT_TRUE (EditorPreferences::write (prefs.file, c.width, true));
        EXPECT_EQ (prefs.parse()->getStringAttribute ("SIZE"), c.size) << c.width;
        EXPECT_EQ (prefs.parse()->getStringAttribute ("OPENGL"), "1") << c.width;
    }
}

TEST (EditorPreferences, WritingNeedsAFileThatParses)
{
    PreferencesFile prefs;

    // No file: none is created.
    EXPECT_FALSE (EditorPreferences::write (prefs.file, 1200, true));
    EXPECT_FALSE (prefs.file.exists());

    // A file that is not XML stays as it was.
    prefs.write ("garbage <");
    EXPECT_FALSE (EditorPreferences::write (prefs.file, 1200, true));
    EXPECT_EQ (prefs.file.loadFileAsString(), "garbage <");

    // Another tag is written all the same; a missing SHOULDCHECKUPDATE comes back empty.
    prefs.write (R"(<SOMETHING_ELSE SIZE="3"/>)");
    ASSERT_TRUE (EditorPreferences::write (prefs.file, 960, true));
    const auto element = prefs.parse();
    EXPECT_EQ (element->getTagName(), "SOMETHING_ELSE");
    EXPECT_EQ (element->getStringAttribute ("SIZE"), "1.0");
    EXPECT_EQ (element->getStringAttribute ("OPENGL"), "1");
    EXPECT_TRUE (element->hasAttribute ("SHOULDCHECKUPDATE"));
    EXPECT_EQ (element->getStringAttribute ("SHOULDCHECKUPDATE"), "");
}

TEST (EditorPreferences, TooDeepOrTooLargeFilesGiveTheDefaultsAndStayAsTheyAre)
{
    PreferencesFile prefs;
    const juce::String open (R"(<KALVORA_PREFERENCES SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="0">)");
    const juce::String rows[] = {
        // The framework's parser would run out of stack long before the end.
        open + juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000)
            + "</KALVORA_PREFERENCES>",
        open + juce::String::repeatedString ("<a/>", 1200000) + "</KALVORA_PREFERENCES>",
    };

    for (const auto& text : rows)
    {
        prefs.write (text);
        const auto values = EditorPreferences::read (prefs.file);
        EXPECT_FALSE (values.wasRead);
        EXPECT_FLOAT_EQ (values.scale, 1.0f);
        EXPECT_TRUE (values.useOpenGL);
        EXPECT_TRUE (values.shouldCheckUpdate);

        EXPECT_FALSE (EditorPreferences::write (prefs.file, 1440, false));
        EXPECT_TRUE (prefs.file.loadFileAsString() == text);
    }
}

TEST (EditorPreferences, FilesThatAreNotRegularGiveTheDefaultsAndAreNeverWritten)
{
    // Each call returns at once: opening the FIFO would wait for a writer for
    // ever, and /dev/zero reports a size of 0 while it never ends.
    PreferencesFile prefs;
    const auto fifo = prefs.folder.getChildFile ("elsewhere.fifo");
    ASSERT_TRUE (SpecialFiles::makeFifo (fifo));

    const std::pair<const char*, std::function<bool()>> rows[] = {
        { "FIFO", [&] { return SpecialFiles::makeFifo (prefs.file); } },
        { "link to a FIFO", [&] { return SpecialFiles::makeLink (prefs.file, fifo); } },
        { "link to /dev/zero", [&] { return SpecialFiles::makeLink (prefs.file, SpecialFiles::endlessDevice()); } },
        { "folder", [&] { return prefs.file.createDirectory().wasOk(); } },
    };

    for (const auto& [what, make] : rows)
    {
        ASSERT_TRUE (make()) << what;
        const auto typeBefore = std::filesystem::symlink_status (prefs.file.getFullPathName().toStdString()).type();

        const auto values = EditorPreferences::read (prefs.file);
        EXPECT_FALSE (values.wasRead) << what;
        EXPECT_FLOAT_EQ (values.scale, 1.0f) << what;
        EXPECT_TRUE (values.useOpenGL) << what;
        EXPECT_TRUE (values.shouldCheckUpdate) << what;

        EXPECT_FALSE (EditorPreferences::write (prefs.file, 1440, false)) << what;
        EXPECT_EQ (std::filesystem::symlink_status (prefs.file.getFullPathName().toStdString()).type(), typeBefore) << what;

        ASSERT_TRUE (std::filesystem::remove (prefs.file.getFullPathName().toStdString())) << what;
    }

    // /dev/zero itself, named directly.
    EXPECT_FALSE (EditorPreferences::read (SpecialFiles::endlessDevice()).wasRead);
    EXPECT_FALSE (EditorPreferences::write (SpecialFiles::endlessDevice(), 960, true));
}

TEST (EditorPreferences, AFileAtTheEdgeOfTheBoundStaysReadableAfterItIsRewritten)
{
    // Rewriting wraps every attribute onto a line of its own, so a file of
    // unknown attributes just under the bound comes back over it; the reader
    // would then refuse it at every later opening, and no size would ever be
    // saved again. What this plug-in reads is kept instead. (The attributes
    // are long, so that their count stays within what the reader takes.)
    const auto bound = juce::velk::BoundedXmlReader::maximumBytes;
    const juce::String head (R"(<?xml version="1.0" encoding="UTF-8"?>)" "\r\n"
                             R"(<KALVORA_PREFERENCES SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="1")");
    const juce::String tail ("/>");
    const auto numUnknown = juce::velk::BoundedXmlReader::maximumAttributesPerElement - 3;
    const auto valueLength = (int) ((bound - 64 - (std::size_t) (head.length() + tail.length())) / (std::size_t) numUnknown) - 12;
    juce::String attributes;
    {
        juce::MemoryOutputStream out;
        const auto value = juce::String::repeatedString ("u", valueLength);
        for (int i = 0; i < numUnknown; ++i)
            out << " U" << juce::String (i).paddedLeft ('0', 7) << "=\"" << value << "\"";
        attributes = out.toString();
    }
    const auto padding = (int) (bound - 1 - (std::size_t) (head.length() + attributes.length() + tail.length()));
    ASSERT_GE (padding, 0);
    const auto text = head + attributes + juce::String::repeatedString (" ", padding) + tail;
    ASSERT_EQ ((std::size_t) text.getNumBytesAsUTF8(), bound - 1);

    PreferencesFile prefs;
    prefs.write (text);

    // The window closes at 1200 x 800.
    ASSERT_TRUE (EditorPreferences::write (prefs.file, 1200, false));
    EXPECT_LE ((std::size_t) prefs.file.getSize(), bound);

    // It opens at that size again, and keeps what it reads.
    const auto values = EditorPreferences::read (prefs.file);
    EXPECT_TRUE (values.wasRead);
    EXPECT_FLOAT_EQ (values.scale, 1.25f);
    EXPECT_FALSE (values.useOpenGL);
    EXPECT_TRUE (values.shouldCheckUpdate);
    const auto element = prefs.parse();
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "KALVORA_PREFERENCES");
    EXPECT_FALSE (element->hasAttribute ("U0000000"));
}

TEST (EditorPreferences, ReadsAndWritesNeverWaitWhileTheFileIsSwappedForAFifo)
{
    // What an editor does when it opens (read) and closes (write), over and
    // over, while another process keeps giving the file's name to a FIFO. A
    // read or write that opened the name after checking it would sooner or
    // later wait on the FIFO for a writer that never comes.
    PreferencesFile prefs;
    const juce::String text (R"(<KALVORA_PREFERENCES SIZE="1.5" OPENGL="0" SHOULDCHECKUPDATE="1"/>)");
    FileSwapper swapper (prefs.file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    ASSERT_TRUE (swapper.isReady());

    std::atomic<int> read { 0 }, defaults { 0 }, wrong { 0 };
    const auto open = [&]
    {
        const auto values = EditorPreferences::read (prefs.file);

        if (! values.wasRead)
            ++defaults;
        else if (values.scale == 1.5f || values.scale == 1.25f)
            ++read;
        else
            ++wrong;
    };
    const auto close = [&] { EditorPreferences::write (prefs.file, 1200, false); };

    const auto run = runWhileSwapping (swapper, 1.0, { open, close, open });

    EXPECT_FALSE (run.someoneBlocked) << "a read or write waited on the FIFO";
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_GT (run.swaps, 100);
    EXPECT_GT (read + defaults, 0);

    // Whatever the last write met, the name now holds a regular file.
    EXPECT_TRUE (juce::velk::BoundedFileReader::isRegularFile (prefs.file));
}
