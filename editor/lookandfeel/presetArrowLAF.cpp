/*
 * Draws one caret from the icon font as the whole button. The constructor fixes the glyph, and
 * drawToggleButton passes it to drawGlyph, which can also paint other glyphs in the same state
 * colours.
 */
#include "presetArrowLAF.h"

#include "velk/interface/FontAwesomeIcons.h"

presetArrowLAF::presetArrowLAF (bool pointsLeft)
    : glyph (pointsLeft ? leftCaret : rightCaret)
{
}

void presetArrowLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                       bool shouldDrawButtonAsDown)
{
    drawGlyph (g, glyph, { 0, 0, button.getWidth(), button.getHeight() }, shouldDrawButtonAsHighlighted,
               shouldDrawButtonAsDown);
}

void presetArrowLAF::drawGlyph (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<int> area,
                                bool highlighted, bool down) const
{
    // Only the width sets the size: an area 20 pixels wide gets a 24-pixel font, whatever its
    // height.
    g.setFont (juce::Font (juce::velk::FontAwesomeIcons::getIconTypeface()).withHeight (1.2f * (float) area.getWidth()));
    // Pressed wins over hover when both are set.
    g.setColour (down ? arrowColour.contrasting (0.4f) : highlighted ? arrowColour.contrasting (0.2f) : arrowColour);
    g.drawText (juce::String::charToString (codePoint), area, juce::Justification::centred, true);
}
