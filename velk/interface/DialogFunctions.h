#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce::velk
{
/**
    The module's message boxes, file chooser and clipboard, reached only through
    these replaceable functions.

    The defaults open real windows (they need a display, and the modal ones run a
    modal loop); tests and headless tools replace them with functions that answer
    at once, and restoreDefaults puts the real ones back. Message thread only.
*/
class DialogFunctions
{
public:
    /** Shows a modal box with one to three buttons and waits for the user; returns
        the index of the chosen button in buttonTexts, or -1 when the box was
        dismissed without one. */
    using ModalBox = std::function<int (MessageBoxIconType iconType, const String& title, const String& message,
                                        const StringArray& buttonTexts)>;
    /** Shows a box with an "OK" button and returns at once. */
    using AsyncBox = std::function<void (MessageBoxIconType iconType, const String& title, const String& message)>;
    /** Asks for a file to save to, starting at initialFileOrFolder, warning before
        an existing file is replaced; returns File() when cancelled. */
    using SaveChooser = std::function<File (const String& title, const File& initialFileOrFolder,
                                            const String& filePatterns)>;
    /** Puts a text on the system clipboard. */
    using ClipboardWriter = std::function<void (const String& text)>;

    static ModalBox showModalBox;
    static AsyncBox showAsyncBox;
    static SaveChooser chooseFileToSave;
    static ClipboardWriter copyTextToClipboard;

    /** Puts the window-opening defaults back into all four functions. */
    static void restoreDefaults();

    //==============================================================================
    /** The default modal box: an AlertWindow in a modal loop. Return picks the first
        button, Escape the last. */
    static int runAlertWindow (MessageBoxIconType iconType, const String& title, const String& message,
                               const StringArray& buttonTexts);
    /** The default asynchronous box: the framework's asynchronous message box. */
    static void showAlertWindowAsync (MessageBoxIconType iconType, const String& title, const String& message);
    /** The default chooser: the framework's native save dialog. */
    static File runSaveChooser (const String& title, const File& initialFileOrFolder, const String& filePatterns);

    DialogFunctions() = delete;
};
} // namespace juce::velk
