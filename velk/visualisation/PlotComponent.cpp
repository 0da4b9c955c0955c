/*
 * Draws a line or marker plot with title, axis labels, tick labels, grid and legend. Setters put
 * new records or data in place under a lock and post an asynchronous repaint. Painting splits the
 * component into strips and a plot area, then runs the drawing steps back to front, each working
 * on its own copy of the records. Labels, grid and series turn values into pixels with the same
 * axis arithmetic, which keeps them lined up. Settings and data have separate locks, and the
 * drawing code does not hold both at once.
 */
#include "PlotComponent.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace juce::velk
{

namespace
{
    /** The vertical lines of a linear x grid anchored at 0 keep this light grey. */
    constexpr juce::uint32 anchoredXGridColour = 0xffd3d3d3;
    // Height in pixels of the box that holds an unrotated y tick label, centred on its value.
    constexpr int yTickLabelBoxHeight = 24;
    // Extra height of a legend row beyond the font's own height.
    constexpr float legendRowPadding = 6.0f;
    // Share of a grid step, or of the whole range when only the ends are labelled, by which a
    // label may pass an end. It saves end labels from rounding: 3 x 0.1 is a hair above 0.3 in
    // doubles and would otherwise be dropped.
    constexpr float tickLabelTolerance = 0.02f;
    // Factor on the upper end for logarithmic labels: with hi at 950 the limit is 1045, so 1000
    // still gets its label.
    constexpr double logLabelHeadroom = 1.1;

    /** A style size as whole pixels: negative, NaN and absurd sizes take no room. */
    int pixels (float size) noexcept
    {
        // The cap comes before the rounding, as converting a float beyond int range has no defined
        // result.
        return std::isfinite (size) && size > 0.0f ? juce::roundToInt (juce::jmin (size, 1.0e6f)) : 0;
    }

    juce::Font fontAt (const juce::Font& font, float height)
    {
        return font.withHeight (std::isfinite (height) ? juce::jlimit (0.1f, 10000.0f, height) : 0.1f);
    }

    /** A mapped position as a whole pixel, kept far enough inside int range that
        a value mapped way off the plot still draws (off the plot) harmlessly. */
    int wholePixel (double position) noexcept
    {
        return juce::roundToInt (juce::jlimit (-1.0e7, 1.0e7, position));
    }

    /** One axis of the plot area: its range, kind and length in pixels. */
    struct Axis
    {
        // The ends must differ, and both must be positive on a logarithmic axis; paint checks this
        // with axesValid before an axis is used. lo may exceed hi, which mirrors the mapping.
        double lo, hi;
        bool logarithmic;
        // The first and last pixels stand for the two ends, hence extent - 1 in the mappings. With
        // extent 101 and a range of 0 .. 10, value 5 maps to 0.5 x 100 + 0.5 = 50.5, the middle of
        // pixel 50.
        int extent;

        // Gives 0 at lo and 1 at hi. On a logarithmic axis from 1 to 1000, value 10 gives 1/3,
        // value 0 gives minus infinity and a negative value gives NaN, so code that maps raw data
        // must test the result.
        double fraction (double v) const noexcept
        {
            if (logarithmic)
                return (std::log10 (v) - std::log10 (lo)) / (std::log10 (hi) - std::log10 (lo));

            return (v - lo) / (hi - lo);
        }

        /** Pixel of v along x, from the left edge. */
        double mapX (double v) const noexcept { return fraction (v) * (double) (extent - 1) + 0.5; }
        /** Pixel of v along y, from the top edge. */
        double mapY (double v) const noexcept { return (1.0 - fraction (v)) * (double) (extent - 1) + 0.5; }
        /** Pixel of v placed linearly even on a logarithmic axis. */
        double mapLinear (double v) const noexcept { return (v - lo) * (double) (extent - 1) / (hi - lo) + 0.5; }

        /** One value per pixel is the most an axis can show apart. */
        int valueLimit() const noexcept { return juce::jmax (1, extent) + 1; }
    };

    Axis xAxisOf (const PlotSettings& s, int width) { return { s.xMin, s.xMax, s.xLogarithmic, width }; }
    Axis yAxisOf (const PlotSettings& s, int height) { return { s.yMin, s.yMax, s.yLogarithmic, height }; }

    /** Calls fn with start, start + step, start + 2 step ... while the value is at
        most limit, and with no more than maxCount values. A step that is not a
        positive finite number gives start alone. Values are start + i x step, not
        a running sum, so long runs do not drift. */
    template <typename Fn>
    void forStepsUp (double start, double step, double limit, int maxCount, Fn&& fn)
    {
        // Without a usable step the loop ends after its first pass instead of repeating start
        // maxCount times.
        const bool steps = step > 0.0 && std::isfinite (step);

        // From 0 with step 2.5 and limit 10 the values are 0, 2.5, 5, 7.5 and 10. maxCount cuts
        // the run short when the step is tiny against the range.
        for (int i = 0; i < maxCount; ++i)
        {
            const auto v = start + (double) i * step;

            // The negated test also ends the run when v is NaN.
            if (! (v <= limit))
                return;

            fn (v);

            if (! steps)
                return;
        }
    }

    /** Calls fn with -step, -2 step ... while the value is at least limit. */
    template <typename Fn>
    void forStepsDownFromZero (double step, double limit, int maxCount, Fn&& fn)
    {
        if (! (step > 0.0 && std::isfinite (step)))
            return;

        // Starts at 1 because the upward run has already supplied 0.
        for (int i = 1; i <= maxCount; ++i)
        {
            const auto v = -(double) i * step;

            if (! (v >= limit))
                return;

            fn (v);
        }
    }

    bool isAnchored (bool fromZero, double lo, double hi) noexcept
    {
        return fromZero && lo <= 0.0 && 0.0 <= hi;
    }

    /** The values of a linear grid (tolerance 0) or of the tick labels that follow it. */
    template <typename Fn>
    void forLinearGridValues (double lo, double hi, double step, bool fromZero, double tolerance, int maxCount,
                              Fn&& fn)
    {
        // For -3 .. 7 with step 2 the anchored grid is 0, 2, 4, 6, then -2; counted from lo it is
        // -3, -1, 1, 3, 5, 7. The two anchored runs are limited to maxCount values separately.
        if (isAnchored (fromZero, lo, hi))
        {
            forStepsUp (0.0, step, hi + tolerance, maxCount, fn);
            forStepsDownFromZero (step, lo - tolerance, maxCount, fn);
        }
        else
        {
            forStepsUp (lo, step, hi + tolerance, maxCount, fn);
        }
    }

    /** The decades of a logarithmic grid: k from floor (log10 lo) while 10^k <= hi. */
    template <typename Fn>
    void forDecades (double lo, double hi, Fn&& fn)
    {
        // Both ends are positive finite doubles here, so k stays within about
        // -324 .. 308 and the loop ends.
        for (auto k = (int) std::floor (std::log10 (lo)); std::pow (10.0, (double) k) <= hi; ++k)
            fn (std::pow (10.0, (double) k));
    }

    /** The lines of a logarithmic grid over [lo, hi]: each decade, or, on an axis
        spanning at most maxMinorDecades decades, 1 .. 9 times each decade within
        the range. */
    template <typename Fn>
    void forLogGridValues (double lo, double hi, double maxMinorDecades, Fn&& line)
    {
        // The span is measured in decades: 20 .. 300 is about 1.18, so a limit of 2 selects the
        // fine lines.
        const auto minor = std::log10 (hi) - std::log10 (lo) <= maxMinorDecades;

        forDecades (lo, hi, [&] (double decade)
        {
            if (! minor)
            {
                line (decade);
                return;
            }

            // The first decade can lie below lo, so each multiple is tested by itself. For 20 ..
            // 300, decade 10 supplies 20 to 90 and decade 100 supplies 100, 200 and 300.
            for (int i = 1; i <= 9; ++i)
                if (const auto v = (double) i * decade; v >= lo && v <= hi)
                    line (v);
        });
    }

    /** The values that label a linear axis: while the grid shows with a positive
        step, its values a little past either end; otherwise the ends. */
    template <typename Fn>
    void forLinearLabelValues (double lo, double hi, bool gridVisible, double gridStep, bool gridFromZero, int maxCount,
                               Fn&& fn)
    {
        // Also serves as the step when only the ends are labelled: 20 .. 80 gives 20 and 80, and
        // the next value, 140, is past the limit of 81.2.
        const auto range = hi - lo;

        if (gridVisible && gridStep > 0.0)
            forLinearGridValues (lo, hi, gridStep, gridFromZero, tickLabelTolerance * gridStep, maxCount, fn);
        else
            forStepsUp (lo, range, hi + tickLabelTolerance * range, maxCount, fn);
    }

    /** The powers of ten that label a logarithmic axis with its grid: from the
        first at or above lo while at most logLabelHeadroom x hi. They stop at the
        first that is not finite, whatever the headroom. */
    template <typename Fn>
    void forLogLabelValues (double lo, double hi, Fn&& fn)
    {
        // Rounding up skips the decade below lo: for 20 .. 950 the run starts at 100, takes 1000
        // thanks to the headroom and stops at 10000.
        for (auto k = (int) std::ceil (std::log10 (lo)); ; ++k)
        {
            const auto v = std::pow (10.0, (double) k);

            // The finite test ends the loop when the headroom lifts a huge hi to infinity, because
            // infinity <= infinity holds.
            if (! std::isfinite (v) || ! (v <= logLabelHeadroom * hi))
                break;

            fn (v);
        }
    }

    juce::Colour seriesColour (const PlotColours& c, int index)
    {
        // No colours at all draws in colour 0, fully transparent.
        if (c.seriesColours.isEmpty())
            return juce::Colour();

        // With four colours, index 5 wraps to entry 1.
        return c.seriesColours.getUnchecked (index % c.seriesColours.size());
    }

    juce::PathStrokeType seriesStroke()
    {
        return { 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    void strokeSeriesPath (juce::Graphics& g, const juce::Path& path, int lineStyle)
    {
        // A style other than solid or dashed draws nothing.
        if (lineStyle == (int) LineStyle::solid)
        {
            g.strokePath (path, seriesStroke());
        }
        else if (lineStyle == (int) LineStyle::dashed)
        {
            const float dashes[] { 4.0f, 4.0f };
            juce::Path dashed;
            // The dashes, 4 on and 4 off, come back as outlines that already have the stroke's
            // width, so they are filled rather than stroked again.
            seriesStroke().createDashedStroke (dashed, path, dashes, 2);
            g.fillPath (dashed);
        }
    }

    /** Draws text fitted on at most two lines, turned a quarter turn to read upwards. */
    void drawUpwards (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                      juce::Justification justification, int maxLines)
    {
        const juce::Graphics::ScopedSaveState state (g);
        const auto centre = area.toFloat().getCentre();
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        // Text is laid out before the turn, so the box swaps width and height around the same
        // centre: a 24 x 300 strip becomes 300 x 24 and lands on the strip once rotated.
        const auto turned = juce::Rectangle<int> (area.getHeight(), area.getWidth()).withCentre (area.getCentre());
        g.drawFittedText (text, turned, justification, maxLines);
    }

    juce::String integerText (double v)
    {
        // Below this bound the value fits int64 with room to spare; casting one beyond int64 would
        // be undefined. The cast also turns -0.0 into a plain 0.
        if (std::abs (v) < 1.0e15)
            return juce::String ((juce::int64) v);

        // The largest double has 309 digits before the point, so 400 characters hold it with sign
        // and terminator.
        char text[400];
        std::snprintf (text, sizeof (text), "%.0f", v);
        return text;
    }
} // namespace

//==============================================================================
PlotComponent::PlotComponent()
{
    // Only the plot area gets a background, so the parent must show through the margins and label
    // strips.
    setOpaque (false);
}

PlotComponent::~PlotComponent()
{
    // Drops a repaint that is posted but not yet delivered, so it cannot arrive at a destroyed
    // component.
    cancelPendingUpdate();
}

//==============================================================================
PlotSettings PlotComponent::getPlotSettings() const
{
    const juce::ScopedLock guard (settingsLock);
    return settings;
}

PlotColours PlotComponent::getPlotColours() const
{
    const juce::ScopedLock guard (settingsLock);
    return colours;
}

PlotStyle PlotComponent::getPlotStyle() const
{
    const juce::ScopedLock guard (settingsLock);
    return style;
}

void PlotComponent::setPlotSettings (const PlotSettings& newSettings)
{
    {
        const juce::ScopedLock guard (settingsLock);
        // The record is replaced whole and not checked here; unusable axes are caught by axesValid
        // at paint time.
        settings = newSettings;
    }
    // Posted after the lock is released. Several changes made before the message thread gets to
    // run collapse into one repaint.
    triggerAsyncUpdate();
}

void PlotComponent::setPlotColours (const PlotColours& newColours)
{
    {
        const juce::ScopedLock guard (settingsLock);
        colours = newColours;
    }
    triggerAsyncUpdate();
}

void PlotComponent::setPlotStyle (const PlotStyle& newStyle)
{
    {
        const juce::ScopedLock guard (settingsLock);
        style = newStyle;
    }
    triggerAsyncUpdate();
}

void PlotComponent::setData (std::vector<float> newXValues, std::vector<std::vector<float>> newSeriesValues)
{
    {
        const juce::ScopedLock guard (dataLock);
        // Swapping copies no values, so the lock is held only briefly whatever the array sizes.
        xValues.swap (newXValues);
        seriesValues.swap (newSeriesValues);
        // The x array alone sets the point count. Series of other lengths are accepted: drawSeries
        // ignores surplus values and reads missing ones as 0.
        numPoints = (int) juce::jmin (xValues.size(), (size_t) std::numeric_limits<int>::max());
        numSeries = (int) juce::jmin (seriesValues.size(), (size_t) std::numeric_limits<int>::max());
    }
    // The old arrays are freed here, outside the lock.
    triggerAsyncUpdate();
}

int PlotComponent::getNumPoints() const
{
    const juce::ScopedLock guard (dataLock);
    return numPoints;
}

int PlotComponent::getNumSeries() const
{
    const juce::ScopedLock guard (dataLock);
    return numSeries;
}

PlotComponent::Records PlotComponent::copyRecords() const
{
    // One lock spans all three copies, so a setter cannot slip in between them. Drawing then uses
    // the copies without holding the lock.
    const juce::ScopedLock guard (settingsLock);
    return { settings, colours, style };
}

void PlotComponent::handleAsyncUpdate()
{
    repaint();
}

//==============================================================================
bool PlotComponent::axesValid (const PlotSettings& s) noexcept
{
    // Tests one axis. A lo above hi passes; equal ends do not, as the mapping divides by their
    // difference.
    const auto usable = [] (double lo, double hi, bool logarithmic)
    {
        if (! std::isfinite (lo) || ! std::isfinite (hi) || lo == hi)
            return false;

        return ! logarithmic || (lo > 0.0 && hi > 0.0);
    };

    // One bad axis turns off tick labels, grid, series and legend for both, while the title,
    // background and frame are still drawn.
    return usable (s.xMin, s.xMax, s.xLogarithmic) && usable (s.yMin, s.yMax, s.yLogarithmic);
}

// Tests its cases in order: whole number, nearly whole, negligible, tiny, then six decimals
// without trailing zeros. The range is the axis span for linear labels; logarithmic labels pass
// the value itself, which keeps the negligible case from applying.
juce::String PlotComponent::formatAxisValue (double value, double range)
{
    if (! std::isfinite (value))
        return juce::String (value);

    if (value == std::floor (value))
        return integerText (value);

    // Measures how far the value lies above the integer below it, relative to its size: 3.00001 is
    // off by about 3.3e-6 and reads 3. Large values qualify with a real fraction, and there
    // rounding matters: 250000.7 reads 250001, where the floor would give 250000.
    if (std::abs (1.0 - std::floor (value) / value) < 1.0e-5)
        return integerText (std::round (value));

    // Keeps rounding residue near zero from printing as a long number. With a range of 10, a
    // fraction smaller than 0.1 in size, such as 1e-12, reads 0.
    if (std::abs (range) > 100.0 * std::abs (value) && std::abs (value) < 1.0 && range != -1.0)
        return "0";

    char text[400];

    if (std::abs (value) <= 1.0e-5)
    {
        std::snprintf (text, sizeof (text), "%g", value);
        // Shortens the exponent: 2e-06 becomes 2e-6.
        return juce::String (text).replace ("e-0", "e-").replace ("e0", "e");
    }

    std::snprintf (text, sizeof (text), "%.6f", value);
    // 0.250000 becomes 0.25. A value like 2.9999999 prints as 3.000000 and is trimmed to "3.", so
    // a trailing point has to go too.
    auto result = juce::String (text).trimCharactersAtEnd ("0");
    return result.endsWithChar ('.') ? result.dropLastCharacters (1) : result;
}

//==============================================================================
PlotComponent::Layout PlotComponent::layoutFor (juce::Rectangle<int> bounds, const PlotSettings& s,
                                                const PlotStyle& st)
{
    Layout layout;
    // Each removal shrinks this rectangle, so the order of the steps fixes the nesting: margins
    // outside, then title, x label and x tick labels, with the y strips cut from what remains. A
    // rectangle gives up no more than it has, so a small component ends with an empty plot area,
    // not a negative one.
    auto area = bounds;
    area.removeFromLeft (pixels (st.marginLeft));
    area.removeFromRight (pixels (st.marginRight));
    area.removeFromTop (pixels (st.marginTop));
    area.removeFromBottom (pixels (st.marginBottom));

    // Strips under the plot are narrowed like this so their texts centre on the plot area.
    const auto leftOfPlot = (s.yAxisLabel.isNotEmpty() ? pixels (st.yAxisLabelWidth) : 0)
                            + (s.yTickLabelsVisible ? pixels (st.yTickLabelWidth) : 0);

    if (s.title.isNotEmpty())
        layout.titleText = area.removeFromTop (pixels (st.titleHeight)).withTrimmedLeft (leftOfPlot);
    else
        area.removeFromTop (pixels (st.topGapWithoutTitle));

    if (s.xAxisLabel.isNotEmpty())
        layout.xAxisLabel = area.removeFromBottom (pixels (st.xAxisLabelHeight)).withTrimmedLeft (leftOfPlot);

    if (s.xTickLabelsVisible)
        layout.xTickLabels = area.removeFromBottom (pixels (st.xTickLabelHeight)).withTrimmedLeft (leftOfPlot);

    if (s.yAxisLabel.isNotEmpty())
        layout.yAxisLabel = area.removeFromLeft (pixels (st.yAxisLabelWidth));

    if (s.yTickLabelsVisible)
        layout.yTickLabels = area.removeFromLeft (pixels (st.yTickLabelWidth));

    // What is left is as wide as the x tick strip and as high as the y tick strip, so a value maps
    // to the same offset in the strip and in the plot.
    layout.plotArea = area;
    return layout;
}

PlotComponent::Layout PlotComponent::getLayout() const
{
    const auto r = copyRecords();
    // Uses the same function as paint, so the result matches what is drawn while the records and
    // the size stay the same.
    return layoutFor (getLocalBounds(), r.settings, r.style);
}

//==============================================================================
void PlotComponent::paint (juce::Graphics& g)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto valid = axesValid (s);
    const auto layout = layoutFor (getLocalBounds(), s, r.style);
    const auto plotArea = layout.plotArea;

    // The title is drawn even when the plot is hidden. The layout ignores that flag, so a hidden
    // plot still reserves its label strips.
    if (s.title.isNotEmpty())
        drawTitle (g, layout.titleText);

    if (! s.plotHidden)
    {
        if (s.xAxisLabel.isNotEmpty())
            drawXAxisLabel (g, layout.xAxisLabel);

        if (s.xTickLabelsVisible && valid)
        {
            if (s.xLogarithmic)
                drawXTickLabelsLogarithmic (g, layout.xTickLabels);
            else
                drawXTickLabels (g, layout.xTickLabels);
        }

        if (s.yAxisLabel.isNotEmpty())
            drawYAxisLabel (g, layout.yAxisLabel);

        if (s.yTickLabelsVisible && valid)
        {
            if (s.yLogarithmic)
                drawYTickLabelsLogarithmic (g, layout.yTickLabels);
            else
                drawYTickLabels (g, layout.yTickLabels);
        }
    }

    // Filled after the labels, so an opaque background covers label parts that reach into the
    // plot, and before grid and data, which must lie on top.
    g.setColour (r.colours.background);
    g.fillRect (plotArea);

    if (! s.plotHidden)
    {
        // Logarithmic grids follow the decades and ignore the grid step; linear ones need a
        // positive step.
        if (s.gridVisible && valid)
        {
            if (s.xLogarithmic)
                drawXGridLogarithmic (g, plotArea);
            else if (s.xGridStep > 0.0)
                drawXGrid (g, plotArea);

            if (s.yLogarithmic)
                drawYGridLogarithmic (g, plotArea);
            else if (s.yGridStep > 0.0)
                drawYGrid (g, plotArea);
        }

        // The legend needs data as well as names: with no points neither series nor legend is
        // drawn.
        if (valid && getNumPoints() != 0)
        {
            drawSeries (g, plotArea);

            if (! s.legendNames.isEmpty())
                drawLegend (g, plotArea);
        }
    }

    // Drawn last so that grid lines and series along the edge do not cover the frame.
    g.setColour (r.colours.frame);
    g.drawRect (plotArea.toFloat(), 1.0f);
}

//==============================================================================
void PlotComponent::drawTitle (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = copyRecords();
    g.setColour (r.colours.text);
    g.setFont (fontAt (r.style.font, r.style.titleFontHeight));
    g.drawFittedText (r.settings.title, area, juce::Justification::centred, 2);
}

void PlotComponent::drawXAxisLabel (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = copyRecords();
    g.setColour (r.colours.text);
    g.setFont (fontAt (r.style.font, r.style.axisLabelFontHeight));
    g.drawFittedText (r.settings.xAxisLabel, area, juce::Justification::centred, 2);
}

void PlotComponent::drawYAxisLabel (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = copyRecords();
    g.setColour (r.colours.text);
    g.setFont (fontAt (r.style.font, r.style.axisLabelFontHeight));
    drawUpwards (g, r.settings.yAxisLabel, area, juce::Justification::centred, 2);
}

//==============================================================================
void PlotComponent::drawTickLabel (juce::Graphics& g, const Records& r, juce::Rectangle<int> area, bool xAxis,
                                   double position, double value, double range, bool rightAligned)
{
    if (! std::isfinite (position))
        return;

    const auto text = formatAxisValue (value, range);
    const auto at = wholePixel (position);
    const auto boxLength = pixels (r.style.tickLabelBoxWidth);

    if (xAxis)
    {
        // The position counts from the strip's left edge. With the strip at 60, position 50.2 and
        // a length of 80, the box spans 70 to 150, centred on 110. Boxes near the ends may reach
        // past the strip.
        const juce::Rectangle<int> box (area.getX() + at - boxLength / 2, area.getY(), boxLength, area.getHeight());
        g.drawFittedText (text, box, juce::Justification::centred, 1);
        return;
    }

    const auto centreY = area.getY() + at;

    if (r.settings.yTickLabelsRotated)
    {
        // Rotated text runs along y, so the box length is measured vertically here and the strip's
        // width limits the height of the text.
        const juce::Rectangle<int> box (area.getX(), centreY - boxLength / 2, area.getWidth(), boxLength);
        drawUpwards (g, text, box, juce::Justification::centred, 1);
        return;
    }

    // The gap on the right keeps the text off the plot, and jmax stops a gap wider than the strip
    // from making the width negative.
    const juce::Rectangle<int> box (area.getX(), centreY - yTickLabelBoxHeight / 2,
                                    juce::jmax (0, area.getWidth() - pixels (r.style.yTickLabelGapRight)),
                                    yTickLabelBoxHeight);
    g.drawFittedText (text, box, rightAligned ? juce::Justification::centredRight : juce::Justification::centred, 1);
}

void PlotComponent::drawXTickLabels (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    // The strip and the plot area have the same width, so mapX puts each label under its grid
    // line.
    const auto axis = xAxisOf (s, area.getWidth());
    const auto range = s.xMax - s.xMin;

    g.setColour (r.colours.text);
    g.setFont (fontAt (r.style.font, r.style.tickLabelFontHeight));

    // The count limit follows the pixel width: 300 pixels allow 301 values per run.
    forLinearLabelValues (s.xMin, s.xMax, s.gridVisible, s.xGridStep, s.xGridFromZero, axis.valueLimit(),
                          [&] (double v) { drawTickLabel (g, r, area, true, axis.mapX (v), v, range, false); });
}

void PlotComponent::drawXTickLabelsLogarithmic (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto axis = xAxisOf (s, area.getWidth());

    g.setColour (r.colours.text);
    g.setFont (fontAt (r.style.font, r.style.tickLabelFontHeight));

    if (s.gridVisible)
    {
        // Passing v as its own range keeps small decades readable: 0.001 against a wide span would
        // print as 0.
        forLogLabelValues (s.xMin, s.xMax,
                           [&] (double v) { drawTickLabel (g, r, area, true, axis.mapX (v), v, v, false); });
        return;
    }

    // Without a grid the step is the whole range: 1 .. 1000 gives 1 and 1000, since 1999 is above
    // the limit of 1100. Linear and logarithmic placement agree at both ends.
    forStepsUp (s.xMin, s.xMax - s.xMin, logLabelHeadroom * s.xMax, axis.valueLimit(),
                [&] (double v) { drawTickLabel (g, r, area, true, axis.mapLinear (v), v, v, false); });
}

void PlotComponent::drawYTickLabels (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto axis = yAxisOf (s, area.getHeight());
    const auto range = s.yMax - s.yMin;

    g.setColour (r.colours.text);
    g.setFont (fontAt (r.style.font, r.style.tickLabelFontHeight));

    forLinearLabelValues (s.yMin, s.yMax, s.gridVisible, s.yGridStep, s.yGridFromZero, axis.valueLimit(),
                          [&] (double v) { drawTickLabel (g, r, area, false, axis.mapY (v), v, range, true); });
}

void PlotComponent::drawYTickLabelsLogarithmic (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto axis = yAxisOf (s, area.getHeight());

    g.setColour (r.colours.text);
    g.setFont (fontAt (r.style.font, r.style.tickLabelFontHeight));

    if (s.gridVisible)
    {
        forLogLabelValues (s.yMin, s.yMax,
                           [&] (double v) { drawTickLabel (g, r, area, false, axis.mapY (v), v, v, false); });
        return;
    }

    // Linear placement, as the ends are all that is labelled.
    const auto linearY = [&] (double v) { return (1.0 - (v - s.yMin) / (s.yMax - s.yMin)) * (double) (axis.extent - 1) + 0.5; };

    // For 0.1 .. 10 the step is 9.9 and the limit 11, which gives 0.1 on the bottom pixel and 10
    // on the top one.
    forStepsUp (s.yMin, s.yMax - s.yMin, logLabelHeadroom * s.yMax, axis.valueLimit(),
                [&] (double v) { drawTickLabel (g, r, area, false, linearY (v), v, v, true); });
}

//==============================================================================
void PlotComponent::drawXGrid (juce::Graphics& g, juce::Rectangle<int> plotArea)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto axis = xAxisOf (s, plotArea.getWidth());
    const auto tick = pixels (r.style.tickLength);
    // Only the x grid makes this switch; drawYGrid uses the record's grid colour whether anchored
    // or not.
    const auto lineColour = isAnchored (s.xGridFromZero, s.xMin, s.xMax) ? juce::Colour (anchoredXGridColour)
                                                                          : r.colours.grid;

    const juce::Graphics::ScopedSaveState state (g);
    // Coordinates below are relative to the plot area; the saved state puts the origin back on
    // return.
    g.setOrigin (plotArea.getPosition());
    const auto h = plotArea.getHeight();

    // No tolerance here: unlike a label, a line past the end would fall outside the plot area.
    forLinearGridValues (s.xMin, s.xMax, s.xGridStep, s.xGridFromZero, 0.0, axis.valueLimit(), [&] (double v)
    {
        // mapX points at pixel centres, so the half is taken off to get the left edge of a
        // one-pixel column: 50.5 becomes 50.
        const auto x = wholePixel (axis.mapX (v) - 0.5);
        g.setColour (lineColour);
        g.fillRect (x, 0, 1, h);
        // Ticks are painted over both ends of the line, so they must follow it.
        g.setColour (r.colours.ticks);
        g.fillRect (x, 0, 1, tick);
        g.fillRect (x, h - tick, 1, tick);
    });
}

void PlotComponent::drawXGridLogarithmic (juce::Graphics& g, juce::Rectangle<int> plotArea)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto axis = xAxisOf (s, plotArea.getWidth());
    const auto tick = pixels (r.style.tickLength);

    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (plotArea.getPosition());
    const auto h = plotArea.getHeight();

    const auto line = [&] (double v)
    {
        // Equal ratios get equal distances: on 1 .. 100 with 201 pixels, 10 falls on column 100.
        const auto x = wholePixel (axis.mapX (v) - 0.5);
        g.setColour (r.colours.grid);
        g.fillRect (x, 0, 1, h);
        g.setColour (r.colours.ticks);
        g.fillRect (x, 0, 1, tick);
        g.fillRect (x, h - tick, 1, tick);
    };

    forLogGridValues (s.xMin, s.xMax, s.maxMinorGridDecades, line);
}

