/*
 * Fits a newly fetched icon path to the button on each paint, keeping its proportions, and fills
 * it; a button without width or height is left unpainted.
 */
#include "UpdateButtonLAF.h"

#include "resources/EmbeddedPaths.h"

void UpdateButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    if (! (w > 0.0f && h > 0.0f))
        return;

    auto icon = EmbeddedPaths::updateIcon();
    icon.applyTransform (icon.getTransformToScaleToFit (0.0f, 0.0f, w, h, true, juce::Justification::centred));
    g.setColour (juce::Colour (0xffc3c3c3));
    g.fillPath (icon);
}
