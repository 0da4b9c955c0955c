/*
 * Draws a rotary slider from a strip of five single-coloured frames and reads the chosen frame
 * back from the pixel colour. The tests cover how a position or value picks a frame, how frames
 * are cut from horizontal and vertical strips, scaled and centred, and what happens when there is
 * no frame to draw.
 */
#include "velk/interface/FilmstripKnobLookAndFeel.h"

#include <gtest/gtest.h>

using namespace juce::velk;

namespace
{
    // The position of a colour in this array is the index of its frame, so the array serves both
    // to paint the strip and to check the result.
    const juce::Colour frameColours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                          juce::Colours::yellow, juce::Colours::magenta };

    /** Five 10 x 10 frames, each filled with its own colour. */
    juce::Image makeStrip (bool vertical)
    {
        juce::Image strip (juce::Image::ARGB, vertical ? 10 : 50, vertical ? 50 : 10, true);
        juce::Graphics g (strip);

        for (int i = 0; i < 5; ++i)
        {
            g.setColour (frameColours[i]);
            // Frame 3 starts at (0, 30) in a vertical strip and at (30, 0) in a horizontal one.
            g.fillRect (vertical ? juce::Rectangle<int> (0, 10 * i, 10, 10) : juce::Rectangle<int> (10 * i, 0, 10, 10));
        }

        return strip;
    }

    juce::Image draw (FilmstripKnobLookAndFeel& look, juce::Slider& slider, float proportion)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, 40, 40, proportion, 0.0f, 1.0f, slider);
        return image;
    }
} // namespace

TEST (FilmstripKnobLookAndFeel, FrameFollowsThePositionOrTheFractionOfAnEndlessRange)
{
    FilmstripKnobLookAndFeel look (makeStrip (false), 5, false);
    juce::Slider slider;

    slider.setRange (0.0, 1.0);
    slider.setValue (1.0);
    // The end position must give the last index, 4; an index of 5 would lie past the strip.
    EXPECT_EQ (look.getFrameIndex (slider, 1.0f), 4);
    EXPECT_EQ (look.getFrameIndex (slider, 0.0f), 0);
    EXPECT_EQ (draw (look, slider, 1.0f).getPixelAt (20, 20), frameColours[4]);
    EXPECT_EQ (draw (look, slider, 0.4f).getPixelAt (20, 20), frameColours[2]);

    // Whatever the proportion, an endless knob shows the value's fraction.
    slider.setRange (-10.0, 10.0);
    slider.setValue (2.25);
    // The value 2.25 has the fraction 0.25 and gives frame 1, while the proportion 0.9 would have
    // led to the last frame.
    EXPECT_EQ (look.getFrameIndex (slider, 0.9f), 1);
    slider.setValue (-2.25);
    // The fraction is measured upwards from the next lower whole number: -2.25 lies 0.75 above -3,
    // which gives frame 3 and not frame 1.
    EXPECT_EQ (look.getFrameIndex (slider, 0.1f), 3);
}

TEST (FilmstripKnobLookAndFeel, FramesAreCentredAtTheirScaleFromEitherLayout)
{
    FilmstripKnobLookAndFeel look (makeStrip (true), 5, true, 2.0f);
    juce::Slider slider;
    slider.setRange (0.0, 1.0);

    const auto image = draw (look, slider, 0.75f);
    // At scale 2 the frame is 20 pixels wide and starts at (40 - 20) / 2 = 10, so it covers 10 to
    // 29; columns 9 and 30 are the first ones outside.
    EXPECT_EQ (image.getPixelAt (10, 10), frameColours[3]); // 20 x 20 at (10, 10)
    EXPECT_EQ (image.getPixelAt (29, 29), frameColours[3]);
    EXPECT_EQ (image.getPixelAt (9, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 20).getAlpha(), 0);
}

TEST (FilmstripKnobLookAndFeel, AStripWithoutFramesDrawsNothing)
{
    juce::Slider slider;
    // Three ways to end up without frames: an image with a count of 0, a count of 5 without an
    // image, and a look that was given neither.
    FilmstripKnobLookAndFeel noFrames (makeStrip (false), 0, false);
    FilmstripKnobLookAndFeel noImage ({}, 5, false);
    FilmstripKnobLookAndFeel unset;

    for (auto* look : { &noFrames, &noImage, &unset })
    {
        const auto image = draw (*look, slider, 0.5f);

        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    }

    EXPECT_EQ (noFrames.getFrameIndex (slider, 0.5f), -1);
}
