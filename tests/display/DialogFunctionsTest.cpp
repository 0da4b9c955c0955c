/*
 * Drives the asynchronous alert, choice and save dialogs as a user would and checks what their
 * callbacks report. Helpers search the desktop for the dialog just opened, a test presses a button
 * or key, and waitUntil lets messages run until the answer arrives or the window goes. Since
 * windows are found by title or type, a test waits for the old one to disappear before it opens
 * another that the same search would match.
 */
#include "display/WindowWaits.h"
#include "velk/interface/DialogFunctions.h"

#include <gtest/gtest.h>

#include <optional>

using namespace juce::velk;

namespace
{
    /** The alert's message, as its accessible label holds it. */
    juce::String messageOf (juce::AlertWindow& alert)
    {
        // Returns the text of the first label found. The tests compare only its end, so text ahead
        // of the message does no harm.
        for (auto* child : alert.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();

        return {};
    }

    // An alert's component name is its title. The pointer is not owned and is null when nothing
    // matches; with two equal titles, the first in desktop order is returned.
    juce::AlertWindow* findAlertOnDesktop (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                if (alert->getName() == title)
                    return alert;

        return nullptr;
    }

    // Finds the first desktop component of the given type, or null. This works for JUCE's own file
    // dialog, which is a component; a native one would not be in this list.
    template <typename ComponentType>
    ComponentType* findOnDesktop()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* found = dynamic_cast<ComponentType*> (desktop.getComponent (i)))
                return found;

        return nullptr;
    }

    /** The text button with the caption among the component's descendants. */
    juce::TextButton* findTextButton (juce::Component& parent, const juce::String& caption)
    {
        // Searches depth first: a child is tested before its own descendants, and the parent
        // passed in is not tested itself.
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == caption)
                return button;

            if (auto* found = findTextButton (*child, caption))
                return found;
        }

        return nullptr;
    }
} // namespace

TEST (DialogFunctions, TheChoiceBoxReturnsAtOnceAndAnswersTheIndexOfTheChosenButtonLater)
{
    DialogFunctions::restoreDefaults();

    // One case: the captions, the action that answers the alert, and the index the callback must
    // then report.
    struct Row
    {
        juce::StringArray buttons;
        std::function<void (juce::AlertWindow&)> answer;
        int expected;
    };

    const auto press = [] (int keyCode)
    {
        // keyPressed is public in Component but not in AlertWindow, hence the cast. The call is
        // virtual, so the alert's own handling still runs.
        return [keyCode] (juce::AlertWindow& alert) { static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (keyCode)); };
    };

    // A click answers its button; Return picks the first button, Escape the last.
    const Row rows[] = {
        { { "Yes", "No", "Cancel" }, [] (juce::AlertWindow& alert) { alert.triggerButtonClick ("No"); }, 1 },
        { { "Yes", "Cancel" }, press (juce::KeyPress::returnKey), 0 },
        { { "Yes", "No", "Cancel" }, press (juce::KeyPress::escapeKey), 2 },
        { { "OK" }, [] (juce::AlertWindow& alert) { alert.triggerButtonClick ("OK"); }, 0 },
    };

    for (const auto& row : rows)
    {
        // The first and third rows both give the title "Yes/No/Cancel", so the loop must see one
        // box gone before it opens the next.
        const auto title = row.buttons.joinIntoString ("/");
        std::optional<int> answer;
        DialogFunctions::showAsyncChoiceBox (juce::MessageBoxIconType::WarningIcon, title, "Create it?", row.buttons,
                                             [&] (int chosen) { answer = chosen; });
        // No answer may exist yet: the call has to return before the user has chosen.
        EXPECT_FALSE (answer.has_value()) << title;

        auto* alert = findAlertOnDesktop (title);
        ASSERT_NE (alert, nullptr) << title;
        EXPECT_TRUE (messageOf (*alert).endsWith ("Create it?"));
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), alert);

        row.answer (*alert);
        EXPECT_TRUE (waitUntil ([&] { return answer.has_value(); })) << title;
        // -2 stands for no answer at all, which keeps that failure distinct from -1, the answer
        // for a dismissed box.
        EXPECT_EQ (answer.value_or (-2), row.expected) << title;
        EXPECT_TRUE (waitUntil ([&] { return findAlertOnDesktop (title) == nullptr; })) << title;
    }

    // A box deleted without an answer reports a dismissal; an empty callback is allowed.
    std::optional<int> answer;
    DialogFunctions::showAsyncChoiceBox ({}, "Presets", "Sure?", { "Yes", "Cancel" }, [&] (int chosen) { answer = chosen; });
    // If no such alert exists, deleting null does nothing and the wait below reports the missing
    // answer.
    delete findAlertOnDesktop ("Presets");
    EXPECT_TRUE (waitUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (answer.value_or (-2), -1);

    // With no callback there is nothing to record, so the test checks only that the click closes
    // the box.
    DialogFunctions::showAsyncChoiceBox ({}, "Settings folder", "Failed.", { "OK" }, nullptr);
    ASSERT_NE (findAlertOnDesktop ("Settings folder"), nullptr);
    findAlertOnDesktop ("Settings folder")->triggerButtonClick ("OK");
    EXPECT_TRUE (waitUntil ([] { return findAlertOnDesktop ("Settings folder") == nullptr; }));
}

