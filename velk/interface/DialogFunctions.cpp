#include "DialogFunctions.h"

namespace juce::velk
{
DialogFunctions::ModalBox DialogFunctions::showModalBox = DialogFunctions::runAlertWindow;
DialogFunctions::AsyncBox DialogFunctions::showAsyncBox = DialogFunctions::showAlertWindowAsync;
DialogFunctions::SaveChooser DialogFunctions::chooseFileToSave = DialogFunctions::runSaveChooser;
DialogFunctions::AsyncSaveChooser DialogFunctions::chooseFileToSaveAsync = DialogFunctions::launchSaveChooser;
DialogFunctions::ClipboardWriter DialogFunctions::copyTextToClipboard = [] (const String& text)
{ SystemClipboard::copyTextToClipboard (text); };
DialogFunctions::FileAction DialogFunctions::startFile = [] (const File& file) { file.startAsProcess(); };
DialogFunctions::FileAction DialogFunctions::revealFile = [] (const File& file) { file.revealToUser(); };
DialogFunctions::UrlAction DialogFunctions::openUrl = [] (const URL& url) { url.launchInDefaultBrowser(); };

void DialogFunctions::restoreDefaults()
{
    showModalBox = runAlertWindow;
    showAsyncBox = showAlertWindowAsync;
    chooseFileToSave = runSaveChooser;
    chooseFileToSaveAsync = launchSaveChooser;
    copyTextToClipboard = [] (const String& text) { SystemClipboard::copyTextToClipboard (text); };
    startFile = [] (const File& file) { file.startAsProcess(); };
    revealFile = [] (const File& file) { file.revealToUser(); };
    openUrl = [] (const URL& url) { url.launchInDefaultBrowser(); };
}

int DialogFunctions::runAlertWindow (MessageBoxIconType iconType, const String& title, const String& message,
                                     const StringArray& buttonTexts)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    AlertWindow window (title, message, iconType);
    const int numButtons = buttonTexts.size();

    for (int i = 0; i < numButtons; ++i)
    {
        const KeyPress first = i == 0 ? KeyPress (KeyPress::returnKey) : KeyPress();
        const KeyPress last = i == numButtons - 1 ? KeyPress (KeyPress::escapeKey) : KeyPress();
        window.addButton (buttonTexts[i], i + 1, first, last);
    }

    // The window answers the button's return value; 0 means closed without one.
    return window.runModalLoop() - 1;
#else
    ignoreUnused (iconType, title, message, buttonTexts);
    jassertfalse;
    return -1;
#endif
}

void DialogFunctions::showAlertWindowAsync (MessageBoxIconType iconType, const String& title, const String& message)
{
    AlertWindow::showMessageBoxAsync (iconType, title, message);
}

File DialogFunctions::runSaveChooser (const String& title, const File& initialFileOrFolder,
                                      const String& filePatterns)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    FileChooser chooser (title, initialFileOrFolder, filePatterns, true);

    if (chooser.browseForFileToSave (true))
        return chooser.getResult();
#else
    ignoreUnused (title, initialFileOrFolder, filePatterns);
    jassertfalse;
#endif
    return {};
}
void DialogFunctions::launchSaveChooser (const String& title, const File& initialFileOrFolder,
                                         const String& filePatterns, std::function<void (const File&)> onChosen)
{
    // The chooser must outlive launchAsync: its own callback holds the only
    // reference until the user answers.
    auto chooser = std::make_shared<FileChooser> (title, initialFileOrFolder, filePatterns, true);
    const auto flags = FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles
                       | FileBrowserComponent::warnAboutOverwriting;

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
