/*
 * Adapts the curve editor to two bands and adds an optional faint mirror image of the curve,
 * switched by an atomic flag and drawn from the base class's paint.
 */
#include "FilterGraphEnhancer.h"

FilterGraphEnhancer::FilterGraphEnhancer (bool isAttack) : FilterGraph (isAttack, { "L", "H" }, 10)
{
}

FilterGraphEnhancer::~FilterGraphEnhancer() = default;

void FilterGraphEnhancer::setDeEmphasis (bool shouldShow)
{
    deEmphasis.exchange (shouldShow);
    repaint();
}

void FilterGraphEnhancer::paintOverCurve (juce::Graphics& g, juce::Path& curve, const juce::ColourGradient& gradient)
{
    if (! deEmphasis.load())
        return;

    const auto u = getUnit();

    // y' = 86 u - y: the curve mirrored about the design mid-height, its 0 dB line.
    curve.applyTransform (juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 86.0f * u));

    auto faint = gradient;
    for (int i = 0; i < faint.getNumColours(); ++i)
    {
        // Scales each stop's own alpha, so opaque 255 becomes 51.
        const auto colour = faint.getColour (i);
        faint.setColour (i, colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.2f))));
    }

    g.setGradientFill (faint);
    g.strokePath (curve, juce::PathStrokeType (2.0f * u, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
