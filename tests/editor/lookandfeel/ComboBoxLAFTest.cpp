/*
 * Checks the looks of combo boxes, their popup menus and a scroll bar, partly by asking for sizes,
 * fonts and bounds and partly by painting onto a transparent image. Painted results are read at
 * single pixels for solid areas, and as the highest alpha within a rectangle for text, whose exact
 * shape depends on the font. Blank areas count as much as painted ones, since several looks
 * deliberately leave out a background or a track. The drawing methods get their sizes as
 * arguments, so nothing has to be shown on screen.
 */
#include "editor/lookandfeel/BurgerComboBoxLAF.h"
#include "editor/lookandfeel/CustomComboBoxLAF.h"
#include "editor/lookandfeel/NativeComboBoxLAF.h"
#include "editor/lookandfeel/ScrollLAF.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The item fills the whole image, without a submenu arrow, shortcut text, icon or text colour
    // of its own.
    juce::Image paintItem (NativeComboBoxLAF& look, int w, int h, bool separator, bool active, bool highlighted,
                           bool ticked, const juce::String& text = "Item")
    {
        return paintImage (w, h, [&] (juce::Graphics& g)
                           { look.drawPopupMenuItem (g, { 0, 0, w, h }, separator, active, highlighted, ticked, false,
                                                     text, {}, nullptr, nullptr); });
    }
} // namespace

TEST (NativeComboBoxLAF, MenuItemsAskForTheirTextWidthPlus120)
{
    NativeComboBoxLAF look;
    const auto font = look.getPopupMenuFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);

    for (const juce::String text : { "", "Save preset", "A much longer menu entry with words" })
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize (text, false, 0, w, h);
        // The text width is rounded up before the 120 is added, so a fractional width can't cut
        // off the text. An empty text still gives 120.
        EXPECT_EQ (w, (int) std::ceil (font.getStringWidthFloat (text)) + 120) << text;
        EXPECT_EQ (h, 27);
    }

    int w = 0, h = 0;
    look.getIdealPopupMenuItemSize ("ignored", true, 40, w, h);
    // A separator ignores its text: the width is 50, less than the 120 that even an empty item
    // asks for.
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 13);
    EXPECT_EQ (look.getPopupMenuBorderSize(), 5);
}

TEST (NativeComboBoxLAF, MenuBackgroundHasADoubleBorder)
{
    NativeComboBoxLAF look;
    const auto image = paintImage (100, 60, [&] (juce::Graphics& g) { look.drawPopupMenuBackground (g, 100, 60); });

    // Opposite corners are sampled for each ring, so together they cover all four sides: the outer
    // ring on the edge pixels, the inner one 1 px further in, then the plain fill.
    EXPECT_TRUE (pixelIs (image, 0, 0, juce::Colour (0xffcccccc)));
    EXPECT_TRUE (pixelIs (image, 99, 59, juce::Colour (0xffcccccc)));
    EXPECT_TRUE (pixelIs (image, 1, 1, juce::Colour (0xffe4e4e4)));
    EXPECT_TRUE (pixelIs (image, 98, 58, juce::Colour (0xffe4e4e4)));
    EXPECT_TRUE (pixelIs (image, 50, 30, juce::Colour (0xfff2f2f2)));
}

