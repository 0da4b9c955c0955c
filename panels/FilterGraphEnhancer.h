#pragma once

#include "FilterGraph.h"

#include <atomic>

/**
    The enhancer's curve editor: the equaliser's curve editor with two bands,
    handles lettered "L" and "H", the curve traced every 10 pixels, and, while
    de-emphasis is on, the curve's mirror image about mid-height (at a design
    height of 86) drawn at a fifth of its opacity under the grid.

    Everything else (axes, band areas, handles, gestures, listeners) is
    FilterGraph's, and its Listener, FilterControl and DraggableDot are this
    editor's too. Message thread only.
*/
class FilterGraphEnhancer : public FilterGraph
{
public:
    explicit FilterGraphEnhancer (bool isAttack);
    ~FilterGraphEnhancer() override;

    /** Draws the mirrored de-emphasis curve or not, and repaints. */
    void setDeEmphasis (bool shouldShow);
    bool isDeEmphasisShown() const noexcept { return deEmphasis.load(); }

protected:
    void paintOverCurve (juce::Graphics& g, juce::Path& curve, const juce::ColourGradient& gradient) override;

private:
    // The shelves' Q is fixed: no Q to read back here.
    using FilterGraph::getBandQ;

    std::atomic<bool> deEmphasis { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterGraphEnhancer)
};
