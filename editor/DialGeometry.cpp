/*
 * Turns a component's size into a drawing area, pivot and radius, and a reading into an angle and
 * then a point.
 */
#include "DialGeometry.h"

#include <cmath>

juce::Rectangle<int> DialGeometry::innerAreaFor (int width, int height) noexcept
{
    return { 3, 3, juce::jmax (0, width - 6), juce::jmax (0, height - 6) };
}

juce::Point<float> DialGeometry::pivotOf (juce::Rectangle<int> innerArea) noexcept
{
    return { (float) innerArea.getX() + (float) innerArea.getWidth() / 2.0f,
             (float) innerArea.getY() + 2.0f * (float) innerArea.getHeight() };
}

float DialGeometry::radiusOf (juce::Rectangle<int> innerArea) noexcept
{
    return juce::jmin (2.0f * (float) innerArea.getHeight(), (float) innerArea.getWidth() / 2.0f);
}

float DialGeometry::angleFor (float value, float lowest, float highest, float startAngle, float endAngle) noexcept
{
    const auto span = highest - lowest;
    // An empty range would divide by zero; its values all land on startAngle instead.
    const auto proportion = span != 0.0f ? (value - lowest) / span : 0.0f;
    auto angle = startAngle + (endAngle - startAngle) * proportion;

    // Takes off one turn at most. At -20 dB the compressor dial's 6.9115 becomes about 0.6283, 36
    // degrees right of up.
    if (angle > juce::MathConstants<float>::twoPi)
        angle -= juce::MathConstants<float>::twoPi;

    return angle;
}

juce::Point<float> DialGeometry::pointAt (juce::Point<float> pivot, float distance, float angle) noexcept
{
    // Screen y grows downwards, hence the minus.
    return { pivot.x + distance * std::sin (angle), pivot.y - distance * std::cos (angle) };
}
