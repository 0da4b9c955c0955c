#include "support/DemoEditor.h"
#include "display/WindowWaits.h"
#include "velk/interface/DialogFunctions.h"

#include <gtest/gtest.h>

using namespace juce::velk;

namespace
{
    /** A demo editor shown in a real window on the virtual display. */
    class EditorWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            DialogFunctions::restoreDefaults();
            editor = std::make_unique<DemoEditor> (processor);
            editor->setTopLeftPosition (100, 100);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            editor->toFront (true);
            ASSERT_TRUE (waitUntil ([this] { return editor->isShowing(); }));
        }

        void TearDown() override { editor.reset(); }

        DemoProcessor processor;
        std::unique_ptr<DemoEditor> editor;
    };

    /** The alert's message, as its accessible label holds it. */
    juce::String messageOf (juce::AlertWindow& alert)
    {
        for (auto* child : alert.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();

        return {};
    }

    juce::AlertWindow* findAlertOnDesktop (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                if (alert->getName() == title)
                    return alert;

        return nullptr;
    }
} // namespace

TEST_F (EditorWindowTest, TheValueBubbleShowsBelowAMovedSliderOnlyWhenEnabled)
{
    auto& bubble = editor->getValueBubble();

    editor->gainSlider.setValue (0.9, juce::sendNotificationSync);
    EXPECT_FALSE (bubble.isOnDesktop());
    EXPECT_FALSE (bubble.isVisible());

    editor->setValueBubbleEnabled (true);
    editor->gainSlider.setValue (0.2, juce::sendNotificationSync);
    ASSERT_TRUE (bubble.isOnDesktop());
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_TRUE (bubble.isAlwaysOnTop());
    EXPECT_TRUE ((bubble.getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0);
    EXPECT_GT (bubble.getScreenY(), editor->gainSlider.getScreenBounds().getCentreY());

    const auto shownAt = juce::Time::getMillisecondCounter();

    // A second of showing, then the fade-out, whose stand-in window is stacked
    // against the bubble's (an X error would end the process here).
    EXPECT_TRUE (waitUntil ([&] { return ! bubble.isVisible(); }));
    EXPECT_GE (juce::Time::getMillisecondCounter() - shownAt, 900u);
    EXPECT_TRUE (waitUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    EXPECT_FALSE (bubble.isVisible());
}

TEST_F (EditorWindowTest, AVanishedPresetIsReportedInAMessageBox)
{
    processor.writePreset ("Loose.kvp");
    editor->rebuildPresetMenu();
    processor.output->setValue (0.8f);
    processor.getPresetsFolder (true).getChildFile ("Loose.kvp").deleteFile();

    editor->presetBox.setSelectedId (1000, juce::sendNotificationSync);

    auto* alert = findAlertOnDesktop ("ERROR");
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (messageOf (*alert).contains ("Loose"));
    EXPECT_FLOAT_EQ (processor.output->getValue(), 0.8f);
    EXPECT_EQ (editor->presetBox.getSelectedId(), 1);

    alert->triggerButtonClick ("OK");
    EXPECT_TRUE (waitUntil ([] { return findAlertOnDesktop ("ERROR") == nullptr; }));
}

TEST_F (EditorWindowTest, AFocusedTextEditorKeepsItsTextUntilEscapeRestoresIt)
{
    // OUTPUT has no other control: a move of another control bound to the same
    // ID would refresh every control of that ID, this one included.
    juce::TextEditor text;
    editor->addTextEditor (&text, processor.output);
    text.setBounds (10, 250, 200, 24);
    editor->updateControls ({});

    text.grabKeyboardFocus();
    ASSERT_TRUE (waitUntil ([&] { return text.hasKeyboardFocus (true); }));

    text.setText ("12", false);
    processor.output->setValue (0.9f);
    editor->timerCallback();
    EXPECT_EQ (text.getText(), "12");

    editor->textEditorEscapeKeyPressed (text);
    EXPECT_EQ (text.getText(), processor.output->getCurrentValueAsText());
    EXPECT_FALSE (text.hasKeyboardFocus (true));

    editor->removeChildComponent (&text);
}

TEST_F (EditorWindowTest, ClosingTheEditorWhileAPresetBoxIsOpenCreatesAndDeletesNothing)
{
    // Save-as from the menu with the presets folder missing: the real box opens
    // and the menu shows the current preset again meanwhile.
    const auto folder = processor.getPresetsFolder (true);
    folder.deleteRecursively();
    editor->presetBox.setSelectedId (3, juce::sendNotificationSync);
    auto* settings = findAlertOnDesktop ("Settings folder");
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (editor->presetBox.getText(), "Default");

    editor.reset();
    settings->triggerButtonClick ("Yes");
    EXPECT_TRUE (waitUntil ([] { return findAlertOnDesktop ("Settings folder") == nullptr; }));
    flushMessages();
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr); // no chooser followed

    // Delete, confirmed after the editor is gone.
    processor.writePreset ("Mine.kvp");
    const auto mine = folder.getChildFile ("Mine.kvp");
    processor.loadPresetFile (mine);
    editor = std::make_unique<DemoEditor> (processor);
    editor->deletePreset();
    auto* confirmation = findAlertOnDesktop ("Presets");
    ASSERT_NE (confirmation, nullptr);

    editor.reset();
    confirmation->triggerButtonClick ("Yes");
    EXPECT_TRUE (waitUntil ([] { return findAlertOnDesktop ("Presets") == nullptr; }));
    flushMessages();
    EXPECT_TRUE (mine.existsAsFile());
}
