/*
 * Outlines the box and, when the button is on, passes the inner area to drawCheckGlyph, which
 * draws the mark as a character of the icon typeface.
 */
#include "DontAskLAF.h"

void DontAskLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto u = w / 16.0f;

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // Inset by u with a stroke of u, the line covers 0.5 u to 1.5 u and is not clipped by the
    // bounds.
    g.drawRoundedRectangle (u, u, w - 2.0f * u, h - 2.0f * u, 2.0f * u, u);

    // A 16 x 16 button gives the area (3, 3, 10, 10), hence a font height of 10.
    if (button.getToggleState())
        drawCheckGlyph (g, { juce::roundToInt (3.0f * u), juce::roundToInt (3.0f * u), juce::roundToInt (w - 6.0f * u),
                             juce::roundToInt (h - 6.0f * u) });
}

void DontAskLAF::drawCheckGlyph (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.setFont (juce::Font (getIconTypeface()).withHeight ((float) area.getWidth()));
    g.drawText (juce::String::charToString ((juce::juce_wchar) 0xf00c), area, juce::Justification::centred, true);
}
