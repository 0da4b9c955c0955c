/*
 * Builds a glow from many overlapping gradient discs: a caller picks a step with stepFor, passes
 * it to walk, and calls dab from the visitor at each point.
 */
#include "PathGlow.h"

int PathGlow::stepFor (float designStep, float scale) noexcept
{
    return juce::jmax (1, juce::roundToInt (designStep * scale));
}

void PathGlow::walk (const juce::Path& path, int step,
                     const std::function<void (juce::Point<float>, float)>& visit)
{
    const auto length = path.getLength();

    // The negated comparison also rejects a NaN length, and an infinite one would keep the loop
    // from ending.
    if (! (length > 0.0f) || ! std::isfinite (length))
        return;

    const auto safeStep = (float) juce::jmax (1, step);

    // The end point itself is not visited, so t stays below 1: length 10 with step 3 gives 0, 3, 6
    // and 9.
    for (float p = 0.0f; p < length; p += safeStep)
        visit (path.getPointAlongPath (p), p / length);
}

void PathGlow::dab (juce::Graphics& g, juce::Point<float> centre, float circleRadius, float gradientRadius,
                    juce::Colour colour)
{
    if (! (circleRadius > 0.0f) || ! (gradientRadius > 0.0f))
        return;

    // With equal radii the disc fades out exactly at its rim; a circle smaller than the gradient
    // ends while still tinted.
    g.setGradientFill (juce::ColourGradient (colour, centre, colour.withAlpha ((juce::uint8) 0),
                                             centre.translated (gradientRadius, 0.0f), true));
    g.fillEllipse (juce::Rectangle<float> (2.0f * circleRadius, 2.0f * circleRadius).withCentre (centre));
}
