#pragma once

#include <juce_core/juce_core.h>

/** The folder of the preferences file: "Preferences" under the plug-in's data
    folder. Creates nothing. Any thread. */
juce::File getPreferencesFolder();

/**
    The small XML file that every editor of every instance and deliverable reads
    when it opens and rewrites when it closes: the window scale, whether graphics
    acceleration is wanted and whether the update button may be shown.

    Format: a root element KALVORA_PREFERENCES with the attributes SIZE (editor
    width / 960), OPENGL (0 or 1) and SHOULDCHECKUPDATE (0 or 1); other
    attributes and children are kept on rewrite. The file is never created: it is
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
        root element, whatever its tag, and writes the file back. Returns false,
        writing nothing, when the file does not exist or does not parse, or when
        the write failed. */
    static bool write (const juce::File& file, int editorWidth, bool useOpenGL);

    /** A scale read from the file, checked: within the limits as given, else 1. */
    static float checkedScale (double scaleRead) noexcept;

    EditorPreferences() = delete;
};
