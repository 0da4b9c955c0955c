/*
 * Strokes the outline of one filter type, scaled to the component. type is a plain field, so
 * whoever changes it must also call repaint.
 */
#include "FilterIcon.h"

#include "FilterTypePaths.h"

FilterIcon::FilterIcon (bool attack) : isAttack (attack)
{
}

FilterIcon::~FilterIcon() = default;

void FilterIcon::paint (juce::Graphics& g)
{
    const auto e = (float) getWidth() / 28.0f;
    g.setColour (juce::Colour (isAttack ? 0xff777272 : 0xff727377));

    // Rebuilt from its data on every paint; empty for an unknown type.
    auto path = FilterTypePaths::create (type);
    if (path.isEmpty())
        return;

    path.applyTransform (path.getTransformToScaleToFit (6.0f * e, 6.0f * e, (float) getWidth() - 12.0f * e,
                                                        (float) getHeight() - 12.0f * e, true,
                                                        juce::Justification::centred));
    g.strokePath (path, juce::PathStrokeType (1.75f * e, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
