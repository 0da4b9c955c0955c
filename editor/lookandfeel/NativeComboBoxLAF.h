#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Pop-up menus in a light, system-like style (flat light grey with a double
    border, a light-blue highlight bar, a dark check mark, text in the system
    sans), and a combo box that draws no frame or arrow of its own, only its text
    label. The base of the custom and burger combo looks.

    Menus use plain pixel sizes; the box text scales with the box's height
    (design height 21). The menu and box fonts are shared by every box and menu
    using this object: their heights follow the last one that asked, and a label
    keeps its own copy of the font it was given. Message thread.
*/
class NativeComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    NativeComboBoxLAF();
    ~NativeComboBoxLAF() override = default;

    //==============================================================================
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    /** The menu font at its fixed height of 18 pixels, without extra kerning. */
    juce::Font getPopupMenuFont() override;
    /** A separator is 50 x 13; any other item is its text width (rounded up)
        plus 120 pixels wide and 27 pixels high. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override { return 5; }

    //==============================================================================
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    /** Opens against the box, keeps item 1 visible, at least 20 pixels wide, each
        item at its ideal height; no item is preselected. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

protected:
    juce::Font menuFont;
    const float menuFontHeight = 18.0f;
    juce::Font boxFont;
    const float boxFontHeight = 17.0f;

    const juce::Colour menuBackgroundColour { 0xfff2f2f2 };
    const juce::Colour highlightColour { 0xff91c9f7 };
    const juce::Colour textColour { 0xff383b3d };
    const juce::Colour highlightedTextColour { 0xff383b3d };
    const juce::Colour separatorColour { 0xffdfdfdf };
    const juce::Colour separatorShineColour { 0xffe4e4e4 };
    const juce::Colour outerBorderColour { 0xffcccccc };
    const juce::Colour innerBorderColour { 0xffe4e4e4 };

private:
    JUCE_DECLARE_NON_COPYABLE (NativeComboBoxLAF)
};
