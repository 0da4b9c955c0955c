#include "support/MessageLoop.h"
#include "velk/interface/DialogFunctions.h"

#include <gtest/gtest.h>

using namespace juce::velk;

namespace
{
    /** The alert's message, as its accessible label holds it. */
    juce::String messageOf (juce::AlertWindow& alert)
    {
        for (auto* child : alert.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();

        return {};
    }

    /** Waits for a modal alert window to show, notes what it says and answers it
        with a key or a button, as a user would. */
    class AlertAnswerer : private juce::Timer
    {
    public:
        explicit AlertAnswerer (std::function<void (juce::AlertWindow&)> answerToUse) : answer (std::move (answerToUse))
        {
            startTimer (20);
        }

        ~AlertAnswerer() override { stopTimer(); }

        juce::String title, message;

    private:
        void timerCallback() override
        {
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            {
                stopTimer();
                title = alert->getName();
                message = messageOf (*alert);
                answer (*alert);
            }
        }

        std::function<void (juce::AlertWindow&)> answer;
    };

    juce::AlertWindow* findAlertOnDesktop (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                if (alert->getName() == title)
                    return alert;

        return nullptr;
    }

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

TEST (DialogFunctions, TheModalBoxAnswersTheIndexOfTheChosenButton)
{
    DialogFunctions::restoreDefaults();

    AlertAnswerer clickNo ([] (juce::AlertWindow& alert) { alert.triggerButtonClick ("No"); });
    EXPECT_EQ (DialogFunctions::showModalBox (juce::MessageBoxIconType::WarningIcon, "Settings folder",
                                              "Create it?", { "Yes", "No", "Cancel" }),
               1);
    EXPECT_EQ (clickNo.title, "Settings folder");
    EXPECT_TRUE (clickNo.message.endsWith ("Create it?"));

    // Return picks the first button, Escape the last.
    AlertAnswerer pressReturn ([] (juce::AlertWindow& alert) { static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); });
    EXPECT_EQ (DialogFunctions::showModalBox ({}, "Presets", "Sure?", { "Yes", "Cancel" }), 0);

    AlertAnswerer pressEscape ([] (juce::AlertWindow& alert) { static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); });
    EXPECT_EQ (DialogFunctions::showModalBox ({}, "Presets", "Sure?", { "Yes", "No", "Cancel" }), 2);

    AlertAnswerer clickOk ([] (juce::AlertWindow& alert) { alert.triggerButtonClick ("OK"); });
    EXPECT_EQ (DialogFunctions::showModalBox ({}, "Preset file handling", "Outside.", { "OK" }), 0);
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
    EXPECT_TRUE (runMessageLoopUntil ([] { return findAlertOnDesktop ("ERROR") == nullptr; }));
}

TEST (DialogFunctions, TheAsynchronousSaveDialogAsksBeforeReplacingAFile)
{
    DialogFunctions::restoreDefaults();

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvora-save-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("setup.exe");
    ASSERT_TRUE (existing.replaceWithText ("installed before"));

    bool answered = false;
    juce::File chosen;
    DialogFunctions::chooseFileToSaveAsync ("Where do you want to save it?", existing, "*", [&] (const juce::File& file)
    {
        answered = true;
        chosen = file;
    });
    EXPECT_FALSE (answered); // returns at once

    ASSERT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; }));
    auto* box = findOnDesktop<juce::FileChooserDialogBox>();
    auto* save = findTextButton (*box, "Save");
    ASSERT_NE (save, nullptr);

    // Saving over the existing file asks first; cancelling that keeps the dialog.
    save->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findAlertOnDesktop ("File already exists") != nullptr; }));
    findAlertOnDesktop ("File already exists")->triggerButtonClick ("Cancel");
    runMessageLoop (100);
    EXPECT_FALSE (answered);
    ASSERT_NE (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);

    save->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findAlertOnDesktop ("File already exists") != nullptr; }));
    findAlertOnDesktop ("File already exists")->triggerButtonClick ("Overwrite");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return answered; }));
    EXPECT_EQ (chosen, existing);
    EXPECT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() == nullptr; }));

    // Cancelling the dialog answers with no file.
    answered = false;
    DialogFunctions::chooseFileToSaveAsync ("Where do you want to save it?", existing, "*", [&] (const juce::File& file)
    {
        answered = true;
        chosen = file;
    });
    ASSERT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; }));
    auto* cancel = findTextButton (*findOnDesktop<juce::FileChooserDialogBox>(), "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return answered; }));
    EXPECT_EQ (chosen, juce::File());

    runMessageLoop (50);
    folder.deleteRecursively();
}
