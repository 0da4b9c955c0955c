#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The line drawings of the seven EQ filter types, kept as constant data in
    JUCE's binary path format and drawn by the band buttons' icons and the
    band-type menu. Indexed by filter type: 0 Bell (a lens), 1 Low Cut (a rising
    knee), 2 Low Shelf (shelf on the left), 3 High Cut (a falling knee), 4 High
    Shelf (shelf on the right), 5 Band Pass (an arch), 6 Notch (a dip).

    Shapes only: each caller scales a path to fit its own box.
*/
class FilterTypePaths
{
public:
    static constexpr int numTypes = 7;

    /** A fresh path decoded from the type's data; empty for a type outside 0..6.
        Allocates: message thread. */
    static juce::Path create (int type);

    /** Bytes of the type's data; 0 outside 0..6. */
    static size_t getDataSize (int type) noexcept;
};
