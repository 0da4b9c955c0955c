/*
 * Renders plots into an off-screen image and judges them by their pixels. A test changes the
 * settings through TestPlot::adjust, sets data, calls render and then probes places taken from
 * getLayout, so probes follow the layout instead of fixed coordinates. Plain, distinct colours let
 * an exact colour match tell which element painted a pixel. Expected grid and legend positions are
 * worked out again here from the axis range or style, so a change to the plot's rounding must be
 * matched in these tests.
 */
#include "velk/visualisation/PlotComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

using juce::velk::PlotColours;
using juce::velk::PlotComponent;
using juce::velk::PlotSettings;

namespace
{
    // Compared as whole ARGB values, so an antialiased or blended pixel matches none of these;
    // lines and frame must land on whole pixels for the exact checks to hold.
    const juce::Colour background { 0xffffffff };
    const juce::Colour frame { 0xff0000ff };
    const juce::Colour grid { 0xff00ff00 };
    const juce::Colour ticks { 0xffff00ff };
    const juce::Colour red { 0xffff0000 };

    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    /** A 400 x 300 plot in plain colours that are easy to tell apart. */
    struct TestPlot
    {
        TestPlot()
        {
            plot.setSize (400, 300);
            PlotColours c;
            c.background = background;
            c.frame = frame;
            c.grid = grid;
            c.ticks = ticks;
            c.text = juce::Colours::black;
            c.seriesColours = { red };
            plot.setPlotColours (c);
        }

        // Works on a copy of the current settings and hands it back through setPlotSettings, so
        // repeated calls build on each other: a later change keeps the titles and legend set
        // earlier.
        void adjust (const std::function<void (PlotSettings&)>& change)
        {
            auto s = plot.getPlotSettings();
            change (s);
            plot.setPlotSettings (s);
        }

        juce::Image render()
        {
            // The image starts out cleared to transparent, so a pixel with any alpha was painted
            // by the plot; isInk relies on this.
            juce::Image image (juce::Image::ARGB, plot.getWidth(), plot.getHeight(), true);
            juce::Graphics g (image);
            plot.paint (g);
            return image;
        }

        PlotComponent plot;
    };

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
    {
        int count = 0;
        // Clipping lets callers pass strips that stick out of the image; an empty area simply
        // counts 0.
        const auto clipped = area.getIntersection (image.getBounds());

        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    ++count;

        return count;
    }

    bool isInk (juce::Colour c) { return c.getAlpha() > 0; }
    // Brightness is the largest colour channel, so white, frame blue, grid green, tick magenta and
    // series red all score 1.0 and are left out, while black text and its darker antialiased edges
    // count.
    bool isDark (juce::Colour c) { return c.getAlpha() > 0 && c.getBrightness() < 0.6f; }

    std::function<bool (juce::Colour)> is (juce::Colour expected)
    {
        return [expected] (juce::Colour c) { return c == expected; };
    }

    // Walks the size of the first image, so both should be equally large, as two renders of the
    // same plot size are.
    int differing (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;

        return count;
    }

    /** Series red over white, fully or partly covered by an antialiased stroke. */
    bool isSeriesInk (juce::Colour c)
    {
        // Over white, green and blue fall to 255 * (1 - coverage): a half covered pixel is about
        // (255, 127, 127) and counts, while one covered less than roughly a fifth stays above 200
        // and does not.
        return c.getAlpha() == 255 && c.getRed() > 200 && c.getGreen() < 200 && c.getBlue() < 200;
    }

    // The column range is half open, its end not being probed. Adjacent matching columns stay
    // separate entries, so a line two pixels wide would add two.
    std::set<int> columnsOf (const juce::Image& image, int row, juce::Range<int> columns, juce::Colour colour)
    {
        std::set<int> found;

        for (int x = columns.getStart(); x < columns.getEnd(); ++x)
            if (image.getPixelAt (x, row) == colour)
                found.insert (x);

        return found;
    }
} // namespace

