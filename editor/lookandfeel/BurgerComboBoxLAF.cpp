/*
 * Paints the box as one embedded outline, refitted to the current size on each paint, so nothing
 * needs updating on a resize.
 */
#include "BurgerComboBoxLAF.h"

#include "resources/EmbeddedPaths.h"

void BurgerComboBoxLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox&)
{
    // An empty box has no usable scale for the fit.
    if (width <= 0 || height <= 0)
        return;

    auto icon = EmbeddedPaths::menuIcon();
    icon.applyTransform (icon.getTransformToScaleToFit (0.0f, 0.0f, (float) width, (float) height, true,
                                                        juce::Justification::centred));
    g.setColour (juce::Colour (0xffc3c3c3));
    g.fillPath (icon);
}
