#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The geometry that the gain-reduction dial's scale and needle share, so the
    needle always points where the scale prints the same value.

    The pivot lies below the visible area: for an inner area (x, y, w, h) it is
    (x + w/2, y + 2h) and the radius is min(2h, w/2). Angles follow JUCE's
    convention: 0 points up, positive angles turn clockwise, and the point at
    angle a and distance d from the pivot is (px + d sin a, py - d cos a).

    Pure functions, any thread, no allocation.
*/
struct DialGeometry
{
    /** The design radius: every length of the dial is drawn in units of radius / 72. */
    static constexpr float designRadius = 72.0f;

    /** The area both children draw in: their bounds inset by 3 pixels, with a
        width or height that would not be positive set to 0. */
    static juce::Rectangle<int> innerAreaFor (int width, int height) noexcept;

    /** The pivot of an inner area. */
    static juce::Point<float> pivotOf (juce::Rectangle<int> innerArea) noexcept;
    /** The radius of an inner area; 0 for an empty one. */
    static float radiusOf (juce::Rectangle<int> innerArea) noexcept;

    /** The angle of a value within [lowest, highest] on an arc from startAngle
        (at lowest) to endAngle (at highest), linear in the value; an angle above
        2 pi is reduced by 2 pi. The value is not clamped here. */
    static float angleFor (float value, float lowest, float highest, float startAngle, float endAngle) noexcept;

    /** The point at a distance from the pivot in the direction of an angle. */
    static juce::Point<float> pointAt (juce::Point<float> pivot, float distance, float angle) noexcept;
};