void PlotComponent::drawYGrid (juce::Graphics& g, juce::Rectangle<int> plotArea)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto axis = yAxisOf (s, plotArea.getHeight());
    const auto tick = pixels (r.style.tickLength);

    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (plotArea.getPosition());
    const auto w = plotArea.getWidth();

    forLinearGridValues (s.yMin, s.yMax, s.yGridStep, s.yGridFromZero, 0.0, axis.valueLimit(), [&] (double v)
    {
        // mapY counts from the top, so yMax falls on row 0 and yMin on the last row.
        const auto y = wholePixel (axis.mapY (v) - 0.5);
        g.setColour (r.colours.grid);
        g.fillRect (0, y, w, 1);
        g.setColour (r.colours.ticks);
        g.fillRect (0, y, tick, 1);
        g.fillRect (w - tick, y, tick, 1);
    });
}

void PlotComponent::drawYGridLogarithmic (juce::Graphics& g, juce::Rectangle<int> plotArea)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto axis = yAxisOf (s, plotArea.getHeight());
    const auto tick = pixels (r.style.tickLength);

    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (plotArea.getPosition());
    const auto w = plotArea.getWidth();

    const auto line = [&] (double v)
    {
        const auto y = wholePixel (axis.mapY (v) - 0.5);
        g.setColour (r.colours.grid);
        g.fillRect (0, y, w, 1);
        g.setColour (r.colours.ticks);
        g.fillRect (0, y, tick, 1);
        g.fillRect (w - tick, y, tick, 1);
    };

    // Both axes share the decade limit, but each is judged by its own span, so one can show fine
    // lines while the other shows decades only.
    forLogGridValues (s.yMin, s.yMax, s.maxMinorGridDecades, line);
}

