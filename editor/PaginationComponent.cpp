/*
 * Fills the component's bounds with translucent black, a circle only when they are square.
 */
#include "PaginationComponent.h"

void PaginationComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xa8000000));
    g.fillEllipse (getLocalBounds().toFloat());
}
