#pragma once

#include "PlotColours.h"
#include "PlotSettings.h"
#include "PlotStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace juce::velk
{

/**
    A general x-y chart: one or more series over a shared list of x values, with
    a title, axis labels, tick labels, an optional grid on linear or logarithmic
    axes, a legend, solid or dashed lines and point markers.

    Everything it shows comes from three records (PlotSettings, PlotColours,
    PlotStyle) and the data. The setters may run on any thread but the audio
    thread: they write under a lock and post a repaint to the message thread.
    Painting copies the records under that lock and releases it at once; the
    series are drawn under the data lock. The two locks are never held together.

    Axes are usable when both ranges are finite and not empty and a logarithmic
    axis lies wholly above 0; otherwise only the background, the texts and the
    frame are drawn. A step too fine to show (more values than pixels along the
    axis) stops after one value per pixel, so no setting makes painting endless.
*/
class PlotComponent : public juce::Component,
                      public juce::AsyncUpdater
{
public:
    /** Default records and no data. Message thread. */
    PlotComponent();
    /** Cancels a pending repaint. Message thread. */
    ~PlotComponent() override;

    //==============================================================================
    /** Copies of the records, read under the settings lock. Any thread. */
    PlotSettings getPlotSettings() const;
    PlotColours getPlotColours() const;
    PlotStyle getPlotStyle() const;

    /** Replace a record and post a repaint. Allocate. Any thread but the audio thread. */
    void setPlotSettings (const PlotSettings& newSettings);
    void setPlotColours (const PlotColours& newColours);
    void setPlotStyle (const PlotStyle& newStyle);

    /** Replaces the data and posts a repaint: numPoints becomes the size of
        xValues and numSeries the number of series. A series shorter than
        xValues reads 0 past its end. Allocates. Any thread but the audio thread. */
    void setData (std::vector<float> xValues, std::vector<std::vector<float>> seriesValues);

    /** The number of point indices and of series drawn. Any thread. */
    int getNumPoints() const;
    int getNumSeries() const;

    //==============================================================================
    /** The strips the current records give for the current size; plotArea is
        where series, grid and legend go. Message thread. */
    struct Layout
    {
        juce::Rectangle<int> titleText, xAxisLabel, xTickLabels, yAxisLabel, yTickLabels, plotArea;
    };
    Layout getLayout() const;

    /** True when the settings' axes can be mapped (see the class comment). */
    static bool axesValid (const PlotSettings& s) noexcept;

    /** The text of one tick label: whole numbers as integers, values within
        1e-5 of an integer above it rounded, "0" for values that are tiny beside
        the range, exponent form at or below 1e-5, else up to six decimals with
        trailing zeros removed. */
    static juce::String formatAxisValue (double value, double range);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void handleAsyncUpdate() override;

protected:
    //==============================================================================
    // The drawing steps of paint; each takes its own copies of the records.
    void drawTitle (juce::Graphics& g, juce::Rectangle<int> area);
    void drawXAxisLabel (juce::Graphics& g, juce::Rectangle<int> area);
    void drawYAxisLabel (juce::Graphics& g, juce::Rectangle<int> area);
    void drawXTickLabels (juce::Graphics& g, juce::Rectangle<int> area);
    void drawXTickLabelsLogarithmic (juce::Graphics& g, juce::Rectangle<int> area);
    void drawYTickLabels (juce::Graphics& g, juce::Rectangle<int> area);
    void drawYTickLabelsLogarithmic (juce::Graphics& g, juce::Rectangle<int> area);
    void drawXGrid (juce::Graphics& g, juce::Rectangle<int> plotArea);
    void drawXGridLogarithmic (juce::Graphics& g, juce::Rectangle<int> plotArea);
    void drawYGrid (juce::Graphics& g, juce::Rectangle<int> plotArea);
    void drawYGridLogarithmic (juce::Graphics& g, juce::Rectangle<int> plotArea);
    void drawSeries (juce::Graphics& g, juce::Rectangle<int> plotArea);
    void drawLegend (juce::Graphics& g, juce::Rectangle<int> plotArea);

private:
    struct Records
    {
        PlotSettings settings;
        PlotColours colours;
        PlotStyle style;
    };

    Records copyRecords() const;
    static Layout layoutFor (juce::Rectangle<int> bounds, const PlotSettings& s, const PlotStyle& st);

    void drawTickLabel (juce::Graphics& g, const Records& r, juce::Rectangle<int> area, bool xAxis, double position,
                        double value, double range, bool rightAligned);
    static void drawMarker (juce::Graphics& g, int shape, juce::Point<float> centre, float size);

    juce::CriticalSection settingsLock;
    juce::CriticalSection dataLock;
    PlotSettings settings;
    PlotColours colours;
    PlotStyle style;
    std::vector<float> xValues;
    std::vector<std::vector<float>> seriesValues;
    int numPoints = 0;
    int numSeries = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotComponent)
};

} // namespace juce::velk