//==============================================================================
TEST (PlotComponent, FormatsAxisValues)
{
    struct Case { double value, range; const char* text; };
    // The second number is the axis range that decides when a value is as good as zero: 0.5 is a
    // twentieth of 10 and stays, but a two-hundredth of 100 and becomes "0". With a range of 0 or
    // -1 even 0.000001 keeps its digits.
    const Case cases[] {
        { 1.0e-12, 10.0, "0" },    // tiny beside its range
        { 0.5, 10.0, "0.5" },
        { 0.5, 100.0, "0" },
        { 100.0, 10.0, "100" },
        { 3.0, 0.0, "3" },
        { -20.0, 1.0, "-20" },
        { 2.000001, 0.0, "2" },    // within 1e-5 of the integer below it
        { 0.25, 0.0, "0.25" },
        { 12.5, 0.0, "12.5" },
        { -0.25, 1.0, "-0.25" },
        { 0.000001, 0.0, "1e-6" }, // exponent form without the padding zero
        { -0.000003, -1.0, "-3e-6" },
        { 0.001, -1.0, "0.001" },  // a range of -1 never rounds to "0"
        { 1.0e20, 1.0, "100000000000000000000" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PlotComponent::formatAxisValue (c.value, c.range), juce::String (c.text))
            << c.value << " over " << c.range;
}

TEST (PlotComponent, InvalidAxesDrawOnlyBackgroundTextsAndFrame)
{
    struct Case { const char* what; std::function<void (PlotSettings&)> change; bool valid; };
    // The first row is the control: it shows that the same setup does draw ticks, grid, series and
    // legend, so the zero counts of the other rows mean something.
    const Case cases[] {
        { "valid", [] (PlotSettings&) {}, true },
        { "log x from 0", [] (PlotSettings& s) { s.xLogarithmic = true; s.xMin = 0.0; s.xMax = 10.0; }, false },
        { "log y from -1", [] (PlotSettings& s) { s.yLogarithmic = true; s.yMin = -1.0; s.yMax = 10.0; }, false },
        { "log y below 0", [] (PlotSettings& s) { s.yLogarithmic = true; s.yMin = 1.0; s.yMax = -10.0; }, false },
        { "empty x", [] (PlotSettings& s) { s.xMin = s.xMax = 2.0; }, false },
        { "empty y", [] (PlotSettings& s) { s.yMin = s.yMax = -1.0; }, false },
        { "NaN x", [] (PlotSettings& s) { s.xMax = notANumber; }, false },
        { "infinite y", [] (PlotSettings& s) { s.yMin = -inf; }, false },
    };

    for (const auto& c : cases)
    {
        TestPlot t;
        t.adjust ([&] (PlotSettings& s)
        {
            s.title = "Response";
            s.xAxisLabel = "Frequency";
            s.yAxisLabel = "Level";
            s.legendNames = { "first" };
            s.markerShape = (int) juce::velk::MarkerShape::filledSquare;
            // Applied last, so that a case can override the shared settings above.
            c.change (s);
        });
        t.plot.setData ({ 0.1f, 0.5f, 0.9f }, { { 0.2f, 0.5f, 0.8f } });

        const auto image = t.render();
        const auto layout = t.plot.getLayout();
        // Leaves out the one pixel ring of the frame, so frame colour found inside can only come
        // from the legend's box.
        const auto inside = layout.plotArea.reduced (1);

        EXPECT_GT (countPixels (image, layout.titleText, isDark), 20) << c.what;
        EXPECT_GT (countPixels (image, layout.xAxisLabel, isDark), 20) << c.what;
        EXPECT_GT (countPixels (image, layout.yAxisLabel, isDark), 20) << c.what;
        // The middle of the top and of the left edge stand for the frame, away from the corners.
        EXPECT_EQ (image.getPixelAt (layout.plotArea.getCentreX(), layout.plotArea.getY()), frame) << c.what;
        EXPECT_EQ (image.getPixelAt (layout.plotArea.getX(), layout.plotArea.getCentreY()), frame) << c.what;

        // Counts by alpha because the label strips lie outside the painted background and stay
        // transparent when no label is drawn.
        const auto tickLabelInk = countPixels (image, layout.xTickLabels, isInk)
                                  + countPixels (image, layout.yTickLabels, isInk);
        const auto gridInk = countPixels (image, inside, is (grid));
        const auto seriesInk = countPixels (image, inside, is (red));
        const auto legendFrame = countPixels (image, inside, is (frame));

        if (c.valid)
        {
            EXPECT_GT (tickLabelInk, 0) << c.what;
            EXPECT_GT (gridInk, 0) << c.what;
            EXPECT_GT (seriesInk, 0) << c.what;
            EXPECT_GT (legendFrame, 0) << c.what;
        }
        else
        {
            EXPECT_EQ (tickLabelInk, 0) << c.what;
            // Stricter than counting single colours: one pixel of grid, tick, series, marker or
            // legend inside the frame fails it.
            EXPECT_EQ (countPixels (image, inside, [] (juce::Colour p) { return p != background; }), 0) << c.what;
        }
    }
}

TEST (PlotComponent, NotANumberBreaksTheLineWithoutAMarker)
{
    TestPlot t;
    t.adjust ([] (PlotSettings& s)
    {
        s.gridVisible = false;
        s.xMin = 0.0;
        s.xMax = 4.0;
        s.markerShape = (int) juce::velk::MarkerShape::filledSquare;
    });
    // The data are floats, so the gap is a float NaN; the double constant above serves the
    // settings.
    const auto gap = std::numeric_limits<float>::quiet_NaN();
    t.plot.setData ({ 0.0f, 1.0f, 2.0f, 3.0f, 4.0f }, { { 0.5f, 0.5f, gap, 0.5f, 0.5f } });

    const auto image = t.render();
    const auto area = t.plot.getLayout().plotArea;
    // Maps 0..4 over width - 1 steps plus half a pixel. For x = 0 that is lround (0.5) = 1, one
    // pixel in from the left edge.
    const auto column = [&] (double x) { return area.getX() + (int) std::lround (x * (area.getWidth() - 1) / 4.0 + 0.5); };
    const auto row = area.getY() + (int) (0.5 * (area.getHeight() - 1) + 0.5);
    // Seventeen rows centred on the value 0.5, tall enough to hold both the line and its markers.
    const auto band = juce::Rectangle<int> (0, row - 8, image.getWidth(), 17);

    // Joined between the first two points and between the last two ...
    EXPECT_GT (countPixels (image, band.withLeft (column (0.0) + 5).withRight (column (1.0) - 5), isSeriesInk),
               column (1.0) - column (0.0) - 12);
    EXPECT_GT (countPixels (image, band.withLeft (column (3.0) + 5).withRight (column (4.0) - 5), isSeriesInk),
               column (4.0) - column (3.0) - 12);
    // ... and nothing at all from the last point before the gap to the first after it.
    EXPECT_EQ (countPixels (image, band.withLeft (column (1.0) + 4).withRight (column (3.0) - 4),
                            [] (juce::Colour c) { return c != background; }), 0);
    // The points on either side keep their markers.
    EXPECT_EQ (image.getPixelAt (column (1.0), row - 2), red);
    EXPECT_EQ (image.getPixelAt (column (3.0), row - 2), red);
}

TEST (PlotComponent, LogarithmicGridLinesSitOnTheirDecades)
{
    struct Case { double minorDecades; std::vector<double> lines; };
    // Nine lines in each of three decades and the closing 1000: 28 values, namely 1 to 9, 10 to
    // 90, 100 to 900 and 1000.
    std::vector<double> minorLines;
    for (double decade : { 1.0, 10.0, 100.0 })
        for (int i = 1; i <= 9; ++i)
            minorLines.push_back (i * decade);
    minorLines.push_back (1000.0);

    // The axis from 1 to 1000 spans three decades. A limit of 3.0 still allows the lines between
    // the powers of ten, so the limit is inclusive; at 2.0 only the powers of ten remain.
    for (const auto& c : { Case { 3.0, minorLines }, Case { 2.0, { 1.0, 10.0, 100.0, 1000.0 } } })
    {
        TestPlot t;
        t.adjust ([&] (PlotSettings& s)
        {
            s.xLogarithmic = true;
            s.xMin = 1.0;
            s.xMax = 1000.0;
            s.yGridStep = 0.0; // no horizontal lines across the probe row
            s.maxMinorGridDecades = c.minorDecades;
        });

        const auto image = t.render();
        const auto area = t.plot.getLayout().plotArea;
        std::set<int> expected;

        for (auto v : c.lines)
        {
            // Position is the share of the logarithmic span: 10 gives (1 - 0) / (3 - 0), a third
            // of the way across, whatever the plot's width.
            const auto mapped = (std::log10 (v) - std::log10 (1.0)) / (std::log10 (1000.0) - std::log10 (1.0))
                                    * (area.getWidth() - 1) + 0.5;
            // The half pixel added above marks a pixel's centre and is taken off again to name the
            // column. Values that round to the same column merge in the set.
            const auto x = area.getX() + juce::roundToInt (mapped - 0.5);
            if (x > area.getX() && x < area.getRight() - 1) // the ends lie under the frame
                expected.insert (x);
        }

        // Comparing whole sets catches extra lines as well as missing ones. The range skips the
        // first and last column, where the frame lies.
        EXPECT_EQ (columnsOf (image, area.getCentreY(), { area.getX() + 1, area.getRight() - 1 }, grid), expected)
            << c.minorDecades;
        // Each line has a tick mark inwards from the top edge.
        EXPECT_EQ (image.getPixelAt (*expected.begin(), area.getY() + 2), ticks);
    }
}

TEST (PlotComponent, LinearGridAnchoredAtZero)
{
    TestPlot t;
    t.adjust ([] (PlotSettings& s)
    {
        // The left end is deliberately no multiple of the step. Anchored at zero, the first line
        // is -0.2, at 0.05 / 1.25 or 4 % of the width, and not at -0.25 itself.
        s.xMin = -0.25;
        s.xMax = 1.0;
        s.xGridStep = 0.2;
        s.xGridFromZero = true;
        s.yGridStep = 0.0;
    });

    const auto image = t.render();
    const auto area = t.plot.getLayout().plotArea;
    std::set<int> expected;

    for (auto v : { -0.2, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0 })
    {
        const auto x = area.getX() + juce::roundToInt ((v - (-0.25)) / (1.0 - (-0.25)) * (area.getWidth() - 1) + 0.5 - 0.5);
        // The line for 1.0 falls on the last column, which belongs to the frame, and so is not
        // expected.
        if (x < area.getRight() - 1)
            expected.insert (x);
    }

    // An anchored linear x grid is always light grey.
    EXPECT_EQ (columnsOf (image, area.getCentreY(), { area.getX() + 1, area.getRight() - 1 }, juce::Colour (0xffd3d3d3)),
               expected);
}

TEST (PlotComponent, HostileStepsAndTinyPlotsStillFinishPainting)
{
    struct Case { const char* what; std::function<void (PlotSettings&)> change; juce::Point<int> size; };
    // Each row would trap a loop that simply adds the step. Counting up to 1e300 by 1 stalls at
    // 2^53, where a double no longer changes; at -1e9 a step of 1e-9 is lost in the same way; and
    // the decade after 1.7e308 overflows to infinity.
    const Case cases[] {
        { "step far finer than a pixel", [] (PlotSettings& s) { s.xGridStep = 1.0e-300; s.yGridStep = 1.0e-12; }, { 400, 300 } },
        { "huge range, unit step", [] (PlotSettings& s) { s.xMax = 1.0e300; s.xGridStep = 1.0; }, { 400, 300 } },
        { "anchored, tiny step", [] (PlotSettings& s) { s.xMin = -1.0e9; s.xGridFromZero = true; s.xGridStep = 1.0e-9; }, { 400, 300 } },
        { "infinite step", [] (PlotSettings& s) { s.xGridStep = inf; s.yGridStep = notANumber; }, { 400, 300 } },
        { "reversed range, no grid", [] (PlotSettings& s) { s.xMin = 1.0; s.xMax = 0.0; s.gridVisible = false; }, { 400, 300 } },
        { "reversed log range, no grid", [] (PlotSettings& s) { s.xLogarithmic = true; s.xMin = 100.0; s.xMax = 1.0; s.gridVisible = false; }, { 400, 300 } },
        { "log ends almost equal, no grid", [] (PlotSettings& s) { s.yLogarithmic = true; s.yMin = 1000.0; s.yMax = 1000.000001; s.gridVisible = false; }, { 400, 300 } },
        { "log axis up to the largest double", [] (PlotSettings& s) { s.yLogarithmic = true; s.yMin = 1.0; s.yMax = 1.7e308; }, { 400, 300 } },
        { "log axis over 600 decades", [] (PlotSettings& s) { s.xLogarithmic = true; s.xMin = 1.0e-300; s.xMax = 1.0e300; s.maxMinorGridDecades = 1.0e9; }, { 400, 300 } },
        { "plot one pixel wide", [] (PlotSettings&) {}, { 65, 300 } },
        { "plot one pixel high", [] (PlotSettings&) {}, { 400, 51 } },
        { "no room at all", [] (PlotSettings&) {}, { 5, 5 } },
    };

    for (const auto& c : cases)
    {
        TestPlot t;
        t.plot.setSize (c.size.x, c.size.y);
        t.adjust (c.change);
        t.plot.setData ({ 0.0f, 0.5f, 1.0f }, { { 0.0f, 1.0f, 0.5f } });

        // Returning from this call is the main thing under test, since an endless grid or tick
        // loop would hang here.
        const auto image = t.render();
        const auto area = t.plot.getLayout().plotArea;

        // At most one grid line per pixel column.
        if (! area.isEmpty())
        {
            EXPECT_LE ((int) columnsOf (image, area.getCentreY(), { area.getX(), area.getRight() }, grid).size(),
                       area.getWidth()) << c.what;
        }
    }

    // The layout of the tiny cases really is one pixel across.
    TestPlot narrow;
    // The labels take 64 pixels of the width and 50 of the height, so 65 and 51 leave exactly one.
    narrow.plot.setSize (65, 300);
    EXPECT_EQ (narrow.plot.getLayout().plotArea.getWidth(), 1);
    narrow.plot.setSize (400, 51);
    EXPECT_EQ (narrow.plot.getLayout().plotArea.getHeight(), 1);
}

TEST (PlotComponent, EmptySeriesColoursDrawTransparent)
{
    const auto renderWith = [] (juce::Array<juce::Colour> seriesColours)
    {
        TestPlot t;
        // Starts from the test colours and swaps only the series list, so any difference between
        // two renders comes from the series.
        auto c = t.plot.getPlotColours();
        c.seriesColours = seriesColours;
        t.plot.setPlotColours (c);
        t.adjust ([] (PlotSettings& s)
        {
            s.legendNames = { "a", "b" };
            s.markerShape = (int) juce::velk::MarkerShape::filledCircle;
        });
        t.plot.setData ({ 0.0f, 0.5f, 1.0f }, { { 0.1f, 0.9f, 0.4f }, { 0.8f, 0.2f, 0.6f } });
        return t.render();
    };

    // A default juce::Colour is fully transparent, which makes the second render the reference for
    // an empty list.
    const auto none = renderWith ({});
    const auto transparent = renderWith ({ juce::Colour() });
    const auto visible = renderWith ({ red });

    EXPECT_EQ (differing (none, transparent), 0);
    // Guards the equality above: with a visible colour the same data must change the picture, so
    // two equal images are not just two plots without series.
    EXPECT_GT (differing (none, visible), 100);
}

TEST (PlotComponent, HiddenPlotKeepsItsPlaceAndDrawsOnlyTitleBackgroundAndFrame)
{
    TestPlot t;
    t.adjust ([] (PlotSettings& s)
    {
        s.title = "Hidden";
        s.xAxisLabel = "x";
        s.yAxisLabel = "y";
        s.legendNames = { "a" };
    });
    t.plot.setData ({ 0.0f, 1.0f }, { { 0.0f, 1.0f } });
    // Taken before hiding, to show that the plot area keeps its size although the axis labels are
    // no longer drawn.
    const auto shown = t.plot.getLayout();

    t.adjust ([] (PlotSettings& s) { s.plotHidden = true; });
    const auto hidden = t.plot.getLayout();
    const auto image = t.render();

    EXPECT_EQ (hidden.plotArea, shown.plotArea);
    EXPECT_GT (countPixels (image, hidden.titleText, isDark), 20);
    // Counts cannot be negative, so a sum of 0 means that all four label areas are empty.
    EXPECT_EQ (countPixels (image, hidden.xAxisLabel, isInk) + countPixels (image, hidden.yAxisLabel, isInk)
                   + countPixels (image, hidden.xTickLabels, isInk) + countPixels (image, hidden.yTickLabels, isInk),
               0);
    EXPECT_EQ (countPixels (image, hidden.plotArea.reduced (1), [] (juce::Colour c) { return c != background; }), 0);
    EXPECT_EQ (image.getPixelAt (hidden.plotArea.getX(), hidden.plotArea.getCentreY()), frame);
}

TEST (PlotComponent, LegendTakesItsPlaceInThePlotArea)
{
    struct Case { int position; char horizontal, vertical; }; // l, c, r / t, c, b
    // Position 42 is no known place and falls back to the centre, just as 8 asks for it.
    const Case cases[] { { 0, 'r', 'b' }, { 1, 'l', 'b' }, { 2, 'r', 't' }, { 3, 'l', 't' }, { 4, 'c', 't' },
                         { 5, 'c', 'b' }, { 6, 'l', 'c' }, { 7, 'r', 'c' }, { 8, 'c', 'c' }, { 42, 'c', 'c' } };

    for (const auto& c : cases)
    {
        TestPlot t;
        t.adjust ([&] (PlotSettings& s)
        {
            s.gridVisible = false;
            s.legendNames = { "alpha", "beta" };
            s.legendPosition = c.position;
        });
        t.plot.setData ({ 0.0f, 1.0f }, { { -1.0f, -1.0f } }); // below the plot: only the legend shows

        const auto style = t.plot.getPlotStyle();
        const auto font = style.font.withHeight (style.legendFontHeight);
        // Rebuilds the box size from the style. Each part becomes a whole number on its own, with
        // the text width rounded up, so adding first and rounding once could be a pixel off.
        // "alpha" is measured as the wider name.
        const auto width = (int) style.legendSampleWidth + (int) std::ceil (font.getStringWidthFloat ("alpha"))
                           + (int) style.legendSampleInset;
        // One row per name, each the font height plus 6, for two names.
        const auto height = 2 * (int) (style.legendFontHeight + 6.0f);
        const auto area = t.plot.getLayout().plotArea;
        const auto margin = (int) style.legendMarginX;

        // With span 300, size 80 and margin 10, 'l' or 't' gives 10, 'r' or 'b' gives 300 - 10 -
        // 80 = 210, and 'c' gives 110.
        const auto place = [] (char p, int margin, int size, int span)
        {
            return p == 'l' || p == 't' ? margin : p == 'r' || p == 'b' ? span - margin - size : (span - size) / 2;
        };
        const auto x = area.getX() + place (c.horizontal, margin, width, area.getWidth());
        const auto y = area.getY() + place (c.vertical, margin, height, area.getHeight());

        const auto image = t.render();
        // Two opposite corners fix both position and size; the background pixel just left of the
        // box shows that it does not begin earlier.
        EXPECT_EQ (image.getPixelAt (x, y), frame) << c.position;
        EXPECT_EQ (image.getPixelAt (x + width - 1, y + height - 1), frame) << c.position;
        EXPECT_EQ (image.getPixelAt (x - 1, y + height / 2), background) << c.position;
    }
}
