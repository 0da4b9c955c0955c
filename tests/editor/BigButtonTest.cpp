#include "editor/BigButton.h"
#include "resources/EmbeddedFonts.h"
#include "support/MouseEvents.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image paintButton (BigButton& button)
    {
        return paintImage (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) { button.paint (g); });
    }
} // namespace

TEST (BigButton, OverlayFollowsHoverAndPress)
{
    BigButton button;
    button.setSize (84, 30);

    struct Step
    {
        std::function<void()> action;
        int overlayAlpha;
    };

    const auto event = makeMouseEvent (button, { 10.0f, 10.0f });
    for (const auto& step : { Step { [] {}, 3 },
                              Step { [&] { button.mouseEnter (event); }, 13 },
                              Step { [&] { button.mouseDown (event); }, 0 },
                              Step { [&] { button.mouseUp (event); }, 3 },
                              Step { [&] { button.mouseEnter (event); }, 13 },
                              Step { [&] { button.mouseExit (event); }, 3 },
                              Step { [&] { button.setHoverAlpha (1.5f); }, 255 },
                              Step { [&] { button.setHoverAlpha (-0.2f); }, 0 } })
    {
        step.action();
        // Inside, clear of the outline and of the (empty) caption.
        EXPECT_EQ (paintButton (button).getPixelAt (42, 15).getAlpha(), step.overlayAlpha);
    }
}

TEST (BigButton, OutlineAndCaptionScaleWithTheWidth)
{
    for (const auto scale : { 1, 2 })
    {
        BigButton button;
        button.setSize (84 * scale, 30 * scale);
        button.setHoverAlpha (0.0f);

        const auto empty = paintButton (button);
        // A 1-unit outline inset by 1 unit, black at alpha 0x80: across its
        // line the coverage adds up to one unit, and inside it stays clear.
        int coverage = 0;
        for (int y = 0; y < 3 * scale; ++y)
            coverage += empty.getPixelAt (42 * scale, y).getAlpha();
        EXPECT_NEAR (coverage, 0x80 * scale, 4) << scale;
        EXPECT_EQ (empty.getPixelAt (42 * scale, 3 * scale).getAlpha(), 0);
        EXPECT_EQ (empty.getPixelAt (42 * scale, 15 * scale).getAlpha(), 0);

        // The caption is centred, in the humanist sans at 14 units with its
        // kerning scaled alike: its ink spans about the font's width for it.
        button.setButtonText ("Download");
        const auto text = paintButton (button);
        const auto s = (float) scale;
        const auto width = EmbeddedFonts::makeFont (EmbeddedFonts::Face::proxima, 14.0f * s, 0.04f * s)
                               .getStringWidthFloat ("Download");

        int first = -1, last = -1;
        for (int x = 0; x < text.getWidth(); ++x)
            if (maxAlphaIn (text, { x, 4 * scale, 1, 22 * scale }) > 0x40)
            {
                first = first < 0 ? x : first;
                last = x;
            }

        EXPECT_NEAR ((float) (first + last + 1) / 2.0f, 42.0f * s, 1.5f * s) << scale;
        EXPECT_NEAR ((float) (last + 1 - first), width, 0.15f * width) << scale;
        EXPECT_GT (maxAlphaIn (text, { 0, 4 * scale, text.getWidth(), 22 * scale }), 0xa0);
    }
}
