/*
 * Draws toggle and text buttons from a two-frame strip whose frames differ in colour, so that one
 * pixel at the button's centre tells which frame was shown. Toggle buttons are rendered through
 * component snapshots, while text buttons are checked by calling the look's draw methods directly,
 * which lets a test pass the pressed state as a plain argument.
 */
#include "velk/interface/FilmstripButtonLookAndFeel.h"

#include <gtest/gtest.h>

using namespace juce::velk;

namespace
{
    /** Frame 0 (off) red, frame 1 (on) green, 10 x 10 each, side by side. */
    juce::Image makeStrip()
    {
        juce::Image strip (juce::Image::ARGB, 20, 10, true);
        juce::Graphics g (strip);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 10, 10);
        g.setColour (juce::Colours::green);
        g.fillRect (10, 0, 10, 10);
        return strip;
    }

    juce::Colour centreOf (juce::Component& button)
    {
        // The point (10, 10) is the middle of the 20 x 20 buttons used here; other sizes would
        // need another point.
        return button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (10, 10);
    }
} // namespace

TEST (FilmstripButtonLookAndFeel, ToggleButtonsShowTheirStateAndNothingElse)
{
    FilmstripButtonLookAndFeel look (makeStrip(), false);
    juce::ToggleButton button ("text that is never drawn");
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 20, 20);

    EXPECT_EQ (centreOf (button), juce::Colours::red);
    // A 10 x 10 frame centred in 20 x 20 pixels covers 5 to 14, so (2, 2) stays clear unless the
    // frame is stretched or a background is painted.
    EXPECT_EQ (button.createComponentSnapshot ({ 0, 0, 20, 20 }).getPixelAt (2, 2).getAlpha(), 0);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centreOf (button), juce::Colours::green);

    look.setInverted (true);
    EXPECT_EQ (centreOf (button), juce::Colours::red);
    button.setLookAndFeel (nullptr);
}

TEST (FilmstripButtonLookAndFeel, TextButtonsShowTheOnFrameWhileOnOrPressed)
{
    FilmstripButtonLookAndFeel look (makeStrip(), false);
    juce::TextButton button ("caption");
    button.setBounds (0, 0, 20, 20);

    const auto frameShown = [&] (bool on, bool down)
    {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        // Background and text are drawn in the order a button paints them, so the sampled pixel is
        // what remains after the text step.
        look.drawButtonBackground (g, button, {}, false, down);
        look.drawButtonText (g, button, false, down);
        return image.getPixelAt (10, 10) == juce::Colours::green ? 1 : 0;
    };

    EXPECT_EQ (frameShown (false, false), 0);
    EXPECT_EQ (frameShown (false, true), 1);
    EXPECT_EQ (frameShown (true, false), 1);

    look.setInverted (true);
    EXPECT_EQ (frameShown (false, false), 1);
    EXPECT_EQ (frameShown (true, false), 0);
    // Inversion flips the toggle state but not the press: on and pressed still gives 1, where
    // flipping the combined state would give 0.
    EXPECT_EQ (frameShown (true, true), 1);

    // A look built without a strip has no frame to show, so even a pressed button leaves the image
    // transparent.
    FilmstripButtonLookAndFeel empty;
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    empty.drawButtonBackground (g, button, {}, false, true);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}
