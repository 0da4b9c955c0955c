#pragma once

#include <juce_core/juce_core.h>

namespace juce::velk
{

/** Where PlotComponent puts its legend inside the plot area. Any value outside
    0 .. 7 counts as centreCentre. */
enum class LegendPosition : int
{
    rightBottom = 0,
    leftBottom = 1,
    rightTop = 2,
    leftTop = 3,
    centreTop = 4,
    centreBottom = 5,
    leftCentre = 6,
    rightCentre = 7,
    centreCentre = 8
};

/** How PlotComponent joins the points of a series. */
enum class LineStyle : int
{
    none = 0,
    solid = 1,
    dashed = 2
};

/** The marker PlotComponent draws on every point of a series. */
enum class MarkerShape : int
{
    none = 0,
    filledSquare = 1,
    plus = 2,
    cross = 3,
    filledCircle = 4
};

/**
    What a PlotComponent shows: texts, ranges, axis kinds, grid and tick labels,
    legend and how the series are drawn. A plain record, copied whole; the
    strings share their text, so a copy is cheap.
*/
struct PlotSettings
{
    juce::String title;             ///< above the plot; empty: no title strip
    juce::String xAxisLabel;        ///< under the x tick labels; empty: no strip
    juce::String yAxisLabel;        ///< left of the y tick labels, reading upwards; empty: no strip
    juce::StringArray legendNames;  ///< one legend row per series, in order; empty: no legend
    int legendPosition = (int) LegendPosition::rightTop; ///< a LegendPosition

    double xMin = 0.0, xMax = 1.0;  ///< x range shown
    double yMin = 0.0, yMax = 1.0;  ///< y range shown
    bool xLogarithmic = false;      ///< base-10 x axis; needs 0 < xMin
    bool yLogarithmic = false;      ///< base-10 y axis; needs 0 < yMin

    bool gridVisible = true;        ///< grid and tick marks; also where tick labels go
    double xGridStep = 0.1;         ///< linear x grid and label spacing; 0 or less: no linear grid
    double yGridStep = 0.1;         ///< the same for y
    bool xGridFromZero = false;     ///< anchor the linear x grid at 0 when 0 is in range
    bool yGridFromZero = false;     ///< the same for y
    double maxMinorGridDecades = 3.0; ///< log axes spanning at most this many decades get lines 1 .. 9 per decade

    bool xTickLabelsVisible = true; ///< reserve the x tick-label strip and draw the labels
    bool yTickLabelsVisible = true; ///< the same for y
    bool yTickLabelsRotated = false; ///< y tick labels read upwards
    bool plotHidden = false;        ///< keep every strip but draw only title, background and frame

    int lineStyle = (int) LineStyle::solid;   ///< a LineStyle
    int markerShape = (int) MarkerShape::none; ///< a MarkerShape
};

} // namespace juce::velk
