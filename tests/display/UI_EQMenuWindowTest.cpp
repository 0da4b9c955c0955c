/*
 * Opens the band type menu of an EQ panel in a real window and dismisses it, once with the panel
 * alive and once after the panel is deleted. Each test first waits for the focus, without which
 * the menu would close itself, then for the menu window to appear. After dismissal it waits for
 * that window to go and flushes the messages, so a queued answer has been delivered before the
 * test ends.
 */
#include "panels/UI_EQ.h"
#include "support/DesktopWindows.h"
#include "display/WindowWaits.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** An EQ panel in a real window on the virtual display. */
    struct PanelWindow : juce::Component
    {
        PanelWindow()
        {
            panel = std::make_unique<UI_EQ> (processor, true);
            panel->setBounds (0, 0, 429, 280);
            addAndMakeVisible (*panel);

            setSize (429, 280);
            setTopLeftPosition (100, 100);
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            setVisible (true);
            toFront (true);
        }

        // Closes a menu left open by a test that stopped early, while the processor and panel
        // still exist.
        ~PanelWindow() override { juce::PopupMenu::dismissAllActiveMenus(); }

        /** The pop-up menu window, if one is open. */
        juce::Component* findMenuWindow() const
        {
            return findOtherVisibleWindow (this);
        }

        void requestMenu (int band)
        {
            auto& dot = panel->getFilterGraph().getControl (band).getDot();
            panel->bandMenuRequested (band, makeMouseEvent (dot, { 16.0f, 16.0f },
                                                            juce::ModifierKeys::rightButtonModifier));
        }

        // Declared before the panel that is built on it, so it is destroyed after the panel.
        KalvoraAudioProcessor processor;
        std::unique_ptr<UI_EQ> panel;
    };
} // namespace

TEST (UI_EQMenuWindow, BandTypeMenuOpensWithoutBlockingAndDismissingChangesNothing)
{
    PanelWindow window;
    ASSERT_TRUE (waitForFocusedWindow (window));

    auto& eq = window.processor.getChainParameters (ChainHalf::attack).eq;
    const auto type = eq.type[1]->getIndex();
    auto& numberButton = *window.panel->getBandButton (1).nameButton;
    // Starts from the hover state, so that finding the button normal at the end proves it was
    // reset.
    numberButton.setState (juce::Button::buttonOver);

    window.requestMenu (1); // returns at once: the menu is asynchronous
    ASSERT_TRUE (waitUntil ([&] { return window.findMenuWindow() != nullptr; }));

    // Seven items 27 high inside a border of 5.
    EXPECT_GE (window.findMenuWindow()->getHeight(), 7 * 27);

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitUntil ([&] { return window.findMenuWindow() == nullptr; }));
    flushMessages();

    EXPECT_EQ (eq.type[1]->getIndex(), type);
    EXPECT_TRUE (numberButton.getState() == juce::Button::buttonNormal);
}

TEST (UI_EQMenuWindow, PanelDeletedWhileItsMenuIsOpen)
{
    PanelWindow window;
    ASSERT_TRUE (waitForFocusedWindow (window));

    window.requestMenu (3);
    ASSERT_TRUE (waitUntil ([&] { return window.findMenuWindow() != nullptr; }));

    // The host closes the editor; the menu's answer must not reach the panel.
    window.panel.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntil ([&] { return window.findMenuWindow() == nullptr; }));
    // Gives the menu's answer its chance to run with the panel gone. No check follows: reaching
    // the end without a crash is the result.
    flushMessages();
}