//==============================================================================
void PlotComponent::drawMarker (juce::Graphics& g, int shape, juce::Point<float> centre, float size)
{
    // The size is the full edge length or diameter, so the shapes fill the same square around the
    // centre.
    const auto half = size * 0.5f;

    switch (shape)
    {
        case (int) MarkerShape::filledSquare:
            g.fillRect (centre.x - half, centre.y - half, size, size);
            break;
        case (int) MarkerShape::plus:
            g.drawLine (centre.x - half, centre.y, centre.x + half, centre.y, 1.0f);
            g.drawLine (centre.x, centre.y - half, centre.x, centre.y + half, 1.0f);
            break;
        case (int) MarkerShape::cross:
            g.drawLine (centre.x - half, centre.y - half, centre.x + half, centre.y + half, 1.0f);
            g.drawLine (centre.x - half, centre.y + half, centre.x + half, centre.y - half, 1.0f);
            break;
        case (int) MarkerShape::filledCircle:
            g.fillEllipse (centre.x - half, centre.y - half, size, size);
            break;
        default:
            break;
    }
}

void PlotComponent::drawSeries (juce::Graphics& g, juce::Rectangle<int> plotArea)
{
    // Taken before dataLock is acquired, so the two locks are not nested.
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto xAxis = xAxisOf (s, plotArea.getWidth());
    const auto yAxis = yAxisOf (s, plotArea.getHeight());
    const auto w = (double) plotArea.getWidth();
    const auto h = (double) plotArea.getHeight();
    const auto markerSize = std::isfinite (r.style.markerSize) ? juce::jmax (0.0f, r.style.markerSize) : 0.0f;

    const juce::Graphics::ScopedSaveState state (g);
    // Clipping comes first, while the area is still in component coordinates; after setOrigin the
    // same rectangle would be shifted.
    g.reduceClipRegion (plotArea);
    g.setOrigin (plotArea.getPosition());

    // Held until the last series is drawn, because the loops read the arrays in place. A call to
    // setData waits meanwhile.
    const juce::ScopedLock guard (dataLock);

    // A coordinate that cannot be mapped lies off the plot on the side its value
    // points to: a value below the range left of or under the plot, else right of or above it.
    const auto isBelow = [] (double value, double lo, bool logarithmic)
    {
        return value < lo || (logarithmic && value <= 0.0);
    };

    for (int series = 0; series < numSeries; ++series)
    {
        g.setColour (seriesColour (r.colours, series));
        const auto* ys = (size_t) series < seriesValues.size() ? &seriesValues[(size_t) series] : nullptr;

        juce::Path path;
        bool startNewPath = true;

        for (int j = 0; j < numPoints; ++j)
        {
            const auto x = (size_t) j < xValues.size() ? (double) xValues[(size_t) j] : 0.0;
            // A series shorter than the x array carries on at 0, which on a logarithmic axis falls
            // below the plot.
            auto y = ys != nullptr && (size_t) j < ys->size() ? (double) (*ys)[(size_t) j] : 0.0;

            if (std::isnan (y) || std::isnan (x))
            {
                // NaN leaves a gap: y values 1, NaN, 3, 4 give a lone first point and a line from
                // 3 to 4.
                startNewPath = true;
                continue;
            }

            // Infinity becomes a finite value ten ranges outside the axis: on 0 .. 1, plus
            // infinity turns into 11. On a logarithmic axis minus infinity can turn negative,
            // which cannot be mapped and is caught by the fallback for py.
            if (std::isinf (y))
                y = y > 0.0 ? s.yMax + 10.0 * (s.yMax - s.yMin) : s.yMin - 10.0 * (s.yMax - s.yMin);

            auto px = xAxis.mapX (x);
            auto py = yAxis.mapY (y);

            // Path points must be finite. The substitutes lie one width left of the plot or one
            // width past its right edge, so the clip hides the point while a line to it still
            // leaves on the proper side.
            if (! std::isfinite (px))
                px = isBelow (x, s.xMin, s.xLogarithmic) ? -w : 2.0 * w;

            // Pixels grow downwards, so the sides swap: a value of 0 on a logarithmic axis goes to
            // 2h, below the plot.
            if (! std::isfinite (py))
                py = isBelow (y, s.yMin, s.yLogarithmic) ? 2.0 * h : -h;

            const juce::Point<float> point ((float) px, (float) py);

            if (s.lineStyle != (int) LineStyle::none)
            {
                if (startNewPath)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            startNewPath = false;
            // Markers are drawn at once and the path after the loop, so a series' line lies over
            // its own markers and under later series.
            drawMarker (g, s.markerShape, point, markerSize);
        }

        strokeSeriesPath (g, path, s.lineStyle);
    }
}

void PlotComponent::drawLegend (juce::Graphics& g, juce::Rectangle<int> plotArea)
{
    const auto r = copyRecords();
    const auto& s = r.settings;
    const auto& st = r.style;
    const auto font = fontAt (st.font, st.legendFontHeight);
    const auto inset = pixels (st.legendSampleInset);
    const auto sampleWidth = pixels (st.legendSampleWidth);
    const auto rowHeight = pixels (font.getHeight() + legendRowPadding);

    // The longest name sets the width, rounded up so that a last fraction of a pixel is not cut
    // off.
    auto widestName = 0;

    for (const auto& name : s.legendNames)
        widestName = juce::jmax (widestName, (int) std::ceil (font.getStringWidthFloat (name)));

    // A sample of 30, a widest name of 52 and an inset of 4 make 86; the inset is the space to the
    // right of the names.
    const auto width = sampleWidth + widestName + inset;
    const auto height = rowHeight * s.legendNames.size();
    const auto marginX = pixels (st.legendMarginX);
    const auto marginY = pixels (st.legendMarginY);
    const auto pw = plotArea.getWidth();
    const auto ph = plotArea.getHeight();

    enum Place { start, centre, end };
    const auto placeOf = [] (int position)
    {
        // The pair is horizontal, then vertical, with end meaning right or bottom: 0 is bottom
        // right, 3 top left and 4 top centre. A number outside 0 .. 7 centres the box.
        switch (position)
        {
            case 0: return std::pair { end, end };
            case 1: return std::pair { start, end };
            case 2: return std::pair { end, start };
            case 3: return std::pair { start, start };
            case 4: return std::pair { centre, start };
            case 5: return std::pair { centre, end };
            case 6: return std::pair { start, centre };
            case 7: return std::pair { end, centre };
            default: return std::pair { centre, centre };
        }
    };

    const auto [horizontal, vertical] = placeOf (s.legendPosition);
    const auto place = [] (Place p, int margin, int size, int span)
    {
        // With a span of 400, a size of 86 and a margin of 10, start gives 10, end 304 and centre
        // 157. The margin plays no part in centring.
        return p == start ? margin : p == end ? span - margin - size : (span - size) / 2;
    };

    const juce::Rectangle<int> box (plotArea.getX() + place (horizontal, marginX, width, pw),
                                    plotArea.getY() + place (vertical, marginY, height, ph), width, height);

    g.setColour (r.colours.background);
    g.fillRect (box);
    g.setColour (r.colours.frame);
    g.drawRect (box.toFloat(), 1.0f);

    const auto markerSize = std::isfinite (st.markerSize) ? juce::jmax (0.0f, st.markerSize) : 0.0f;

    for (int i = 0; i < s.legendNames.size(); ++i)
    {
        const auto row = juce::Rectangle<int> (box.getX(), box.getY() + i * rowHeight, width, rowHeight);
        const auto middle = (float) row.getCentreY();

        // Row i takes the colour of series i, so the names must be in series order. Their count is
        // not compared with the number of series.
        g.setColour (seriesColour (r.colours, i));

        if (s.lineStyle != (int) LineStyle::none)
        {
            juce::Path sample;
            // The inset shortens the sample at both ends: 30 wide with an inset of 4 runs from 4
            // to 26, and the marker sits at 15.
            sample.startNewSubPath ((float) (row.getX() + inset), middle);
            sample.lineTo ((float) (row.getX() + sampleWidth - inset), middle);
            strokeSeriesPath (g, sample, s.lineStyle);
        }

        drawMarker (g, s.markerShape, { (float) row.getX() + (float) sampleWidth * 0.5f, middle }, markerSize);

        g.setColour (r.colours.text);
        g.setFont (font);
        g.drawFittedText (s.legendNames[i], row.withTrimmedLeft (sampleWidth), juce::Justification::centredLeft, 1);
    }
}

} // namespace juce::velk
