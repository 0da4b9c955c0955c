#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/**
    The soft glow of the knob and switch looks: small radial gradients dabbed at
    even steps along a path.

    Message thread (it paints); allocates only what Path and Graphics allocate.
*/
class PathGlow
{
public:
    /** The walking step in pixels for a design step scaled by s: round(designStep
        * s), but never below one pixel, so that a tiny control still finishes its
        walk instead of standing still. */
    static int stepFor (float designStep, float scale) noexcept;

    /** Calls visit (point, t) at the distances 0, step, 2 step, ... below the
        path's length (JUCE's default tolerance), t being distance / length (0 for
        an empty path, which is visited nowhere). A step below 1 is taken as 1. */
    static void walk (const juce::Path& path, int step,
                      const std::function<void (juce::Point<float> point, float t)>& visit);

    /** Fills a circle of circleRadius around centre with a radial gradient from
        colour (its own alpha) at the centre to the same colour at alpha 0 at
        gradientRadius. Radii in pixels; non-positive radii draw nothing. */
    static void dab (juce::Graphics& g, juce::Point<float> centre, float circleRadius, float gradientRadius,
                     juce::Colour colour);
};
