#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The folder of the preferences file: "Preferences" under the plug-in's data
    folder. Creates nothing. Any thread. */
juce::File getPreferencesFolder();

/**
    The small XML file that every editor of every instance and deliverable reads
    when it opens and rewrites when it closes: the window scale, whether graphics
    acceleration is wanted and whether the update button may be shown.

    Format: a root element KALVORA_PREFERENCES with the attributes SIZE (editor
    width / 960), OPENGL (0 or 1) and SHOULDCHECKUPDATE (0 or 1); other
    attributes and children are kept on rewrite, unless keeping them would make
    the file too long to be read again. The file is never created: it is
    read only when it exists and parses with the right root tag and a SIZE, and
    rewritten only when it exists and parses. Nothing here reports failure; a
    file that cannot be used gives the defaults. Message thread (file I/O).
*/
class EditorPreferences
{
public:
    /** What an editor takes from the file. */
    struct Values
    {
        /** Window width / 960; within minimumScale .. maximumScale. */
        float scale = 1.0f;
        bool useOpenGL = true;
        bool shouldCheckUpdate = true;
        /** True when the file was accepted (the editor then applies useOpenGL). */
        bool wasRead = false;
    };

    static constexpr const char* rootTag = "KALVORA_PREFERENCES";
    static constexpr const char* sizeAttribute = "SIZE";
    static constexpr const char* openGLAttribute = "OPENGL";
    static constexpr const char* checkUpdateAttribute = "SHOULDCHECKUPDATE";

    /** The scales a file may ask for; anything else, or a value that is not a
        finite number, opens the window at scale 1. */
    static constexpr float minimumScale = 0.75f, maximumScale = 2.0f;

    /** getPreferencesFolder's child "kalvora_preferences.xml". */
    static juce::File getDefaultFile();

    /** Reads the file. Without an accepted file: scale 1, both flags true,
        wasRead false. A missing OPENGL or SHOULDCHECKUPDATE reads as 0. */
    static Values read (const juce::File& file);

    /** Writes SIZE (width / 960 in XML's number form), OPENGL and
        SHOULDCHECKUPDATE (its own text, added empty when missing) into the file's
        root element, whatever its tag, and writes the file back as rewrite()
        does. */
    static bool write (const juce::File& file, int editorWidth, bool useOpenGL);

    /** The update pop-up's opt-out: SHOULDCHECKUPDATE becomes "0" and SIZE keeps
        its text (added empty when missing), written back as rewrite() does. */
    static bool writeUpdateOptOut (const juce::File& file);

    /** Reads the file's root element, lets change() set attributes on it and
        writes it back, replacing the file in one step (a FIFO or a link at its
        name is replaced, never opened). Never writes what read() would refuse:
        when the text would pass BoundedXmlReader::maximumBytes, only the tag
        and the three attributes above are written. Returns false, writing
        nothing, when the file does not exist, is no regular file or does not
        parse, or when the write failed (the old file then stays). */
    static bool rewrite (const juce::File& file, const std::function<void (juce::XmlElement&)>& change);

    /** A scale read from the file, checked: within the limits as given, else 1. */
    static float checkedScale (double scaleRead) noexcept;

    EditorPreferences() = delete;
};
