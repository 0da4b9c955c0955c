#include "panels/FilterGraph.h"
#include "panels/FilterGraphEnhancer.h"

#include <benchmark/benchmark.h>

namespace
{
    /** Five bells, as the EQ panel sets them, on a graph of the given width. */
    void setUpBands (FilterGraph& graph, int width, int height)
    {
        graph.setBounds (0, 0, width, height);
        graph.setDbRange (12.0f);
        const float frequencies[] { 42.0f, 167.0f, 639.0f, 2520.0f, 9600.0f };

        for (int band = 0; band < graph.getNumBands(); ++band)
        {
            graph.setBandRange (band, 20.0f, 20000.0f, -12.0f, 12.0f);
            graph.setBandPoint (band, frequencies[band], 3.0f, 1.0f);
            graph.setBandCoefficients (band, 48000.0,
                                       juce::IIRCoefficients::makePeakFilter (48000.0, frequencies[band], 1.0, 1.4f));
        }
    }

    /** Times repaints of a graph into an image of its own size. */
    void paintRepeatedly (benchmark::State& state, FilterGraph& graph)
    {
        juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            graph.paint (g);
        }
    }

    /** One repaint of the curve editor: the curve traced (one point per pixel
        column, five band evaluations each), stroked, and the grid. */
    void equaliserGraphPaint (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        const auto width = (int) state.range (0);
        FilterGraph graph (true);
        setUpBands (graph, width, width * 143 / 388);
        paintRepeatedly (state, graph);
    }

    /** The enhancer's editor: a point every 10 columns, two bands, the mirror. */
    void enhancerGraphPaint (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        const auto width = (int) state.range (0);
        FilterGraphEnhancer graph (true);
        setUpBands (graph, width, width * 86 / 389);
        graph.setDeEmphasis (true);
        paintRepeatedly (state, graph);
    }

    /** The summed response at one frequency: five biquad evaluations. */
    void summedResponse (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        FilterGraph graph (true);
        setUpBands (graph, 388, 143);
        auto f = 20.0f;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (graph.getResponseDb (f));
            f = f < 20000.0f ? f * 1.01f : 20.0f;
        }
    }
} // namespace

BENCHMARK (equaliserGraphPaint)->Arg (388)->Arg (776)->Unit (benchmark::kMicrosecond);
BENCHMARK (enhancerGraphPaint)->Arg (389)->Arg (778)->Unit (benchmark::kMicrosecond);
BENCHMARK (summedResponse)->Unit (benchmark::kNanosecond);
