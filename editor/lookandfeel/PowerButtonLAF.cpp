/*
 * Paints a toggle as a single filled icon whose colour carries the on, hover and pressed states.
 */
#include "PowerButtonLAF.h"

#include "resources/EmbeddedPaths.h"

PowerButtonLAF::PowerButtonLAF()
    : iconPath (EmbeddedPaths::powerIcon())
{
}

void PowerButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                       bool shouldDrawButtonAsDown)
{
    const auto base = button.getToggleState() ? juce::Colour (0xffc3c3c3) : juce::Colour (0x80c3c3c3);
    // Pressed is tested before hover, since a pressed button is usually hovered as well and must
    // show the stronger change.
    const auto shown = shouldDrawButtonAsDown          ? base.contrasting (0.4f)
                       : shouldDrawButtonAsHighlighted ? base.contrasting (0.2f)
                                                       : base;

    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    if (! (w > 0.0f && h > 0.0f))
        return;

    // Works on a copy because the transform changes the path in place.
    auto icon = iconPath;
    icon.applyTransform (icon.getTransformToScaleToFit (0.0f, 0.0f, w, h, true, juce::Justification::centred));
    g.setColour (shown);
    g.fillPath (icon);
}
