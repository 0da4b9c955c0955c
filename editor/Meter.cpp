/*
 * Paints a two-row level meter from the peaks the base class keeps in displayPeak. The constructor
 * hands its timing to the base by changing a copy of the base's settings, and the painting later
 * reads only the resulting peaks. Each level goes through barPosition, whose result splits at 1
 * between the main section and the over-range section. Tracks are painted first, bars over them
 * and ticks last, so the notches also cross lit bars.
 */
#include "Meter.h"

#include <cmath>

namespace
{
    constexpr float rowTops[] { 10.0f, 28.0f };
    constexpr float tickLefts[] { 77.0f, 141.0f, 175.0f, 209.0f };
    constexpr float barLeft = 15.0f, barLength = 194.0f;
    constexpr float overRangeLeft = 210.0f, overRangeLength = 33.0f;
    constexpr float rowHeight = 2.0f;
    constexpr float silenceLevel = 0.001f;
} // namespace

Meter::Meter()
{
    auto s = getSettings();
    s.sampleFifoLengthInMs = true;
    s.sampleFifoLength = 50.0;
    s.attackTime = 1000.0f;
    s.releaseTime = 2000.0f;
    setSettings (s);
}

Meter::~Meter()
{
    // Must happen here: tickPath is destroyed before the base's destructor runs, and a late
    // paintMeter call would use it.
    stopRendering();
}

float Meter::barPosition (float level) noexcept
{
    // The caller must pass more than silenceLevel, as a negative base with this fractional power
    // gives NaN. Level 0.5 gives 0.499 to the power 0.281, about 0.823, so the bar ends near 15 +
    // 194 * 0.823 = 174.6, at the tick at 175.
    if (level < 1.0f)
        return std::pow (level - silenceLevel, (3.1f - std::pow (level, 0.6f)) * 0.115f);

    return std::pow (level - 1.0f, 0.8f) + 1.0f;
}

void Meter::paintMeter (juce::Graphics& g)
{
    const auto s = (float) renderWidth.load() / designWidth;
    const auto scaled = [s] (float v) { return nearest ((double) (v * s)); };
    const auto scaledRect = [&scaled] (float x, float y, float w, float h)
    {
        return juce::Rectangle<int> (scaled (x), scaled (y), scaled (w), scaled (h));
    };

    // The path is a member, so without this the previous frame's ticks would pile up in it.
    tickPath.clear();

    for (const auto top : rowTops)
        for (const auto left : tickLefts)
            tickPath.addRectangle (scaledRect (left, top, 1.0f, rowHeight).toFloat());

    for (const auto top : rowTops)
    {
        g.setColour (juce::Colour (trackColour));
        g.fillRect (scaledRect (barLeft, top, barLength, rowHeight));
        g.setColour (juce::Colour (overRangeTrackColour));
        g.fillRect (scaledRect (overRangeLeft, top, overRangeLength, rowHeight));
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto level = displayPeak[ch];

        // Also false for NaN: nothing to draw.
        if (! (level > silenceLevel))
            continue;

        const auto position = barPosition (level);
        const auto top = (float) scaled (rowTops[ch]);

        juce::Path bar;
        bar.addRectangle ((float) scaled (barLeft), top, juce::jmin (barLength * s, barLength * position * s),
                          rowHeight * s);
        g.setColour (juce::Colour (barColour));
        g.fillPath (bar);

        // Position exceeds 1 here, so the main bar is already capped at full length. Level 1.5
        // gives position 1.574 and lights 0.574 of the 33 units.
        if (level > 1.0f)
        {
            juce::Path overRange;
            overRange.addRectangle (overRangeLeft * s, top,
                                    juce::jmin (overRangeLength * s, overRangeLength * (position - 1.0f) * s),
                                    rowHeight * s);
            g.setColour (juce::Colour (overRangeBarColour));
            g.fillPath (overRange);
        }
    }

    g.setColour (juce::Colour (tickColour));
    g.fillPath (tickPath);
}
