#include "ScaledCentredBounds.h"

void setScaledCentredBounds (juce::Component& component, float centreX, float centreY, float width, float height,
                             float scale)
{
    // Kept in separate statements and built without FMA contraction, so a .5 tie
    // lands the same way on every machine.
    const float w = width * scale;
    const float h = height * scale;
    const float x = centreX * scale - w * 0.5f;
    const float y = centreY * scale - h * 0.5f;

    component.setBounds (juce::roundToInt ((double) x), juce::roundToInt ((double) y),
                         juce::roundToInt ((double) w), juce::roundToInt ((double) h));
}
