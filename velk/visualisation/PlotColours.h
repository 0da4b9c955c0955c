#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce::velk
{

/** The colours of a PlotComponent. A plain record, copied whole. */
struct PlotColours
{
    juce::Colour background { 0xffffffff }; ///< plot area and legend box
    juce::Colour frame { 0xff000000 };      ///< one-pixel frames of the plot area and the legend
    /** Series i and legend row i use entry i modulo the size; with no entries
        everything of a series is drawn fully transparent. */
    juce::Array<juce::Colour> seriesColours { juce::Colour (0xff1f77b4), juce::Colour (0xffff7f0e),
                                              juce::Colour (0xff2ca02c), juce::Colour (0xffd62728) };
    juce::Colour grid { 0xffc8c8c8 };       ///< grid lines
    juce::Colour ticks { 0xff000000 };      ///< tick marks
    juce::Colour text { 0xff000000 };       ///< title, axis labels, tick labels and legend names
};

} // namespace juce::velk
