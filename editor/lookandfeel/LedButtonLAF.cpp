/*
 * Paints the LED from the back forwards: a halo over the whole button when on, then the square
 * body, then its rim. The toggle state alone picks the colours, and when off the body and rim
 * share one colour, so the rim disappears.
 */
#include "LedButtonLAF.h"

LedButtonLAF::LedButtonLAF (ChainHalf h)
    : half (h),
      ledColour (h == ChainHalf::attack ? 0xffffcdc3 : 0xffc7e0ff),
      ledRimColour (h == ChainHalf::attack ? 0xffffc7aa : 0xffb1d2fe),
      ledGlowColour (h == ChainHalf::attack ? 0xffffc6ab : 0xffc6e0ff)
{
}

void LedButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto s = w / 31.0f;
    const auto side = 10.0f * s;
    const auto on = button.getToggleState();
    const juce::Point<float> centre { w / 2.0f, h / 2.0f };

    if (on)
    {
        // The radius is half the height, so the halo has faded out by the top and bottom edges.
        g.setGradientFill (juce::ColourGradient (ledGlowColour.withAlpha ((juce::uint8) 0x33), centre,
                                                 ledGlowColour.withAlpha ((juce::uint8) 0), { w / 2.0f, 0.0f }, true));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f * s);
    }

    const auto body = juce::Rectangle<float> (side, side).withCentre (centre);
    g.setColour (on ? ledColour : offColour);
    g.fillRoundedRectangle (body, s);

    g.setColour (on ? ledRimColour : offColour);
    // Inset by half the stroke, so the rim stays inside the body: 1 px within a 10 px square at
    // width 31.
    g.drawRoundedRectangle (body.reduced (s / 2.0f), s, s);
}
