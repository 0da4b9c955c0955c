#include "DialogFunctions.h"

namespace juce::velk
{
DialogFunctions::ModalBox DialogFunctions::showModalBox = DialogFunctions::runAlertWindow;
DialogFunctions::AsyncBox DialogFunctions::showAsyncBox = DialogFunctions::showAlertWindowAsync;
DialogFunctions::SaveChooser DialogFunctions::chooseFileToSave = DialogFunctions::runSaveChooser;
DialogFunctions::ClipboardWriter DialogFunctions::copyTextToClipboard = [] (const String& text)
{ SystemClipboard::copyTextToClipboard (text); };

void DialogFunctions::restoreDefaults()
{
    showModalBox = runAlertWindow;
    showAsyncBox = showAlertWindowAsync;
    chooseFileToSave = runSaveChooser;
    copyTextToClipboard = [] (const String& text) { SystemClipboard::copyTextToClipboard (text); };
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
} // namespace juce::velk