TEST (NativeComboBoxLAF, HighlightBarOnlyOnActiveItems)
{
    NativeComboBoxLAF look;

    const auto highlighted = paintItem (look, 200, 27, false, true, true, false);
    // The bar is inset at the sides, with x = 2 still blank, but reaches y = 26, the last row of
    // the 27 px item.
    EXPECT_TRUE (pixelIs (highlighted, 6, 1, juce::Colour (0xff91c9f7)));
    EXPECT_TRUE (pixelIs (highlighted, 195, 26, juce::Colour (0xff91c9f7)));
    EXPECT_EQ (highlighted.getPixelAt (2, 1).getAlpha(), 0);

    // Highlighted but inactive: no bar, text at alpha 0x40.
    const auto inactive = paintItem (look, 200, 27, false, false, true, false, "Inactive");
    EXPECT_EQ (inactive.getPixelAt (6, 1).getAlpha(), 0);
    // Full ink would be 0x40. Thin antialiased strokes may stay a little below that, hence the
    // range, and the upper limit allows for rounding.
    const auto ink = maxAlphaIn (inactive, { 45, 0, 155, 27 });
    EXPECT_GT (ink, 0x30);
    EXPECT_LE (ink, 0x42);

    // The text starts 45 pixels from the left of a wide item.
    const auto plain = paintItem (look, 200, 27, false, true, false, false, "Menu");
    EXPECT_EQ (maxAlphaIn (plain, { 0, 0, 45, 27 }), 0);
    EXPECT_GT (maxAlphaIn (plain, { 45, 0, 155, 27 }), 0xc0);
}

TEST (NativeComboBoxLAF, TickedItemShowsABlockWithACheckMark)
{
    NativeComboBoxLAF look;

    const auto ticked = paintItem (look, 200, 27, false, true, false, true);
    // Sampled at the left edge of the block, away from the check mark drawn inside it.
    EXPECT_TRUE (pixelIs (ticked, 5, 1, juce::Colour (0xff91c9f7)));
    EXPECT_TRUE (pixelIs (ticked, 5, 26, juce::Colour (0xff91c9f7)));

    const auto tickedHighlighted = paintItem (look, 200, 27, false, true, true, true);
    // A tick and a highlight together give a stronger blue than the 0xff91c9f7 that either one
    // gives alone.
    EXPECT_TRUE (pixelIs (tickedHighlighted, 5, 1, juce::Colour (0xff54abf7)));

    // Text of a ticked item at alpha 0xcc over the transparent ground.
    const auto text = maxAlphaIn (ticked, { 45, 0, 155, 27 });
    EXPECT_GT (text, 0xb0);
    EXPECT_LE (text, 0xce);
}

TEST (NativeComboBoxLAF, BoxShowsOnlyItsText)
{
    NativeComboBoxLAF look;
    juce::ComboBox box;
    box.setSize (163, 17);

    // The look paints neither frame, background nor arrow, so what the user sees of the box is its
    // label.
    EXPECT_TRUE (isBlank (paintImage (163, 17, [&] (juce::Graphics& g)
                                      { look.drawComboBox (g, 163, 17, false, 0, 0, 163, 17, box); })));

    juce::Label label;
    look.positionComboBoxText (box, label);
    // The label is inset by 1 px on each side: 163 - 2 = 161 and 17 - 2 = 15. The font follows the
    // full box height instead, 17 x 17 / 21 = 13.76.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 161, 15));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 17.0f * 17.0f / 21.0f);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 17.0f * 17.0f / 21.0f);

    const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    // Item 1 is expected although the box has no items and no selection.
    EXPECT_EQ (options.getItemThatMustBeVisible(), 1);
    // The minimum is 20 and not the box's 163, so the menu may be narrower than the box. A
    // standard height of 0 leaves the height to each item's ideal size.
    EXPECT_EQ (options.getMinimumWidth(), 20);
    EXPECT_EQ (options.getStandardItemHeight(), 0);
}

TEST (CustomComboBoxLAF, LabelSitsLeftInTheDarkBox)
{
    CustomComboBoxLAF look;
    EXPECT_EQ (look.findColour (juce::ComboBox::textColourId), juce::Colour (0xffb2b2b4));

    struct Case
    {
        int w, h;
        juce::Rectangle<int> bounds;
        float fontHeight;
    };

    // The second box is twice the first: left offset, label width and font double, while the
    // vertical inset stays 1 px, giving 27 - 2 = 25 and 54 - 2 = 52.
    for (const auto c : { Case { 120, 27, { 5, 1, 79, 25 }, 11.0f }, Case { 240, 54, { 10, 1, 158, 52 }, 22.0f } })
    {
        juce::ComboBox box;
        box.setSize (c.w, c.h);
        juce::Label label;
        look.positionComboBoxText (box, label);

        EXPECT_EQ (label.getBounds(), c.bounds);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::left);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.fontHeight);
        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), c.fontHeight);
    }
}

