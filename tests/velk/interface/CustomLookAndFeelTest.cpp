/*
 * Checks a custom look and feel by rendering components off screen and comparing pixels or layout
 * rectangles. The inked area of a snapshot tells where a toggle button's tick box lies, a wrapping
 * label is compared with a picture drawn directly by drawWrappedText, and the slider layout is
 * held against that of juce::LookAndFeel_V4. A component only refers to its look, so the look is
 * declared first and detached again before the test ends.
 */
#include "velk/interface/CustomLookAndFeel.h"
#include "velk/interface/WrappedText.h"

#include <gtest/gtest.h>

using namespace juce::velk;

namespace
{
    /** The bounds of every pixel that is not fully transparent. */
    juce::Rectangle<int> inkBounds (const juce::Image& image)
    {
        juce::Rectangle<int> ink;
        bool any = false;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    // The first inked pixel replaces the empty rectangle and later ones widen it:
                    // pixels (3, 4) and (7, 5) give x 3, y 4, width 5, height 2. An image without
                    // ink leaves the result empty.
                    ink = any ? ink.getUnion (pixel) : pixel;
                    any = true;
                }

        return ink;
    }

    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        // Only the size of a is walked, so both images must have the same size for the answer to
        // mean equality.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
} // namespace

TEST (CustomLookAndFeel, ToggleButtonWithoutTextShowsOnlyItsCentredTickBox)
{
    CustomLookAndFeel look;
    juce::ToggleButton button;
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 100, 20);
    button.setToggleState (true, juce::dontSendNotification);

    const auto ink = inkBounds (button.createComponentSnapshot (button.getLocalBounds()));
    button.setLookAndFeel (nullptr);

    // Font 15, tick box 18 pixels wide, centred.
    ASSERT_FALSE (ink.isEmpty());
    // A box 18 wide centred in 100 pixels spans 41 to 59, so its middle is 50.
    EXPECT_NEAR (ink.getCentreX(), 50, 1);
    EXPECT_LE (ink.getWidth(), 20); // 18 plus anti-aliased edges

    juce::ToggleButton labelled ("Stereo");
    labelled.setLookAndFeel (&look);
    labelled.setBounds (0, 0, 100, 20);
    const auto labelledInk = inkBounds (labelled.createComponentSnapshot (labelled.getLocalBounds()));
    labelled.setLookAndFeel (nullptr);

    EXPECT_NEAR (labelledInk.getX(), 4, 1);
    // The box ends near 4 + 18 = 22, so ink beyond 32 can only come from the text.
    EXPECT_GT (labelledInk.getRight(), 32); // the text follows the box
}

TEST (CustomLookAndFeel, WrappedLabelsDrawThroughDrawWrappedText)
{
    CustomLookAndFeel look;
    look.setWrapLabelText (true);
    EXPECT_TRUE (look.getWrapLabelText());

    juce::Label label ({}, "A caption long enough to need three lines here");
    label.setLookAndFeel (&look);
    label.setBounds (0, 0, 90, 80);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    // The outline must not show, because the expected picture holds nothing but text.
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setJustificationType (juce::Justification::centred);

    const auto drawn = label.createComponentSnapshot (label.getLocalBounds());

    juce::Image expected (juce::Image::ARGB, 90, 80, true);
    {
        // The inner block ends the Graphics object before the image is read for the comparison.
        juce::Graphics g (expected);
        g.setColour (juce::Colours::white);
        // Font and border are asked from the look itself, so the comparison does not depend on
        // their actual values.
        g.setFont (look.getLabelFont (label));
        const auto area = look.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        drawWrappedText (g, label.getText(), area.toFloat(), juce::Justification::centred);
    }

    label.setLookAndFeel (nullptr);
    EXPECT_TRUE (sameImage (drawn, expected));
    // Ink taller than two font heights takes a third line, so two blank or unwrapped pictures
    // cannot pass as equal.
    EXPECT_GT (inkBounds (drawn).getHeight(), 2 * (int) look.getLabelFont (label).getHeight());
}

TEST (CustomLookAndFeel, SliderLayoutIsTheFrameworkOne)
{
    CustomLookAndFeel look;
    juce::LookAndFeel_V4 plain;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    slider.setBounds (0, 0, 200, 40);

    const auto ours = look.getSliderLayout (slider);
    const auto theirs = plain.getSliderLayout (slider);
    EXPECT_EQ (ours.sliderBounds, theirs.sliderBounds);
    EXPECT_EQ (ours.textBoxBounds, theirs.textBoxBounds);
}
