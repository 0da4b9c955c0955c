/*
 * Paints toggle buttons off-screen through four looks and probes single pixels whose place in the
 * drawing is known. Each test builds a look and a button of fixed size and state, and
 * paintToggle() turns them into an image, with hover and press passed as plain flags so that no
 * mouse or window is needed. Besides colours, the tests cover very small and empty buttons and a
 * look that is reused across sizes.
 */
#include "editor/lookandfeel/BigToggleLAF.h"
#include "editor/lookandfeel/LedButtonLAF.h"
#include "editor/lookandfeel/PowerButtonLAF.h"
#include "editor/lookandfeel/WaveformButtonLAF.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

namespace
{
    struct Toggle : juce::ToggleButton
    {
        // Size and state are fixed before the first paint; dontSendNotification sets the state
        // without calling listeners.
        Toggle (int w, int h, bool on)
        {
            setSize (w, h);
            setToggleState (on, juce::dontSendNotification);
        }
    };

    juce::Image paintToggle (juce::LookAndFeel& look, juce::ToggleButton& button, bool highlighted = false,
                             bool down = false)
    {
        return paintImage (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
                           { look.drawToggleButton (g, button, highlighted, down); });
    }
} // namespace

TEST (LedButtonLAF, LitInTheHalfsToneDarkWhenOff)
{
    struct Case
    {
        ChainHalf half;
        bool on;
        juce::uint32 centre;
    };

    for (const auto c : { Case { ChainHalf::attack, true, 0xffffcdc3 }, Case { ChainHalf::sustain, true, 0xffc7e0ff },
                          Case { ChainHalf::attack, false, 0xff212124 }, Case { ChainHalf::sustain, false, 0xff212124 } })
    {
        LedButtonLAF look (c.half);
        Toggle button (31, 31, c.on);
        const auto image = paintToggle (look, button);

        EXPECT_TRUE (pixelIs (image, 15, 15, juce::Colour (c.centre)));
        // The halo reaches the corners only when lit.
        EXPECT_EQ (image.getPixelAt (4, 15).getAlpha() > 0, c.on);
        // Hover and press change nothing.
        EXPECT_TRUE (sameImage (paintToggle (look, button, true, true), image));
    }
}

TEST (WaveformButtonLAF, ThumbSitsUnderTheSelectedWave)
{
    for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
    {
        const juce::Colour thumb (half == ChainHalf::attack ? 0xffffc7aa : 0xffb1d2fe);
        WaveformButtonLAF look (half);

        // 84 x 40: the thumb of the left half spans x 8.5 to 40.5, of the right
        // half 43.5 to 75.5, both y 8.5 to 31.5.
        Toggle off (84, 40, false), on (84, 40, true);
        const auto left = paintToggle (look, off), right = paintToggle (look, on);

        // Both probes sit 3.5 px inside the left edge of their thumb, at x 12 and x 47. Testing
        // each image at both places fails a switch that draws two thumbs or leaves the thumb where
        // it was.
        EXPECT_TRUE (pixelIs (left, 12, 11, thumb));
        EXPECT_FALSE (pixelIs (left, 47, 11, thumb));
        EXPECT_TRUE (pixelIs (right, 47, 11, thumb));
        EXPECT_FALSE (pixelIs (right, 12, 11, thumb));
    }
}

TEST (WaveformButtonLAF, NarrowSwitchesPaintAndReturn)
{
    // Below 14 px the glow step rounds to 0 px.
    WaveformButtonLAF look (ChainHalf::attack);

    // Two widths lie below the 14 px threshold and one is exactly on it, so both sides of the
    // rounding are painted.
    for (const auto width : { 10, 13, 14 })
    {
        Toggle button (width, 10, true);
        EXPECT_FALSE (isBlank (paintToggle (look, button))) << width;
    }
}

TEST (BigToggleLAF, LitCentreWhenOnDarkGradientWhenOff)
{
    for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
    {
        BigToggleLAF look (half);
        Toggle on (33, 33, true), off (33, 33, false);

        EXPECT_TRUE (pixelIs (paintToggle (look, on), 16, 16,
                              juce::Colour (half == ChainHalf::attack ? 0xffffcdc3 : 0xffc7e0ff), 6));

        // Off: a vertical gradient from y 14.085 to 20.165 through the centre.
        const auto expected = juce::Colour (0xff27272a).interpolatedWith (juce::Colour (0xff313134),
                                                                          (16.5f - 14.085f) / (20.165f - 14.085f));
        // Pixel row 16 has its centre at y 16.5, which is 2.415 of 6.08 down the gradient, or
        // about 0.4. Red therefore lands near 43, between 39 at the top and 49 at the bottom.
        EXPECT_TRUE (pixelIs (paintToggle (look, off), 16, 16, expected));
    }
}

TEST (PowerButtonLAF, DimmedWhenOffAndLighterOnHoverAndPress)
{
    PowerButtonLAF look;

    // At 32 x 34 the icon's bar covers x 14 to 18 from the top to y 18.
    struct Case
    {
        bool on, highlighted, down;
        juce::Colour expected;
    };

    const juce::Colour onColour (0xffc3c3c3), offColour (0x80c3c3c3);
    // Press takes precedence over hover: with both flags set the contrast is 0.4, not 0.2 or a sum
    // of the two. The contrast is applied to the dimmed colour when off, so the half alpha is part
    // of those expectations.
    for (const auto c : { Case { true, false, false, onColour },
                          Case { false, false, false, offColour },
                          Case { true, true, false, onColour.contrasting (0.2f) },
                          Case { true, true, true, onColour.contrasting (0.4f) },
                          Case { false, true, false, offColour.contrasting (0.2f) },
                          Case { false, false, true, offColour.contrasting (0.4f) } })
    {
        Toggle button (32, 34, c.on);
        EXPECT_TRUE (pixelIs (paintToggle (look, button, c.highlighted, c.down), 15, 6, c.expected))
            << c.on << c.highlighted << c.down;
    }
}

TEST (PowerButtonLAF, PaintAtZeroSizeKeepsTheIcon)
{
    PowerButtonLAF look;
    Toggle full (32, 34, true), empty (0, 0, true);

    const auto before = paintToggle (look, full);
    // The image is dropped because only the effect on the look matters. An icon scaled in place
    // would collapse to nothing at zero size and could not be scaled back up for the next paint.
    paintToggle (look, empty);
    const auto after = paintToggle (look, full);

    EXPECT_TRUE (pixelIs (after, 15, 6, juce::Colour (0xffc3c3c3)));
    EXPECT_TRUE (sameImage (before, after));

    // Resizing rescales the icon on the next paint: at twice the size the bar is
    // twice as tall.
    Toggle twice (64, 68, true);
    const auto big = paintToggle (look, twice);
    // At this size the bar covers x 28 to 36 down to y 36. Row 30 lies below the unscaled bar's
    // end at y 18, so an icon left at its old size misses the probe.
    EXPECT_TRUE (pixelIs (big, 31, 30, juce::Colour (0xffc3c3c3)));
}
