/*
 * Draws and measures the pop-up items with an icon column, and fits the box's own text. Separators
 * go back to the base class in both drawing and measuring, so the two methods must keep the same
 * split. Ordinary items are measured and drawn with getPopupMenuFont, which keeps the width right
 * for the text, while the box text uses boxFont, whose height follows the box.
 */
#include "NativeComboBoxEQLAF.h"

#include "resources/EmbeddedFonts.h"

#include <cmath>

NativeComboBoxEQLAF::NativeComboBoxEQLAF()
{
    // Swaps the face but carries over the extra kerning boxFont already has, so the letter spacing
    // stays the same.
    boxFont = EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamBold, boxFontHeight, boxFont.getExtraKerningFactor());
}

void NativeComboBoxEQLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                             bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                             const juce::String& text, const juce::String& shortcutKeyText,
                                             const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        NativeComboBoxLAF::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                              text, shortcutKeyText, icon, textColourToUse);
        return;
    }

    if (isHighlighted && isActive)
    {
        g.setColour (highlightColour);
        g.fillRect (area.getX() + 4, area.getY(), area.getWidth() - 8, area.getHeight());
    }

    // An item 100 wide gets a margin of 5, leaving 90: 30 for the icon, 5 of gap and 55 for the
    // text. At 60 the margin drops to 3 and the text gets 19.
    const auto margin = juce::jmin (5, area.getWidth() / 20);
    auto r = area.reduced (margin, 0);
    g.setFont (getPopupMenuFont());

    const auto iconArea = r.removeFromLeft (juce::jmin (30, r.getWidth()));
    g.setColour (juce::Colours::black.withAlpha (isActive ? 0.8f : 0.3f));

    if (icon != nullptr)
        icon->drawWithin (g, iconArea.toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    r.removeFromLeft (juce::jmin (5, r.getWidth()));
    g.drawText (text, r, juce::Justification::centredLeft, true);
}

void NativeComboBoxEQLAF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                     int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        NativeComboBoxLAF::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                      idealHeight);
        return;
    }

    idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + 150;
    idealHeight = 27;
}

void NativeComboBoxEQLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Scales with the box: a height of 50 gives a font height of 34.
    boxFont.setHeight ((float) box.getHeight() / 25.0f * 17.0f);
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (boxFont);
}
