/*
 * Paints flat pop-up menus and leaves a combo box with nothing but its text label, since
 * drawComboBox is empty. A menu is first measured through getIdealPopupMenuItemSize and then
 * painted item by item, so the widths added there must cover the insets used in drawPopupMenuItem.
 * Both go through getPopupMenuFont, which keeps measured and drawn text in the same font. The box
 * text has its own shared font: positionComboBoxText sets its height from the box, and
 * getComboBoxFont returns it at whatever height was set last.
 */
#include "NativeComboBoxLAF.h"

#include "resources/EmbeddedFonts.h"

#include <cmath>

// The heights are written as literals because members are initialised in declaration order:
// menuFont and boxFont come before menuFontHeight and boxFontHeight, which have no value yet at
// this point. Keep each pair equal.
NativeComboBoxLAF::NativeComboBoxLAF()
    : menuFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::segoeUI, 18.0f, 0.0f)),
      boxFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 17.0f, 0.025f))
{
}

//==============================================================================
void NativeComboBoxLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The fill comes first so that the two one-pixel frames lie on top of it. Together they take 2
    // of the 5 border pixels that getPopupMenuBorderSize reserves.
    g.setColour (menuBackgroundColour);
    g.fillRect (0, 0, width, height);
    g.setColour (outerBorderColour);
    g.drawRect (0, 0, width, height, 1);
    g.setColour (innerBorderColour);
    g.drawRect (1, 1, width - 2, height - 2, 1);
}

void NativeComboBoxLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    const auto x = (float) area.getX(), y = (float) area.getY();
    const auto w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        // The two lines lie on either side of the middle of the 13-pixel row that
        // getIdealPopupMenuItemSize gives a separator, at 6 and 7 pixels down.
        g.setColour (separatorColour);
        g.drawLine (x + 39.0f, y + 6.0f, x + (float) w - 6.0f, y + 6.0f);
        g.setColour (separatorShineColour.withAlpha ((juce::uint8) 0x1a));
        g.drawLine (x + 39.0f, y + 7.0f, x + (float) w - 6.0f, y + 7.0f);
        return;
    }

    // A disabled item gets no bar even under the mouse; it falls to the other branch and its text
    // is drawn at about a quarter alpha (0x40 of 0xff).
    if (isHighlighted && isActive)
    {
        g.setColour (highlightColour);
        g.fillRect (area.getX() + 4, area.getY(), w - 8, h);
        g.setColour (highlightedTextColour);
    }
    else
    {
        g.setColour (isActive ? textColour : textColour.withAlpha ((juce::uint8) 0x40));
    }

    // Integer division narrows the side indent on slim menus: a width of 60 gives 3 pixels, and
    // 100 or more gives the full 5. The jmax keeps the rectangle from getting a negative width.
    const auto indent = juce::jmin (w / 20, 5);
    auto content = juce::Rectangle<int> (area.getX() + indent, area.getY(), juce::jmax (w - 2 * indent, 0), h);
    const auto font = getPopupMenuFont();
    g.setFont (font);

    // Each cut from the left is capped at what remains, so a very narrow item ends with an empty
    // rectangle instead of a negative one.
    const auto slot = content.removeFromLeft (juce::jmin (content.getWidth(), 10));

    // An icon takes precedence over the check mark, so a ticked item that has an icon shows only
    // the icon. The icon is shrunk to fit the slot but never enlarged.
    if (icon != nullptr)
    {
        icon->drawWithin (g, slot.toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        g.setColour (isHighlighted ? juce::Colour (0xff54abf7) : highlightColour);
        g.fillRect (x + 4.0f, y, 27.0f, 40.0f);
        g.setColour (textColour.withAlpha ((juce::uint8) 0xcc));

        juce::Path tick;
        tick.startNewSubPath (x + 12.5f, y + 13.5f);
        tick.lineTo (x + 16.0f, y + 17.0f);
        tick.lineTo (x + 23.0f, y + 10.0f);
        g.strokePath (tick, juce::PathStrokeType (2.5f));
    }

    if (hasSubMenu)
    {
        // The arrow head is a quarter of the font's ascent deep and follows the item's height: at
        // 27 pixels it runs from 9.5 down to 17.5 with its tip at 13.5.
        const auto ascent = font.getAscent();
        const auto arrowX = x + (float) w - 20.0f;
        juce::Path arrow;
        arrow.startNewSubPath (arrowX, y + 9.5f);
        arrow.lineTo (arrowX + ascent / 4.0f, y + (float) h / 2.0f);
        arrow.lineTo (arrowX, y + (float) h - 9.5f);
        g.strokePath (arrow, juce::PathStrokeType (1.5f));
    }

    // With the 10-pixel slot this puts the text 40 pixels after the indent, so in an item 200
    // pixels wide it starts at 45 and has 150 pixels left.
    content.removeFromLeft (juce::jmin (content.getWidth(), 30));
    g.drawFittedText (text, content, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut shares the text's rectangle but is aligned to its right end, in a copy of
        // the font at three quarters of the height (18 becomes 13.5), so menuFont itself is not
        // changed.
        auto shortcutFont = font.withHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, content, juce::Justification::centredRight, true);
    }
}

juce::Font NativeComboBoxLAF::getPopupMenuFont()
{
    // Height and kerning are set again on each call, so a change made to the shared font
    // elsewhere, such as in a derived class, does not carry over into measuring or painting.
    menuFont.setHeight (menuFontHeight);
    menuFont.setExtraKerningFactor (0.0f);
    return menuFont;
}

void NativeComboBoxLAF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                   int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 13;
        return;
    }

    // The 120 extra pixels cover the fixed insets and leave room at the right: text 80 pixels wide
    // asks for 200, of which 50 go to the two indents, the slot and the gap, leaving 70 beyond the
    // text for an arrow or a shortcut.
    idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + 120;
    idealHeight = 27;
}

//==============================================================================
void NativeComboBoxLAF::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
}

juce::Font NativeComboBoxLAF::getComboBoxFont (juce::ComboBox&)
{
    return boxFont;
}

void NativeComboBoxLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Scales the design height in proportion: a box 21 pixels high gets 17-pixel text, one of 42
    // gets 34. This has to happen before the font is handed to the label below.
    boxFont.setHeight (boxFontHeight * (float) box.getHeight() / 21.0f);
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (boxFont);
}

juce::PopupMenu::Options NativeComboBoxLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // The standard height of 0 has no effect on the items, because getIdealPopupMenuItemSize
    // ignores that argument and sets the heights itself.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (1)
        .withMinimumWidth (20)
        .withMaximumNumColumns (0)
        .withStandardItemHeight (0);
}
