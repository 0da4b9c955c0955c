#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce::velk
{

/**
    Sizes (pixels) and the font of a PlotComponent. Sizes that lay out strips and
    boxes are rounded to whole pixels; every font height is held to 0.1 .. 10000.
    A plain record, copied whole.
*/
struct PlotStyle
{
    float marginLeft = 10.0f;          ///< free space left of everything
    float marginRight = 10.0f;         ///< free space right of everything
    float marginTop = 10.0f;           ///< free space above everything
    float marginBottom = 10.0f;        ///< free space below everything
    float tickLength = 4.0f;           ///< tick marks on both axes
    float titleFontHeight = 18.0f;
    float titleHeight = 30.0f;         ///< height of the title strip
    float topGapWithoutTitle = 10.0f;  ///< removed at the top when there is no title
    float axisLabelFontHeight = 14.0f; ///< both axis labels
    float xAxisLabelHeight = 24.0f;
    float yAxisLabelWidth = 24.0f;
    float tickLabelFontHeight = 12.0f;
    float xTickLabelHeight = 20.0f;
    float yTickLabelWidth = 44.0f;
    float tickLabelBoxWidth = 60.0f;   ///< width of an x label box, length of a rotated y label box
    float yTickLabelGapRight = 6.0f;   ///< free space right of unrotated y tick labels
    float legendFontHeight = 12.0f;    ///< a legend row is this plus 6 high
    float legendMarginX = 10.0f;       ///< legend distance from the plot area's side
    float legendMarginY = 10.0f;       ///< legend distance from the plot area's top or bottom
    float legendSampleWidth = 30.0f;   ///< legend column showing each series' line and marker
    float legendSampleInset = 4.0f;    ///< inset of the sample line; also the space after the widest name
    float markerSize = 6.0f;           ///< side or diameter of a point marker

    juce::Font font { 14.0f };         ///< every text uses this at its own height
};

} // namespace juce::velk
