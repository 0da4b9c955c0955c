/*
 * Checks the helper that places a component by its centre in design units, times a scale. Position
 * and size are each computed unrounded and then rounded separately, with halves going to the even
 * number, and scale 0 collapses the component to an empty rectangle at the origin.
 */
#include "panels/ScaledCentredBounds.h"

#include <gtest/gtest.h>

TEST (ScaledCentredBounds, RoundsEachValueOnItsOwnWithHalvesToEven)
{
    struct Case
    {
        float centreX, centreY, width, height, scale;
        juce::Rectangle<int> expected;
    };

    // In the row at scale 0.5, the width is 5 * 0.5 = 2.5, which rounds to 2, and x is 10 * 0.5 -
    // 2.5 / 2 = 3.75, which rounds to 4.
    const Case cases[] = {
        { 145.0f, 155.0f, 32.0f, 32.0f, 1.0f, { 129, 139, 32, 32 } },
        { 330.5f, 155.0f, 32.0f, 32.0f, 1.0f, { 314, 139, 32, 32 } },    // x 314.5 goes down to even
        { 331.5f, 155.0f, 32.0f, 32.0f, 1.0f, { 316, 139, 32, 32 } },    // x 315.5 goes up to even
        { 71.0f, 154.5f, 84.0f, 35.0f, 1.0f, { 29, 137, 84, 35 } },      // y 137.0
        { 148.5f, 107.0f, 31.0f, 31.0f, 1.0f, { 133, 92, 31, 31 } },     // y 91.5 up to even
        { 10.0f, 10.0f, 5.0f, 3.0f, 0.5f, { 4, 4, 2, 2 } },              // w 2.5 -> 2, h 1.5 -> 2, x 3.75, y 4.25
        { 145.0f, 155.0f, 32.0f, 32.0f, 2.0f, { 258, 278, 64, 64 } },
        { 100.0f, 100.0f, 33.0f, 33.0f, 1.5f, { 125, 125, 50, 50 } },    // w 49.5 -> 50 on its own, x 125.25
    };

    for (const auto& c : cases)
    {
        juce::Component child;
        setScaledCentredBounds (child, c.centreX, c.centreY, c.width, c.height, c.scale);
        EXPECT_EQ (child.getBounds(), c.expected) << c.centreX << ", " << c.centreY << " at " << c.scale;
    }
}

TEST (ScaledCentredBounds, ScaleZeroPutsEverythingAtTheOriginWithSizeZero)
{
    juce::Component child;
    // A new component already has empty bounds, so it first gets others; otherwise the check would
    // pass even if the call did nothing.
    child.setBounds (5, 6, 7, 8);
    setScaledCentredBounds (child, 382.5f, 155.0f, 32.0f, 32.0f, 0.0f);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 0, 0, 0));
}
