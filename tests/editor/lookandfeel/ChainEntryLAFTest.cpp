/*
 * Calls the drawing methods of the button look-and-feels directly and checks the pixels they leave
 * on a transparent image. Small helpers paint a background or a text at the button's own size, so
 * the coordinates below are button coordinates. ChainHalf selects between two sets of colours, and
 * tests that depend on those colours run for both halves. State reaches the looks in two ways:
 * through the button itself, or through the highlighted and down arguments.
 */
#include "editor/lookandfeel/AddButtonLAF.h"
#include "editor/lookandfeel/CrossButtonLAF.h"
#include "editor/lookandfeel/FXButtonLAF.h"
#include "editor/lookandfeel/PlainTextButtonLAF.h"
#include "editor/lookandfeel/presetArrowLAF.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

namespace
{
    struct EntryButton : juce::TextButton
    {
        EntryButton (int w, int h, const juce::String& text = "Compressor")
        {
            setButtonText (text);
            setSize (w, h);
            // Opaque white in both toggle states, so the alpha measured in a painted name comes
            // from the look and not from the button's colour.
            setColour (juce::TextButton::textColourOffId, juce::Colours::white);
            setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        }
    };

    // Red is passed as the background colour and appears in none of the expected results, so a
    // look that used this argument would fail.
    juce::Image paintBackground (juce::LookAndFeel& look, juce::Button& button, bool highlighted = false,
                                 bool down = false)
    {
        return paintImage (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
                           { look.drawButtonBackground (g, button, juce::Colours::red, highlighted, down); });
    }

    juce::Image paintText (juce::LookAndFeel& look, juce::TextButton& button)
    {
        return paintImage (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
                           { look.drawButtonText (g, button, false, false); });
    }
} // namespace

TEST (FXButtonLAF, TranslucentOnHoverOpaqueWhenSelected)
{
    struct Case
    {
        ChainHalf half;
        juce::uint32 hover;
    };

    for (const auto c : { Case { ChainHalf::attack, 0xb21a1214 }, Case { ChainHalf::sustain, 0xb212191a } })
    {
        FXButtonLAF look (c.half);
        EntryButton button (185, 31);

        // An entry that is neither hovered nor selected paints no background at all.
        EXPECT_TRUE (isBlank (paintBackground (look, button)));

        // The state is set on the button while the highlighted argument stays false, so this look
        // has to read hovering from the button.
        button.setState (juce::Button::buttonOver);
        EXPECT_TRUE (pixelIs (paintBackground (look, button), 92, 15, juce::Colour (c.hover)));

        // Back to normal first, so that the opaque fill can come only from the toggle state.
        button.setState (juce::Button::buttonNormal);
        button.setToggleState (true, juce::dontSendNotification);
        // The selected colour is derived from the hover colour: HSL saturation set to 0.2 and
        // alpha raised from 0xb2 to full.
        const auto selected = juce::Colour (c.hover).withSaturationHSL (0.2f).withAlpha (1.0f);
        EXPECT_TRUE (pixelIs (paintBackground (look, button), 92, 15, selected));
        EXPECT_EQ (selected.getAlpha(), 0xff);
    }
}

TEST (FXButtonLAF, NameStartsAfterTheLedAndHalvesWhenDisabled)
{
    FXButtonLAF look (ChainHalf::attack);
    EntryButton button (185, 31);

    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 62).getHeight(), 28.0f);

    const auto enabled = paintText (look, button);
    // The first 33 px are kept free for the LED. The second area covers the remaining 152 px of
    // the 185.
    EXPECT_EQ (maxAlphaIn (enabled, { 0, 0, 33, 31 }), 0);
    EXPECT_GT (maxAlphaIn (enabled, { 33, 0, 152, 31 }), 0xf0);

    button.setEnabled (false);
    const auto disabled = paintText (look, button);
    EXPECT_EQ (maxAlphaIn (disabled, { 0, 0, 33, 31 }), 0);
    // Half of 0xff is about 0x80. The left area is checked again because disabling must not move
    // the name.
    EXPECT_NEAR (maxAlphaIn (disabled, { 33, 0, 152, 31 }), 0x80, 2);
}

TEST (FXButtonLAF, NarrowEntriesPaintSafely)
{
    FXButtonLAF look (ChainHalf::sustain);

    // Below 30 px the indent divisor rounds to 0; a few pixels leave no room
    // for the name at all.
    for (const auto width : { 1, 2, 20, 29 })
    {
        EntryButton button (width, 31);
        // Getting past this call is the main check, since an integer division by 0 has undefined
        // behaviour. The size comparison only confirms that an image came back.
        const auto image = paintText (look, button);
        EXPECT_EQ (image.getWidth(), width);
    }

    EntryButton tiny (2, 31);
    EXPECT_TRUE (isBlank (paintText (look, tiny)));
}

TEST (CrossButtonLAF, SameCrossInEveryState)
{
    CrossButtonLAF look;
    juce::ToggleButton button;
    button.setSize (16, 16);

    const auto paint = [&] (bool highlighted, bool down)
    {
        return paintImage (16, 16, [&] (juce::Graphics& g) { look.drawToggleButton (g, button, highlighted, down); });
    };

    const auto idle = paint (false, false);
    // The arms cross at the centre in half-transparent white. The pixel at (8, 2) lies between the
    // two upper arms, so it stays empty.
    EXPECT_TRUE (pixelIs (idle, 8, 8, juce::Colour (0x80ffffff)));
    EXPECT_EQ (idle.getPixelAt (8, 2).getAlpha(), 0);

    button.setToggleState (true, juce::dontSendNotification);
    // Toggled, highlighted and pressed at once must give the same image, pixel for pixel.
    EXPECT_TRUE (sameImage (paint (true, true), idle));
}

