#include "velk/interface/LabelWithAutoScrolling.h"

#include <gtest/gtest.h>

using namespace juce::velk;

namespace
{
    /** Advances the slide by one step after a short wait, and answers where the
        text's label is. */
    int stepAfter (LabelWithAutoScrolling& label, int milliseconds)
    {
        juce::Thread::sleep (milliseconds);
        label.timerCallback();
        return label.getLabel().getX();
    }
} // namespace

TEST (LabelWithAutoScrolling, ATextThatFitsStaysAtHome)
{
    LabelWithAutoScrolling label;
    label.setBounds (0, 0, 200, 20);
    label.setHomeOffset (3);
    label.setPauseSeconds (0.0);
    label.setSecondsPerPixel (0.0001);
    label.setText ("Short");

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (stepAfter (label, 5), 3) << i;

    EXPECT_EQ (label.getLabel().getText(), "Short");
}

TEST (LabelWithAutoScrolling, ALongTextSlidesToItsEndRestsAndComesBack)
{
    LabelWithAutoScrolling label;
    label.setBounds (0, 0, 50, 20);
    label.setPauseSeconds (0.0);
    label.setSecondsPerPixel (0.0001); // 10000 pixels per second: each step reaches the end
    label.setText ("A text far wider than fifty pixels");

    const int end = 50 - label.getTextWidth();
    ASSERT_LT (end, 0);
    EXPECT_EQ (label.getLabel().getWidth(), label.getTextWidth() + 10);

    EXPECT_EQ (stepAfter (label, 5), 0);    // rest at home ends
    EXPECT_EQ (stepAfter (label, 20), end); // slid to the end
    EXPECT_EQ (stepAfter (label, 5), end);  // rest at the end ends
    EXPECT_EQ (stepAfter (label, 20), 0);   // slid back home

    // With a long rest it stays put.
    label.setPauseSeconds (10.0);
    EXPECT_EQ (stepAfter (label, 20), 0);
    EXPECT_EQ (stepAfter (label, 20), 0);
}
