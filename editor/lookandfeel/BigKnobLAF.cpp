/*
 * Paints a rotary knob in layers, from the glow at the bottom to the ring highlight on top. All
 * sizes come from the slider's width, and the slider position becomes one angle that places the
 * glow, the pointer and the highlight, so the three turn together. The chain half picks the
 * colours once, at construction. Ring, marks, knurling and bevel are drawn in every state, while
 * glow and highlight are left out when the slider is disabled. The order of the steps matters, as
 * each layer partly covers those before it.
 */
#include "BigKnobLAF.h"

#include "PathGlow.h"

#include <cmath>

namespace
{
    using juce::Colour;
    namespace Colours = juce::Colours;

    /** Opacity along a glow arc: nearly 0 at both ends, nearly peak in the middle. */
    juce::uint8 glowAlpha (float peak, float t)
    {
        // 0.656 * tanh (1) is just under 0.5, so the factor is about 0 at t = 0 and t = 1, 0.5 at
        // t = 0.25 and about 1 at t = 0.5. A peak of 0.3 gives an alpha of 76 in the middle.
        const auto a = peak * (0.5f - 0.656f * std::tanh (std::cos (juce::MathConstants<float>::twoPi * t)));
        return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, a) * 255.0f);
    }

    struct GlowPass
    {
        // Radii and diameter are in pixels and halfSpan is in radians; designStep is in design
        // units and is scaled later by stepFor.
        float arcRadius, halfSpan, designStep, circleDiameter, gradientRadius, peak;
    };
} // namespace

BigKnobLAF::BigKnobLAF (ChainHalf h)
    : half (h),
      highlightColour (h == ChainHalf::attack ? 0xffffecc7 : 0xffdfffff),
      highlightFadeColour (h == ChainHalf::attack ? 0xffccaca7 : 0xff6daaff),
      highlightMidColour (h == ChainHalf::attack ? 0xffffb9aa : 0xffbae5ff),
      glowColour (h == ChainHalf::attack ? 0xfffc8b6c : 0xff80b1fa),
      haloColour (h == ChainHalf::attack ? 0xffff7b56 : 0xff73b0fa)
{
}

