/*
 * Keeps replaceable function slots for boxes, choosers, clipboard and system hand-over, and fills
 * them with defaults that use the real desktop. Callers go through the slots, so a replacement
 * takes effect on the next call. The choice box and the save chooser share one pattern: create the
 * window on the heap, launch it without blocking, pass on the answer through onChosen, and let the
 * window go only after it has answered. The slots are shared by the whole process and have no
 * lock.
 */
#include "DialogFunctions.h"

namespace juce::velk
{
DialogFunctions::AsyncChoiceBox DialogFunctions::showAsyncChoiceBox = DialogFunctions::launchAlertWindow;
DialogFunctions::AsyncBox DialogFunctions::showAsyncBox = DialogFunctions::showAlertWindowAsync;
DialogFunctions::AsyncSaveChooser DialogFunctions::chooseFileToSaveAsync = DialogFunctions::launchSaveChooser;
DialogFunctions::ClipboardWriter DialogFunctions::copyTextToClipboard = [] (const String& text)
{ SystemClipboard::copyTextToClipboard (text); };
DialogFunctions::FileAction DialogFunctions::startFile = [] (const File& file) { file.startAsProcess(); };
DialogFunctions::FileAction DialogFunctions::revealFile = [] (const File& file) { file.revealToUser(); };
DialogFunctions::UrlAction DialogFunctions::openUrl = [] (const URL& url) { url.launchInDefaultBrowser(); };

void DialogFunctions::restoreDefaults()
{
    // These assignments repeat the initial values of the slots above. A slot or default changed in
    // one place must be changed in the other, or a restored slot would differ from a fresh one.
    showAsyncChoiceBox = launchAlertWindow;
    showAsyncBox = showAlertWindowAsync;
    chooseFileToSaveAsync = launchSaveChooser;
    copyTextToClipboard = [] (const String& text) { SystemClipboard::copyTextToClipboard (text); };
    startFile = [] (const File& file) { file.startAsProcess(); };
    revealFile = [] (const File& file) { file.revealToUser(); };
    openUrl = [] (const URL& url) { url.launchInDefaultBrowser(); };
}

void DialogFunctions::launchAlertWindow (MessageBoxIconType iconType, const String& title, const String& message,
                                         const StringArray& buttonTexts, std::function<void (int)> onChosen)
{
    auto window = std::make_unique<AlertWindow> (title, message, iconType);
    const int numButtons = buttonTexts.size();

    for (int i = 0; i < numButtons; ++i)
    {
        // With a single button, i is both first and last, so Return and Escape both press it. With
        // three, the middle one gets two empty key presses and answers to the mouse only.
        const KeyPress first = i == 0 ? KeyPress (KeyPress::returnKey) : KeyPress();
        const KeyPress last = i == numButtons - 1 ? KeyPress (KeyPress::escapeKey) : KeyPress();
        // Return values start at 1 because 0 is the modal result for a box closed without a
        // button.
        window->addButton (buttonTexts[i], i + 1, first, last);
    }

    // The window answers the button's return value, 0 when closed without one.
    // The modal manager calls back from the message loop and then deletes it.
    window->enterModalState (true, ModalCallbackFunction::create ([onChosen = std::move (onChosen)] (int result)
    {
        // Turns the modal result back into an index: the second button returns 2 and gives 1, a
        // dismissed box returns 0 and gives -1.
        if (onChosen != nullptr)
            onChosen (result - 1);
    }), true);
    // The modal manager now owns the window. Without the release, the unique_ptr would delete it
    // at the end of this function, while the box is still open.
    window.release();
}

void DialogFunctions::showAlertWindowAsync (MessageBoxIconType iconType, const String& title, const String& message)
{
    AlertWindow::showMessageBoxAsync (iconType, title, message);
}

void DialogFunctions::launchSaveChooser (const String& title, const File& initialFileOrFolder,
                                         const String& filePatterns, std::function<void (const File&)> onChosen)
{
    // The chooser must outlive launchAsync: its own callback holds the only
    // reference until the user answers.
    auto chooser = std::make_shared<FileChooser> (title, initialFileOrFolder, filePatterns, true);
    const auto flags = FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles
                       | FileBrowserComponent::warnAboutOverwriting;

    // The lambda is mutable so that it can move its captured chooser into the message posted at
    // the end.
    chooser->launchAsync (flags, [chooser, onChosen = std::move (onChosen)] (const FileChooser& finished) mutable
    {
        const auto result = finished.getResult();
        if (onChosen != nullptr)
            onChosen (result);
        // Deleted from the message loop, once the framework has finished calling
        // back into it.
        MessageManager::callAsync ([chooser = std::move (chooser)] {});
    });
}
} // namespace juce::velk
