/*
 * Paints a progress bar and a dot into images without a window and reads the pixels back. The
 * bar's tests set a fraction, paint, and turn the middle row into a list of solidly filled
 * columns, so that the place and length of the fill can be compared as integers. For an unknown
 * total the timer callback is called by hand between paints, so the sweep does not depend on real
 * time.
 */
#include "editor/DownloadComponent.h"
#include "editor/PaginationComponent.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    juce::Image paintBar (DownloadComponent& bar)
    {
        return paintImage (bar.getWidth(), bar.getHeight(), [&] (juce::Graphics& g) { bar.paint (g); });
    }

    /** The columns along the bar's middle row whose fill is solid. */
    std::vector<int> filledColumns (const juce::Image& image)
    {
        std::vector<int> columns;
        // At a width of 174 this looks at columns 3 to 170, the 168 that a full bar covers.
        for (int x = 3; x < image.getWidth() - 3; ++x)
            if (image.getPixelAt (x, image.getHeight() / 2).getAlpha() >= 0x7e)
                columns.push_back (x);
        return columns;
    }
} // namespace

TEST (DownloadComponent, FillFollowsTheClampedFraction)
{
    DownloadComponent bar;
    bar.setSize (174, 9);

    struct Case
    {
        double set, stored;
        int filledTo; // last filled column, -1 for none
    };

    // The fill starts at 3 units and spans (width - 6 units) x fraction.
    for (const auto& c : { Case { 0.0, 0.0, -1 }, Case { 0.5, 0.5, 86 }, Case { 1.0, 1.0, 170 }, Case { 1.7, 1.0, 170 },
                           Case { 0.125, 0.125, 23 } })
    {
        bar.setFraction (c.set);
        EXPECT_DOUBLE_EQ (bar.getFraction(), c.stored);
        EXPECT_FALSE (bar.isIndeterminate());

        const auto columns = filledColumns (paintBar (bar));
        if (c.filledTo < 0)
        {
            EXPECT_TRUE (columns.empty()) << c.set;
        }
        else
        {
            // front() and back() need at least one column, so an empty list ends the test here.
            ASSERT_FALSE (columns.empty()) << c.set;
            EXPECT_EQ (columns.front(), 3) << c.set;
            EXPECT_EQ (columns.back(), c.filledTo) << c.set;
            // For 0.125 the fill is 168 x 0.125 = 21 columns, 3 to 23, and 23 - 2 gives that
            // count.
            EXPECT_EQ ((int) columns.size(), c.filledTo - 2) << c.set; // no gaps
        }
    }
}

TEST (DownloadComponent, UnknownTotalSweepsABlockWithoutNaN)
{
    DownloadComponent bar;
    bar.setSize (174, 9);

    for (const auto unknown : { -1.0, std::nan ("") })
    {
        // NaN compares false with every number, so a check for values below zero would not catch
        // it.
        bar.setFraction (unknown);
        EXPECT_TRUE (bar.isIndeterminate());

        std::vector<int> starts;
        for (int tick = 0; tick < 50; ++tick) // one sweep there and back
        {
            const auto columns = filledColumns (paintBar (bar));
            ASSERT_FALSE (columns.empty());
            // A quarter of the 168-unit inside, never outside the bar.
            EXPECT_NEAR ((double) columns.size(), 42.0, 1.0);
            EXPECT_GE (columns.front(), 3);
            EXPECT_LE (columns.back(), 170);
            starts.push_back (columns.front());
            bar.timerCallback();
        }

        // It travels from one end to the other.
        EXPECT_EQ (*std::min_element (starts.begin(), starts.end()), 3);
        // The block's start can get as far as 3 + 168 - 42 = 129; the lower bound leaves room for
        // a step that does not land exactly there.
        EXPECT_GT (*std::max_element (starts.begin(), starts.end()), 120);
    }
}

TEST (PaginationComponent, FillsADarkDisc)
{
    PaginationComponent dot;
    dot.setSize (8, 8);
    const auto image = paintImage (8, 8, [&] (juce::Graphics& g) { dot.paint (g); });
    EXPECT_TRUE (pixelIs (image, 4, 4, juce::Colour (0xa8000000)));
    // The corner pixel lies outside the circle.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}
