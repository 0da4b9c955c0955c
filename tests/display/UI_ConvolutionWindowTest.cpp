/*
 * Opens the file chooser of a convolution panel on the real desktop and follows it from outside,
 * through the count of visible windows or the current modal component. One test replaces the
 * chooser and then deletes its panel; the other confirms a file and expects a copy of it to be
 * loaded. Both call the button handler directly, then let waitUntil run the message loop until the
 * effect shows.
 */
#include "engine/PluginFolders.h"
#include "panels/UI_Convolution.h"
#include "support/ImpulseFiles.h"
#include "display/WindowWaits.h"

#include <gtest/gtest.h>

namespace
{
    /** The visible top-level windows. */
    int countVisibleWindows()
    {
        auto& desktop = juce::Desktop::getInstance();
        int count = 0;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            count += desktop.getComponent (i)->isVisible() ? 1 : 0;

        return count;
    }

    // Searches depth first: a child is tested before its own descendants, and the first match
    // wins. The parent itself is not tested.
    template <class Type>
    Type* findChild (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (child))
                return found;
            if (auto* found = findChild<Type> (*child))
                return found;
        }
        return nullptr;
    }

    juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
            if (auto* found = findButton (*child, text))
                return found;
        }
        return nullptr;
    }
} // namespace

TEST (UI_ConvolutionWindow, ChooseAFileOpensTheChooserWithoutWaitingForIt)
{
    KalvoraAudioProcessor processor;
    auto panel = std::make_unique<UI_Convolution> (processor, true);
    panel->setSize (429, 280);
    // Baseline for the checks below. The panel is not put on the desktop, so it adds nothing to
    // the count.
    const auto windowsBefore = countVisibleWindows();

    // The click returns at once; the chooser stays open, kept by the panel.
    panel->buttonClicked (&panel->getChooseFileButton());
    ASSERT_NE (panel->getFileChooser(), nullptr);
    EXPECT_TRUE (waitUntil ([&] { return countVisibleWindows() > windowsBefore; }));
    EXPECT_EQ (processor.getAttackImpulsePath(), "");

    // A second click replaces it; closing the panel closes it without an answer.
    panel->buttonClicked (&panel->getChooseFileButton());
    ASSERT_NE (panel->getFileChooser(), nullptr);
    panel.reset();
    // Asks for exactly the baseline, so the window of the replaced chooser must be gone as well as
    // that of the second.
    EXPECT_TRUE (waitUntil ([&] { return countVisibleWindows() == windowsBefore; }));
    EXPECT_EQ (processor.getAttackImpulsePath(), "");
}

TEST (UI_ConvolutionWindow, FileConfirmedInTheChooserIsCopiedAndLoaded)
{
    ImpulseFiles files;
    const auto source = files.write ("Chosen", ImpulseFiles::spike (1, 100, 10), 44100.0);
    getImpulsesFolder().getChildFile ("User").createDirectory();

    KalvoraAudioProcessor processor;
    UI_Convolution panel (processor, true);
    panel.setSize (429, 280);
    panel.buttonClicked (&panel.getChooseFileButton());

    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            // The cast gives null while nothing is modal or something else is, so the wait goes on
            // until the dialog itself is up.
            dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
            return dialog != nullptr;
        }));

    // Type the file into the dialog and confirm, as a user would.
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    // The browser resolves a bare file name against its root, so the root must be the source's
    // folder.
    browser->setRoot (source.getParentDirectory());
    browser->setFileName (source.getFileName());
    auto* open = findButton (*dialog, "Open");
    ASSERT_NE (open, nullptr);
    // The click is posted as a message, so nothing is copied or loaded until the wait below runs
    // the loop.
    open->triggerClick();

    const auto copy = getImpulsesFolder().getChildFile ("User/Chosen.wav");
    EXPECT_TRUE (waitUntil ([&] { return processor.getAttackImpulsePath() == copy.getFullPathName(); }));
    EXPECT_TRUE (copy.hasIdenticalContentTo (source));
    getImpulsesFolder().deleteRecursively();
}
