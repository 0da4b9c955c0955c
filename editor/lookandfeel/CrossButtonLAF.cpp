/*
 * Strokes two diagonals placed by the button's width alone, so the cross is centred only in a
 * square button.
 */
#include "CrossButtonLAF.h"

void CrossButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto s = (float) button.getWidth() / 16.0f;
    const auto lo = 3.5f * s, hi = 12.5f * s;

    // One path for both strokes, so the half-alpha white is not laid twice where they cross.
    juce::Path cross;
    cross.startNewSubPath (lo, lo);
    cross.lineTo (hi, hi);
    cross.startNewSubPath (lo, hi);
    cross.lineTo (hi, lo);

    g.setColour (juce::Colour (0x80ffffff));
    g.strokePath (cross, juce::PathStrokeType (2.0f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