TEST (DialogFunctions, TheAsynchronousBoxReturnsAtOnceAndStaysUntilClosed)
{
    DialogFunctions::restoreDefaults();
    DialogFunctions::showAsyncBox (juce::MessageBoxIconType::NoIcon, "ERROR", "Something went away.");

    auto* alert = findAlertOnDesktop ("ERROR");
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (messageOf (*alert).endsWith ("Something went away."));
    EXPECT_TRUE (alert->isVisible());

    alert->triggerButtonClick ("OK");
    EXPECT_TRUE (waitUntil ([] { return findAlertOnDesktop ("ERROR") == nullptr; }));
}

TEST (DialogFunctions, TheAsynchronousSaveDialogAsksBeforeReplacingAFile)
{
    DialogFunctions::restoreDefaults();

    // The random part of the name keeps this run apart from folders left by others.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvora-save-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("setup.exe");
    // The file has to exist beforehand, or saving to it would raise no question.
    ASSERT_TRUE (existing.replaceWithText ("installed before"));

    bool answered = false;
    juce::File chosen;
    DialogFunctions::chooseFileToSaveAsync ("Where do you want to save it?", existing, "*", [&] (const juce::File& file)
    {
        answered = true;
        chosen = file;
    });
    EXPECT_FALSE (answered); // returns at once

    // The dialog may open only once messages run, so the test waits before it looks for the
    // buttons.
    ASSERT_TRUE (waitUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; }));
    auto* box = findOnDesktop<juce::FileChooserDialogBox>();
    auto* save = findTextButton (*box, "Save");
    ASSERT_NE (save, nullptr);

    // Saving over the existing file asks first; cancelling that keeps the dialog.
    save->triggerClick();
    // triggerClick only posts the click, so the question appears after the message loop has run.
    ASSERT_TRUE (waitUntil ([] { return findAlertOnDesktop ("File already exists") != nullptr; }));
    findAlertOnDesktop ("File already exists")->triggerButtonClick ("Cancel");
    // Runs the messages already queued; without this, the check below could pass just because a
    // wrong answer had not yet been delivered.
    flushMessages();
    EXPECT_FALSE (answered);
    ASSERT_NE (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);

    // The dialog is still the same one, so the button pointer found earlier remains valid.
    save->triggerClick();
    ASSERT_TRUE (waitUntil ([] { return findAlertOnDesktop ("File already exists") != nullptr; }));
    findAlertOnDesktop ("File already exists")->triggerButtonClick ("Overwrite");
    EXPECT_TRUE (waitUntil ([&] { return answered; }));
    EXPECT_EQ (chosen, existing);
    // The next part searches by the same type and could otherwise pick up this dialog while it
    // closes.
    EXPECT_TRUE (waitUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() == nullptr; }));

    // Cancelling the dialog answers with no file.
    answered = false;
    DialogFunctions::chooseFileToSaveAsync ("Where do you want to save it?", existing, "*", [&] (const juce::File& file)
    {
        answered = true;
        chosen = file;
    });
    ASSERT_TRUE (waitUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; }));
    auto* cancel = findTextButton (*findOnDesktop<juce::FileChooserDialogBox>(), "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return answered; }));
    // chosen still held the existing file from the first part, so an empty file here shows that
    // the callback did assign it.
    EXPECT_EQ (chosen, juce::File());

    // Lets messages left by the closing dialog run while the folder and the variables captured by
    // reference still exist.
    flushMessages();
    folder.deleteRecursively();
}
