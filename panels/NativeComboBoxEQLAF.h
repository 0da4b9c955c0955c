#pragma once

#include "editor/lookandfeel/NativeComboBoxLAF.h"

/**
    The look of the EQ's band-type menu: the light system-like menus of
    NativeComboBoxLAF, with items that carry a small line drawing of their filter
    type in an icon column, no tick or sub-menu arrow, and the box font in the
    bold weight.

    Menu items are 27 pixels high and 150 pixels wider than their text.
    Message thread.
*/
class NativeComboBoxEQLAF : public NativeComboBoxLAF
{
public:
    NativeComboBoxEQLAF();
    ~NativeComboBoxEQLAF() override = default;

    /** Highlight bar, the icon (drawn in its own colours) in a column of up to
        30 pixels, then the text, black at 0.8 (0.3 when inactive). */
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    /** Text width (rounded up) + 150 by 27; separators as NativeComboBoxLAF. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    /** The box text fills the box less one pixel, its font 17 at a height of 25. */
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

private:
    JUCE_DECLARE_NON_COPYABLE (NativeComboBoxEQLAF)
};
