/*
 * Paints a round toggle in layers, all sized from the button's width: a faint shadow ellipse, the
 * dark ring over it, then a small dark dot when off, or a wide glow and a lit dot when on. The
 * constructor picks the three lit colours for the half once; painting only reads them.
 */
#include "BigToggleLAF.h"

BigToggleLAF::BigToggleLAF (ChainHalf h)
    : half (h),
      centreColour (h == ChainHalf::attack ? 0xffffcdc3 : 0xffc7e0ff),
      edgeColour (h == ChainHalf::attack ? 0xffffc7aa : 0xffb1d2fe),
      glowColour (h == ChainHalf::attack ? 0xffff4a11 : 0xff3a8cff)
{
}

void BigToggleLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto s = w / 33.0f;
    const auto t = 1.25f * s;
    // At 33 x 33 the ring is 30.5 wide at (0.625, 1.875), so its 1.25 stroke ends exactly at the
    // left and bottom edges and leaves room above for the shadow.
    const juce::Rectangle<float> ring { t / 2.0f, 1.5f * t, w - 2.0f * t, h - 2.0f * t };

    g.setColour (juce::Colour (0x26000000));
    g.drawEllipse (ring.translated (0.0f, -t / 2.0f), t);

    g.setColour (juce::Colour (0xff323235));
    g.drawEllipse (ring, t);

    if (! button.getToggleState())
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff27272a), 0.0f, ring.getY() + 0.37f * w,
                                                 juce::Colour (0xff313134), 0.0f, ring.getBottom() - 0.37f * w, false));
        g.fillEllipse (ring.reduced (0.376f * w));
        return;
    }

    g.setGradientFill (juce::ColourGradient (glowColour.withAlpha ((juce::uint8) 0x1a), ring.getCentre(),
                                             glowColour.withAlpha ((juce::uint8) 0), { 7.0f * s, 7.0f * s }, true));
    g.fillEllipse (ring);

    const auto lit = ring.reduced (0.37f * w);
    // The gradient ends at the bounding square's corner, outside the circle, so the rim reaches
    // only about 71% of edgeColour.
    g.setGradientFill (juce::ColourGradient (centreColour, lit.getCentre(), edgeColour, lit.getTopLeft(), true));
    g.fillEllipse (lit);
}
