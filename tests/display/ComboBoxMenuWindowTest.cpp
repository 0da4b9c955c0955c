/*
 * Checks in a real window that the combo box look turns its triangle while the menu is open, and
 * that it draws the menu too. BoxWindow puts the box on the desktop; the test paints it closed,
 * open and closed again and compares single pixels. The steps wait on the message loop, because
 * windows open and close asynchronously.
 */
#include "editor/lookandfeel/CustomComboBoxLAF.h"
#include "support/DesktopWindows.h"
#include "display/WindowWaits.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

namespace
{
    /** A dark combo box in a real window on the virtual display. */
    struct BoxWindow : juce::Component
    {
        BoxWindow()
        {
            box.setLookAndFeel (&look);
            box.addItemList ({ "1 Beat", "2 Beats", "4 Beats" }, 1);
            // Item ids start at 1 here, so id 3 is "4 Beats".
            box.setSelectedId (3, juce::dontSendNotification);
            box.setBounds (40, 30, 120, 27);
            addAndMakeVisible (box);

            setSize (200, 100);
            setTopLeftPosition (100, 100);
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            setVisible (true);
            toFront (true);
        }

        ~BoxWindow() override
        {
            // An open menu is closed while the box it belongs to still exists.
            juce::PopupMenu::dismissAllActiveMenus();
            box.setLookAndFeel (nullptr);
        }

        // Calls the look directly with the button state always false, so a difference between two
        // pictures can come only from what the look reads from the box, such as whether its popup
        // is active.
        juce::Image paintBox()
        {
            return paintImage (120, 27, [this] (juce::Graphics& g)
                               { look.drawComboBox (g, 120, 27, false, 0, 0, 120, 27, box); });
        }

        /** The menu window the box opened, if any. */
        juce::Component* findMenuWindow() const
        {
            return findOtherVisibleWindow (this);
        }

        // Declared before the box, so it is destroyed after it.
        CustomComboBoxLAF look;
        juce::ComboBox box;
    };
} // namespace

TEST (CustomComboBoxLAFWindow, TrianglePointsUpWhileItsMenuIsOpen)
{
    BoxWindow window;
    // JUCE can dismiss a popup menu when none of its windows has the focus, so the window must
    // have it before the menu opens.
    ASSERT_TRUE (waitForFocusedWindow (window));

    // Closed: the wide side on top, so just above the apex there is no ink.
    const auto closed = window.paintBox();
    // Column 104 is probed at two heights: closed, row 11 is inked and row 16 clear; open, the two
    // change places.
    EXPECT_EQ (closed.getPixelAt (104, 16).getAlpha(), 0);
    EXPECT_TRUE (pixelIs (closed, 104, 11, juce::Colour (0xff535356)));

    window.box.showPopup();
    ASSERT_TRUE (waitUntil ([&] { return window.box.isPopupActive() && window.findMenuWindow() != nullptr; }));

    const auto open = window.paintBox();
    EXPECT_TRUE (pixelIs (open, 104, 16, juce::Colour (0xff535356)));
    EXPECT_EQ (open.getPixelAt (104, 11).getAlpha(), 0);

    // The menu it opened is drawn by the look: light ground, double border.
    juce::Component::SafePointer<juce::Component> menu (window.findMenuWindow());
    // The safe pointer turns null if the menu window is deleted, so a menu that has gone fails
    // here and is not dereferenced below.
    ASSERT_NE (menu, nullptr);
    const auto snapshot = menu->createComponentSnapshot (menu->getLocalBounds());
    EXPECT_TRUE (pixelIs (snapshot, 0, 0, juce::Colour (0xffcccccc)));
    EXPECT_TRUE (pixelIs (snapshot, 1, 1, juce::Colour (0xffe4e4e4)));
    EXPECT_TRUE (pixelIs (snapshot, 3, snapshot.getHeight() / 2, juce::Colour (0xfff2f2f2)));

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitUntil ([&] { return ! window.box.isPopupActive(); }));
    // The whole picture must match the first one, which shows that nothing of the open state
    // remains.
    EXPECT_TRUE (sameImage (window.paintBox(), closed));
}
