/*
 * Renders the meter into transparent images and compares single pixels with its colour constants.
 * Most tests go through a probe that sets the displayed peaks directly and calls paintMeter, so
 * scale, layout and clamping are checked without audio. The last test instead pushes a buffer,
 * runs the update by hand and calls paint, covering the path from samples to pixels. Coordinates
 * assume the 260 x 40 layout, except in the scaling test, where they are doubled, and the
 * zero-width test.
 */
#include "editor/Meter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** A meter laid out at the design size whose displayed levels the test sets. */
    struct ProbeMeter : Meter
    {
        explicit ProbeMeter (int width = 260, int height = 40) { setSize (width, height); }

        // Skips the FIFOs and the ballistics: the levels given are the ones painted. The image
        // starts cleared, so alpha 0 in a result means that nothing was painted there.
        juce::Image draw (float left, float right)
        {
            displayPeak = { left, right };
            // The minimum of 1 keeps the image valid at a meter width of 0, which the zero-width
            // test depends on.
            juce::Image image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
            juce::Graphics g (image);
            paintMeter (g);
            return image;
        }

        using Meter::displayPeak;
    };

    // Top pixel rows of the left and the right channel. Each bar is 2 px high, so row + 1 still
    // belongs to it and row + 2 is blank.
    constexpr int row0 = 10, row1 = 28;
    // The bar starts at x = 15 and full scale lies 194 units further on, so the ticks are 15 + 62,
    // 15 + 126, 15 + 160 and 15 + 194.
    constexpr int ticks[] { 77, 141, 175, 209 };

    bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
} // namespace

TEST (Meter, SetsItsOwnWindowAndBallistics)
{
    Meter meter;
    const auto s = meter.getSettings();
    EXPECT_TRUE (s.sampleFifoLengthInMs);
    EXPECT_DOUBLE_EQ (s.sampleFifoLength, 50.0);
    EXPECT_FLOAT_EQ (s.attackTime, 1000.0f);
    EXPECT_FLOAT_EQ (s.releaseTime, 2000.0f);
    EXPECT_EQ (s.refreshRate, 60);
}

TEST (Meter, BarPositionMapsLevelsOntoTheScale)
{
    struct Case { float level, position, tolerance; };
    // Position 1 is full scale and 2 is the end of the over-range section. The tick tolerance of
    // 0.002 is about 0.4 of a unit on the 194-unit scale, less than half a pixel at the design
    // size.
    for (const auto c : { Case { 0.5f, 0.8228f, 1.0e-3f }, Case { 1.0f, 1.0f, 0.0f }, Case { 2.0f, 2.0f, 1.0e-6f },
                          // The ticks: -28.8, -12.2 and -6.0 dBFS
                          Case { std::pow (10.0f, -28.8f / 20.0f), 62.0f / 194.0f, 2.0e-3f },
                          Case { std::pow (10.0f, -12.2f / 20.0f), 126.0f / 194.0f, 2.0e-3f },
                          Case { std::pow (10.0f, -6.0f / 20.0f), 160.0f / 194.0f, 2.0e-3f } })
        EXPECT_NEAR (Meter::barPosition (c.level), c.position, c.tolerance) << c.level;
}