void BigKnobLAF::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    using juce::MathConstants;
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    const auto s = (float) width / 155.0f;
    // At a width of 155 the knob is 100 pixels wide, which leaves 27.5 on each side for the glow
    // to spread into.
    const auto diameter = (float) juce::roundToInt (100.0f * s);
    const juce::Point<float> centre { (float) width / 2.0f, (float) height / 2.0f };
    const auto radius = diameter / 2.0f;
    const auto ringThickness = diameter / 11.0f;
    const auto left = centre.x - radius, top = centre.y - radius, bottom = centre.y + radius;
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto enabled = slider.isEnabled();

    // 1. Glow under everything: a tight pass and a wide halo, both strongest
    //    where the pointer is.
    if (enabled)
    {
        const GlowPass passes[] {
            { 0.91f * radius, 1.0f, 5.0f, radius / 2.0f, 0.225f * radius, 0.3f },
            { 0.9f * radius, 0.7f, 16.0f, radius, radius / 2.0f, 0.175f },
        };
        // Matched to passes by index, so the two arrays must keep the same order.
        const Colour passColours[] { glowColour, haloColour };

        for (size_t i = 0; i < 2; ++i)
        {
            const auto& pass = passes[i];
            juce::Path arc;
            // The arc is centred on the pointer's angle, so its middle, where glowAlpha peaks,
            // falls at the pointer.
            arc.addCentredArc (centre.x, centre.y, pass.arcRadius, pass.arcRadius, 0.0f,
                               angle - pass.halfSpan, angle + pass.halfSpan, true);

            PathGlow::walk (arc, PathGlow::stepFor (pass.designStep, s), [&] (juce::Point<float> p, float t)
                            {
                                PathGlow::dab (g, p, pass.circleDiameter / 2.0f, pass.gradientRadius,
                                               passColours[i].withAlpha (glowAlpha (pass.peak, t)));
                            });
        }
    }

    // 2. Ring, pointer and end marks.
    const auto ringBounds = juce::Rectangle<float> (diameter, diameter).withCentre (centre).reduced (ringThickness / 2.0f);
    g.setColour (ringColour);
    g.drawEllipse (ringBounds, ringThickness);

    const auto pointerSize = (diameter - ringThickness) / 25.0f;
    const auto pointerCentre = centre.getPointOnCircumference (0.65f * radius, angle);
    g.fillEllipse (juce::Rectangle<float> (pointerSize, pointerSize).withCentre (pointerCentre));

    const auto markSize = 0.8f * pointerSize;
    g.setColour (ringColour.withAlpha ((juce::uint8) 0x80));
    // The marks sit near the lower corners of the knob's bounding square, outside the round
    // outline, and do not move with the value.
    g.fillEllipse (juce::Rectangle<float> (markSize, markSize).withCentre ({ left + ringThickness, bottom - ringThickness }));
    g.fillEllipse (juce::Rectangle<float> (markSize, markSize)
                       .withCentre ({ left + diameter - ringThickness, bottom - ringThickness }));

    // 3. Knurling: a hundred spokes, of which only a band across the ring shows.
    juce::Path spokes;
    for (int i = 0; i < 100; ++i)
    {
        const auto a = (float) i * MathConstants<float>::twoPi / 100.0f;
        const auto outer = centre.getPointOnCircumference (diameter, a);
        // Each inner point lies half a spoke's angle further on, so the path zigzags between a
        // tiny inner circle and one twice the knob's radius. Both sets of corners fall where the
        // gradient below is clear.
        const auto inner = centre.getPointOnCircumference (s, a + MathConstants<float>::pi / 100.0f);

        if (i == 0)
            spokes.startNewSubPath (outer);
        else
            spokes.lineTo (outer);

        spokes.lineTo (inner);
    }
    spokes.closeSubPath();

    const auto clear = Colours::black.withAlpha ((juce::uint8) 0);
    const auto tick = Colours::black.withAlpha ((juce::uint8) 0x20);
    // The gradient ends at the square's corner, 1.414 radii from the centre, so its stops are not
    // fractions of the radius: 0.61 and 0.67 are about 0.86 and 0.95 radii. That lies inside the
    // ring, which begins at about 0.82.
    juce::ColourGradient knurl (clear, centre, clear, { left, top }, true);
    knurl.addColour (0.59, clear);
    knurl.addColour (0.61, tick);
    knurl.addColour (0.67, tick);
    knurl.addColour (0.69, clear);
    g.setGradientFill (knurl);
    g.strokePath (spokes, juce::PathStrokeType (2.0f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // 4. Bevel: a dark edge, a light band and a dark rim just inside the outline.
    const auto shade = Colours::black.withAlpha ((juce::uint8) 0x33);
    // This gradient ends at the top of the outline, so here the stops are fractions of the radius.
    juce::ColourGradient bevel (clear, centre, shade, { centre.x, top }, true);
    // The two almost equal stops make a hard edge; without the first, the shade would fade in from
    // the centre.
    bevel.addColour (0.7999, clear);
    bevel.addColour (0.8, shade);
    bevel.addColour (0.915, Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.setGradientFill (bevel);
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));

    // 5. Ring highlight, brightest round the pointer.
    if (enabled)
    {
        // The gradient runs 1.1 radii, from 0.65 on the pointer's side to 0.45 on the other. The
        // far side of the ring lies about 1.56 radii from the pointer, past the gradient's end,
        // and so gets no light.
        juce::ColourGradient light (highlightColour, pointerCentre, highlightFadeColour.withAlpha ((juce::uint8) 0),
                                    centre.getPointOnCircumference (0.45f * radius, angle + MathConstants<float>::pi),
                                    true);
        light.addColour (0.2, highlightColour);
        light.addColour (0.45, highlightMidColour);
        g.setGradientFill (light);
        // Uses the same bounds and thickness as the base ring, so the light covers exactly that
        // ring.
        g.drawEllipse (ringBounds, ringThickness);
    }
}
