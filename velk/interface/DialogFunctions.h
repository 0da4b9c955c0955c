#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce::velk
{
/**
    The module's message boxes, file choosers, clipboard and the hand-over of files
    to the system (starting one, showing one in the file manager), reached only
    through these replaceable functions.

    Every box and chooser returns at once and answers later, so that whoever asked
    may be deleted while it is open (an editor closed by the host, for instance);
    none runs a modal loop. The defaults open real windows and need a display;
    tests and headless tools replace them with functions that answer at once or
    when they choose, and restoreDefaults puts the real ones back. Message thread
    only.
*/
class DialogFunctions
{
public:
    /** Shows a box with one to three buttons and returns at once; onChosen runs
        later on the message thread with the index of the chosen button in
        buttonTexts, or -1 when the box was dismissed without one. It runs at most
        once (not when the application quits with the box open), never from inside
        the call that showed the box in the default (a replacement may answer at
        once), and may be empty. Whoever passes onChosen makes it safe to run after
        its own objects are gone (a SafePointer, for instance). */
    using AsyncChoiceBox = std::function<void (MessageBoxIconType iconType, const String& title, const String& message,
                                               const StringArray& buttonTexts, std::function<void (int)> onChosen)>;
    /** Shows a box with an "OK" button and returns at once. */
    using AsyncBox = std::function<void (MessageBoxIconType iconType, const String& title, const String& message)>;
    /** Asks for a file to save to, starting at initialFileOrFolder, warning before
        an existing file is replaced, and returns at once; onChosen runs later on
        the message thread with the chosen file, or File() when the user
        cancelled. Whoever passes onChosen makes it safe to run after its own
        objects are gone (a SafePointer, for instance). */
    using AsyncSaveChooser = std::function<void (const String& title, const File& initialFileOrFolder,
                                                 const String& filePatterns,
                                                 std::function<void (const File&)> onChosen)>;
    /** Puts a text on the system clipboard. */
    using ClipboardWriter = std::function<void (const String& text)>;
    /** Hands a file to the system: starts it with its default action, or shows it
        in the file manager. */
    using FileAction = std::function<void (const File& file)>;
    /** Opens a web address in the system's default browser. */
    using UrlAction = std::function<void (const URL& url)>;

    static AsyncChoiceBox showAsyncChoiceBox;
    static AsyncBox showAsyncBox;
    static AsyncSaveChooser chooseFileToSaveAsync;
    static ClipboardWriter copyTextToClipboard;
    /** Opens the file with the system's default action (File::startAsProcess). */
    static FileAction startFile;
    /** Shows the file in the system's file manager (File::revealToUser). */
    static FileAction revealFile;
    /** Opens the address in the default browser (URL::launchInDefaultBrowser). */
    static UrlAction openUrl;

    /** Puts the window-opening defaults back into all the functions. */
    static void restoreDefaults();

    //==============================================================================
    /** The default choice box: an AlertWindow in the modal state, without a
        modal loop, deleted once answered. Return picks the first button, Escape
        the last. */
    static void launchAlertWindow (MessageBoxIconType iconType, const String& title, const String& message,
                                   const StringArray& buttonTexts, std::function<void (int)> onChosen);
    /** The default asynchronous box: the framework's asynchronous message box. */
    static void showAlertWindowAsync (MessageBoxIconType iconType, const String& title, const String& message);
    /** The default asynchronous chooser: the framework's native save dialog,
        launched asynchronously and kept alive until it answers. */
    static void launchSaveChooser (const String& title, const File& initialFileOrFolder, const String& filePatterns,
                                   std::function<void (const File&)> onChosen);

    DialogFunctions() = delete;
};
} // namespace juce::velk
