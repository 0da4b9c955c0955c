/*
 * Renders a tick box off-screen through DontAskLAF and checks the pixels at 16 and 32 px, so the
 * outline and the mark are seen to scale with the button. The unticked image is measured first;
 * then the same button is ticked and painted again, and that second image is the reference for the
 * hover and press comparison.
 */
#include "editor/lookandfeel/DontAskLAF.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image paintToggle (DontAskLAF& look, juce::ToggleButton& button, bool highlighted = false, bool down = false)
    {
        return paintImage (button.getWidth(), button.getHeight(),
                           [&] (juce::Graphics& g) { look.drawToggleButton (g, button, highlighted, down); });
    }
} // namespace

TEST (DontAskLAF, OutlineAlwaysCheckMarkOnlyWhenTicked)
{
    for (const auto scale : { 1, 2 })
    {
        DontAskLAF look;
        juce::ToggleButton button;
        button.setSize (16 * scale, 16 * scale);

        const auto off = paintToggle (look, button);
        // The 1-unit outline inset by 1 unit in black at alpha 0.5, clear inside.
        int coverage = 0;
        // Summing alpha down one column at the middle of the top edge gives the line's total ink
        // however antialiasing splits it between rows: one row at 0x80 makes 128 at scale 1, two
        // rows make 256 at scale 2.
        for (int y = 0; y < 3 * scale; ++y)
            coverage += off.getPixelAt (8 * scale, y).getAlpha();
        EXPECT_NEAR (coverage, 0x80 * scale, 4) << scale;
        EXPECT_EQ (maxAlphaIn (off, { 3 * scale, 3 * scale, 10 * scale, 10 * scale }), 0) << scale;

        button.setToggleState (true, juce::dontSendNotification);
        const auto on = paintToggle (look, button);
        // The area starts 3 units in, past the outline, so ink found here belongs to the mark.
        const auto inkInside = maxAlphaIn (on, { 3 * scale, 3 * scale, 10 * scale, 10 * scale });
        EXPECT_GT (inkInside, 100) << scale;
        EXPECT_LE (inkInside, 0x80 + 2) << "drawn at alpha 0.5";

        // The check mark is the icon font's, not its missing-glyph box.
        const auto box = paintImage (10 * scale, 10 * scale, [&] (juce::Graphics& g)
        {
            g.setFont (juce::Font (look.getIconTypeface()).withHeight (10.0f * scale));
            g.drawText (juce::String::charToString ((juce::juce_wchar) 0xe000), 0, 0, 10 * scale, 10 * scale,
                        juce::Justification::centred, true);
        });
        const auto mark = paintImage (10 * scale, 10 * scale, [&] (juce::Graphics& g)
        { look.drawCheckGlyph (g, { 0, 0, 10 * scale, 10 * scale }); });
        EXPECT_FALSE (sameImage (mark, box)) << scale;

        // Hover and press change nothing.
        EXPECT_TRUE (sameImage (paintToggle (look, button, true, true), on)) << scale;
    }
}
