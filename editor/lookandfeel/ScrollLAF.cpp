/*
 * Draws the scroll bar's thumb alone, ignoring the mouse state.
 */
#include "ScrollLAF.h"

void ScrollLAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                               bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    // The thumb's start and size run along the bar; the other axis takes the bar's full thickness.
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);

    // The thumb is inset by one pixel on each side, so a thickness of 8 paints 6, and the jmax
    // stops a tiny thumb from going negative.
    g.setColour (juce::Colour (0x1affffff));
    g.fillRoundedRectangle ((float) thumb.getX() + 1.0f, (float) thumb.getY() + 1.0f,
                            (float) juce::jmax (thumb.getWidth() - 2, 0), (float) juce::jmax (thumb.getHeight() - 2, 0),
                            4.0f);
}
