/*
 * Draws a rounded bar with a plus sign, both sized from the button's width, in a tone fixed by the
 * chain half at construction.
 */
#include "AddButtonLAF.h"

AddButtonLAF::AddButtonLAF (ChainHalf h)
    : half (h),
      backgroundColour (h == ChainHalf::attack ? 0xff131316 : 0xff15161a)
{
}

void AddButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto enabled = button.isEnabled();

    // Pressed is tested before highlighted, since a button held under the mouse is usually both.
    auto fill = shouldDrawButtonAsDown          ? backgroundColour.contrasting (0.025f)
                : shouldDrawButtonAsHighlighted ? backgroundColour.contrasting (0.0125f)
                                                : backgroundColour;
    if (! enabled)
        fill = fill.contrasting (0.1f);

    g.setColour (fill);
    // The half-pixel inset leaves a margin on every side, and jmax keeps the size from going
    // negative on a tiny button.
    g.fillRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 2.0f * w / 185.0f);

    // At a width of 370 the plus is 24 pixels long and 4 thick.
    const auto plus = 12.0f * w / 185.0f, thickness = 2.0f * w / 185.0f;
    const juce::Point<float> centre { w / 2.0f, h / 2.0f };
    g.setColour (enabled ? juce::Colour (0xffb1b1b3) : juce::Colour (0x80b1b1b3));
    g.drawLine (centre.x - plus / 2.0f, centre.y, centre.x + plus / 2.0f, centre.y, thickness);
    g.drawLine (centre.x, centre.y - plus / 2.0f, centre.x, centre.y + plus / 2.0f, thickness);
}
