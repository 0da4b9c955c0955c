#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Places a child by its centre and size in design units, scaled by scale (the
    current width over the design width). X, Y, width and height are computed in
    single precision and each rounded on its own with juce::roundToInt, halves to
    even; the size is never taken from the rounded edges, so two children of the
    same design size always get the same pixel size.

    A scale of 0 puts the child at (0, 0) with size 0. Message thread; no state.
*/
void setScaledCentredBounds (juce::Component& component, float centreX, float centreY, float width, float height,
                             float scale);
