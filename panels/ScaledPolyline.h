#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

/**
    Adds an open polyline through points given in design units to a path, each
    point multiplied by scale (the current width over the design width): a new
    sub-path starts at the first point and runs straight through the others. No
    points add nothing. Any thread; allocates as the path grows.
*/
void addScaledPolyline (juce::Path& path, std::initializer_list<juce::Point<float>> designPoints, float scale);