TEST (AddButtonLAF, PlusSignAndFillLightenWithState)
{
    for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
    {
        const juce::Colour ground (half == ChainHalf::attack ? 0xff131316 : 0xff15161a);
        AddButtonLAF look (half);
        juce::TextButton button;
        button.setSize (185, 31);

        struct Case
        {
            bool enabled, highlighted, down;
            juce::Colour fill, plus;
        };

        // The fill moves away from the ground colour by 0.0125 when hovered, 0.025 when pressed
        // and 0.1 when disabled. The pressed case is highlighted too, so pressing has to take
        // precedence. The plus sign changes only when disabled, where its alpha drops to 0x80 and
        // the fill shows through.
        for (const auto c : { Case { true, false, false, ground, juce::Colour (0xffb1b1b3) },
                              Case { true, true, false, ground.contrasting (0.0125f), juce::Colour (0xffb1b1b3) },
                              Case { true, true, true, ground.contrasting (0.025f), juce::Colour (0xffb1b1b3) },
                              Case { false, false, false, ground.contrasting (0.1f), juce::Colour (0x80b1b1b3) } })
        {
            button.setEnabled (c.enabled);
            const auto image = paintBackground (look, button, c.highlighted, c.down);

            // x = 30 is far from the plus sign in the middle, so this pixel shows the fill alone.
            EXPECT_TRUE (pixelIs (image, 30, 15, c.fill)) << c.enabled << c.highlighted << c.down;
            // An arm of the plus sign, drawn over the fill.
            EXPECT_TRUE (pixelIs (image, 88, 15, c.fill.overlaidWith (c.plus))) << c.enabled;
            // The arms end 6 px from the centre.
            EXPECT_TRUE (pixelIs (image, 92 + 8, 15, c.fill));
        }
    }
}

TEST (PlainTextButtonLAF, FontIsElevenTwelfthsOfTheHeight)
{
    PlainTextButtonLAF look;
    juce::TextButton button;

    // 17 gives 15.58, which shows that the result isn't rounded to whole pixels.
    for (const auto h : { 12, 24, 17 })
        EXPECT_FLOAT_EQ (look.getTextButtonFont (button, h).getHeight(), (float) h / 12.0f * 11.0f);
}

TEST (presetArrowLAF, CaretGlyphsLighterOnHoverAndPress)
{
    presetArrowLAF left (true), right (false);
    EXPECT_EQ (left.getGlyph(), (juce::juce_wchar) 0xf0d9);
    EXPECT_EQ (right.getGlyph(), (juce::juce_wchar) 0xf0da);

    juce::ToggleButton button;
    button.setSize (40, 40);
    const auto paint = [&] (presetArrowLAF& look, bool highlighted, bool down)
    {
        return paintImage (40, 40, [&] (juce::Graphics& g) { look.drawToggleButton (g, button, highlighted, down); });
    };

    // A glyph the icon font lacks draws its .notdef box: the carets must not.
    const auto missing = paintImage (40, 40, [&] (juce::Graphics& g)
                                     { left.drawGlyph (g, 0xe123, { 0, 0, 40, 40 }, false, false); });
    const auto leftImage = paint (left, false, false), rightImage = paint (right, false, false);
    EXPECT_FALSE (isBlank (leftImage));
    EXPECT_FALSE (sameImage (leftImage, missing));
    EXPECT_FALSE (sameImage (rightImage, missing));
    EXPECT_FALSE (sameImage (leftImage, rightImage));

    // A caret is a triangle: its ink gathers towards its wide side, away from
    // its tip, so the left caret's weight lies right of its middle.
    const auto weightPosition = [] (const juce::Image& image)
    {
        // Finds the alpha-weighted mean x and scales it to the inked width, 0 being the left edge
        // of the ink and 1 the right. A solid triangle pointing left has its centroid at 2/3 and
        // one pointing right at 1/3, while a symmetrical shape gives 0.5. The limits 0.55 and 0.45
        // leave room for rounded corners. A blank image gives 0 / 0, and that NaN fails either
        // comparison.
        double sum = 0.0, weight = 0.0;
        int first = image.getWidth(), last = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto a = image.getPixelAt (x, y).getAlpha(); a > 0)
                {
                    // The 0.5 measures from the pixel's centre, and last + 1 below is the right
                    // edge of the last inked column.
                    sum += a * (x + 0.5);
                    weight += a;
                    first = juce::jmin (first, x);
                    last = juce::jmax (last, x);
                }
        return (sum / weight - first) / (last + 1 - first);
    };
    EXPECT_GT (weightPosition (leftImage), 0.55);
    EXPECT_LT (weightPosition (rightImage), 0.45);

    struct Case
    {
        bool highlighted, down;
        juce::Colour expected;
    };

    const juce::Colour arrow (0xffbababc);
    // Pressed gives the same colour with or without highlighting. contrasting() mixes black into a
    // light colour such as this one, so red goes from 186 to about 149 at 0.2 and about 112 at
    // 0.4.
    for (const auto c : { Case { false, false, arrow }, Case { true, false, arrow.contrasting (0.2f) },
                          Case { true, true, arrow.contrasting (0.4f) }, Case { false, true, arrow.contrasting (0.4f) } })
    {
        const auto image = paint (left, c.highlighted, c.down);
        // Starts transparent, so the first inked pixel replaces it. Edge pixels are antialiased
        // and store their colour less exactly, so the most opaque pixel is the one to compare.
        juce::Colour densest;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (image.getPixelAt (x, y).getAlpha() > densest.getAlpha())
                    densest = image.getPixelAt (x, y);

        EXPECT_EQ (densest.getAlpha(), 0xff);
        EXPECT_NEAR (densest.getRed(), c.expected.getRed(), 2) << c.highlighted << c.down;
    }
}