TEST (Meter, QuietLevelsDrawOnlyTracksAndTicks)
{
    ProbeMeter meter;
    // Silence, -60 dBFS, a negative level and NaN must all leave the bar empty. NaN needs its own
    // case because every ordered comparison with it is false, so it can slip past a range check.
    for (const auto level : { 0.0f, 0.001f, -1.0f, std::nanf ("") })
    {
        const auto image = meter.draw (level, level);
        for (const auto row : { row0, row1 })
        {
            EXPECT_EQ (image.getPixelAt (16, row).getARGB(), Meter::trackColour) << level;
            EXPECT_EQ (image.getPixelAt (208, row + 1).getARGB(), Meter::trackColour) << level;
            EXPECT_EQ (image.getPixelAt (220, row).getARGB(), Meter::overRangeTrackColour) << level;
            EXPECT_EQ (image.getPixelAt (100, row + 2).getAlpha(), 0) << level;
            for (const auto x : ticks)
                EXPECT_EQ (image.getPixelAt (x, row).getARGB(), Meter::tickColour) << level << " " << x;
        }
        EXPECT_EQ (image.getPixelAt (14, row0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (243, row0).getAlpha(), 0);
    }
}

TEST (Meter, FullScaleFillsTheWholeSectionAndNoMore)
{
    ProbeMeter meter;
    const auto image = meter.draw (1.0f, 1.0f);
    for (const auto row : { row0, row1 })
    {
        // 15 and 208 are the first and last pixels of the section, as 15 + 194 - 1 = 208.
        for (const auto x : { 15, 16, 100, 176, 208 })
            EXPECT_EQ (image.getPixelAt (x, row).getARGB(), Meter::barColour) << x;
        EXPECT_EQ (image.getPixelAt (220, row).getARGB(), Meter::overRangeTrackColour);
        // The ticks must stay visible on a full bar, so they have to be painted after it.
        for (const auto x : ticks)
            EXPECT_EQ (image.getPixelAt (x, row + 1).getARGB(), Meter::tickColour) << x;
    }
}

TEST (Meter, OverRangeFillsTheRedSectionAtPlusSixDecibels)
{
    ProbeMeter meter;
    // 2.0 already reaches the end of the scale, so larger levels and infinity must be clamped
    // there. The blank pixel at 243 shows that nothing spills past the end.
    for (const auto level : { 2.0f, 4.0f, std::numeric_limits<float>::infinity() })
    {
        const auto image = meter.draw (level, level);
        for (const auto x : { 210, 226, 242 })
            EXPECT_EQ (image.getPixelAt (x, row1).getARGB(), Meter::overRangeBarColour) << level << " " << x;
        EXPECT_EQ (image.getPixelAt (100, row1).getARGB(), Meter::barColour) << level;
        EXPECT_EQ (image.getPixelAt (243, row1).getAlpha(), 0) << level;
    }

    const auto partial = meter.draw (1.2f, 0.0f); // P = 1 + 0.2^0.8: 9.0 of 33 units
    // The red section starts at x = 210, so a fill of about 9 units ends near 219: 217 is filled
    // and 220 is still track.
    EXPECT_EQ (partial.getPixelAt (217, row0).getARGB(), Meter::overRangeBarColour);
    EXPECT_EQ (partial.getPixelAt (220, row0).getARGB(), Meter::overRangeTrackColour);
}

TEST (Meter, HalfScaleEndsAtTheThirdTickAndChannelsAreIndependent)
{
    ProbeMeter meter;
    const auto image = meter.draw (0.5f, 0.0f); // ends about 160 units from the start of the bar
    // 0.8228 x 194 is about 160, which puts the end near x = 175. That pixel holds a tick, so the
    // bar is probed on either side of it.
    EXPECT_EQ (image.getPixelAt (173, row0).getARGB(), Meter::barColour);
    EXPECT_EQ (image.getPixelAt (176, row0).getARGB(), Meter::trackColour);
    EXPECT_EQ (image.getPixelAt (100, row1).getARGB(), Meter::trackColour);
}

TEST (Meter, GeometryScalesWithTheWidth)
{
    ProbeMeter meter (520, 80);
    const auto image = meter.draw (1.0f, 0.0f);
    // Twice the design size doubles each coordinate: the bar starts at 30 instead of 15, the left
    // row covers y 20 to 23 and the right row starts at 56.
    EXPECT_EQ (image.getPixelAt (31, 20).getARGB(), Meter::barColour);
    EXPECT_EQ (image.getPixelAt (416, 23).getARGB(), Meter::barColour);
    EXPECT_EQ (image.getPixelAt (100, 24).getAlpha(), 0); // rows are 4 px high now
    EXPECT_EQ (image.getPixelAt (155, 21).getARGB(), Meter::tickColour); // 77 x 2, 2 px wide
    EXPECT_EQ (image.getPixelAt (100, 57).getARGB(), Meter::trackColour);
}

TEST (Meter, NothingIsVisibleAtAWidthOfZero)
{
    ProbeMeter meter (0, 40);
    EXPECT_TRUE (isBlank (meter.draw (2.0f, 2.0f)));
}

TEST (Meter, ShowsTheOutputItIsFedThroughTheWholeRenderPath)
{
    ProbeMeter meter;
    meter.prepare (48000.0, 512, true);
    meter.prepareFrameFifos();
    meter.startRendering();
    meter.setVisible (true);
    // Called directly, so the test doesn't wait for a message loop to deliver the update.
    meter.handleAsyncUpdate();

    // 2400 samples at 48 kHz are 50 ms, exactly one of the meter's windows.
    juce::AudioBuffer<float> block (2, 2400);
    block.clear();
    // The peaks are negative, so the bar fills only if the magnitude of a sample counts.
    for (int i = 0; i < 2400; i += 100)
        block.setSample (0, i, -1.0f); // full-scale left, silent right

    meter.pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
    meter.handleAsyncUpdate();

    juce::Image image (juce::Image::ARGB, 260, 40, true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (208, row0).getARGB(), Meter::barColour); // rises at once
    EXPECT_EQ (image.getPixelAt (100, row1).getARGB(), Meter::trackColour);
}