TEST (CustomComboBoxLAF, FrameAndDownwardTriangleWhileClosed)
{
    CustomComboBoxLAF look;
    juce::ComboBox box;
    box.setSize (120, 27);
    const auto image = paintImage (120, 27, [&] (juce::Graphics& g)
                                   { look.drawComboBox (g, 120, 27, false, 0, 0, 120, 27, box); });

    // Frame along the top edge; the triangle spans x 103..111, y 11..17 with
    // its wide side on top.
    EXPECT_TRUE (pixelIs (image, 60, 0, juce::Colour (0xff333335), 40));
    EXPECT_TRUE (pixelIs (image, 107, 12, juce::Colour (0xff535356)));
    // Inside the triangle's bounding box but outside its sloping side, so this pixel would be
    // painted if the triangle pointed up.
    EXPECT_EQ (image.getPixelAt (104, 16).getAlpha(), 0);
    // The inside of the box stays transparent, as this look draws just the frame and the triangle.
    EXPECT_EQ (image.getPixelAt (60, 13).getAlpha(), 0);
}

TEST (ScrollLAF, FaintThumbWithoutTrack)
{
    ScrollLAF look;
    juce::ScrollBar bar (true);

    const auto image = paintImage (8, 100, [&] (juce::Graphics& g)
                                   { look.drawScrollbar (g, bar, 0, 0, 8, 100, true, 20, 40, true, true); });
    // The thumb starts at 20 and is 40 long, so y = 40 is its middle. The colour is white at about
    // 10 % alpha, even with the mouse over and down.
    EXPECT_TRUE (pixelIs (image, 4, 40, juce::Colour (0x1affffff)));
    EXPECT_EQ (maxAlphaIn (image, { 0, 0, 8, 20 }), 0);
    // Starts at 61 and not 60, leaving one row for the soft end of the thumb.
    EXPECT_EQ (maxAlphaIn (image, { 0, 61, 8, 39 }), 0);

    // A thumb 2 pixels across leaves nothing to fill.
    EXPECT_TRUE (isBlank (paintImage (2, 100, [&] (juce::Graphics& g)
                                      { look.drawScrollbar (g, bar, 0, 0, 2, 100, true, 20, 40, false, false); })));
}

TEST (BurgerComboBoxLAF, DrawsThreeBarsFittedToTheBox)
{
    BurgerComboBoxLAF look;
    juce::ComboBox box;

    // 33 x 27 holds the 16.5 x 13.5 icon at twice its size: bars at y 0-5,
    // 11-16 and 22-27.
    const auto image = paintImage (33, 27, [&] (juce::Graphics& g)
                                   { look.drawComboBox (g, 33, 27, false, 0, 0, 33, 27, box); });

    // The middle of each bar; the rows 8 and 19 below lie in the gaps between them.
    for (const auto y : { 2, 13, 24 })
        EXPECT_TRUE (pixelIs (image, 16, y, juce::Colour (0xffc3c3c3))) << y;
    for (const auto y : { 8, 19 })
        EXPECT_EQ (image.getPixelAt (16, y).getAlpha(), 0) << y;

    // Proportions kept in a wide box: the bars stay 33 wide, centred.
    const auto wide = paintImage (99, 27, [&] (juce::Graphics& g)
                                  { look.drawComboBox (g, 99, 27, false, 0, 0, 99, 27, box); });
    // (99 - 33) / 2 = 33 px stay free on each side, checked up to 32 to leave a pixel for soft
    // edges. An icon stretched to the box would paint here.
    EXPECT_EQ (maxAlphaIn (wide, { 0, 0, 32, 27 }), 0);
    EXPECT_TRUE (pixelIs (wide, 49, 2, juce::Colour (0xffc3c3c3)));
}
