/*
 * Paints a knob as a ring, a background track and a pointer dot, then, if the slider is enabled, a
 * glowing value arc along the track. Plain and bipolar knobs differ only in where that arc starts.
 * The track angles are fixed here while the pointer follows the slider's own rotary range, so the
 * slider must be set to the same 1.25 pi to 2.75 pi for arc, track and dot to agree.
 */
#include "MediumKnobLAF.h"

#include "PathGlow.h"

namespace
{
    // Radians clockwise from twelve o'clock: 225 to 495 degrees, a sweep of 270.
    constexpr float trackStart = 1.25f * juce::MathConstants<float>::pi;
    constexpr float trackEnd = 2.75f * juce::MathConstants<float>::pi;
    constexpr float plainTickEnd = 4.02316f;
    // These lie just either side of two pi, so the tick straddles the top by about 0.05 radians
    // each way.
    constexpr float bipolarTickStart = 6.3331857f, bipolarTickEnd = 6.23f;
} // namespace

MediumKnobLAF::MediumKnobLAF (ChainHalf h, bool isBipolarKnob)
    : half (h),
      arcColour (h == ChainHalf::attack ? 0xffffcdc3 : 0xffc7e0ff),
      glowColour (h == ChainHalf::attack ? 0xffff4a11 : 0xff76a3ff),
      bipolar (isBipolarKnob)
{
}

void MediumKnobLAF::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    const auto s = (float) width / 80.0f;
    const auto diameter = (float) juce::roundToInt (48.0f * s);
    const juce::Point<float> centre { (float) width / 2.0f, (float) height / 2.0f };
    const auto line = 1.5f * s;
    // At width 80 this is 0.6 * (48 - 1.5) = 27.9, outside the ring's radius of 24.
    const auto arcRadius = 0.6f * (diameter - line);
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType stroke (line, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    g.setColour (ringColour);
    g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre).reduced (line / 2.0f), line);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, trackStart, trackEnd, true);
    g.setColour (trackColour);
    g.strokePath (track, stroke);

    const auto pointerDiameter = 3.5f * s;
    g.setColour (pointerColour);
    g.fillEllipse (juce::Rectangle<float> (pointerDiameter, pointerDiameter)
                       .withCentre (centre.getPointOnCircumference (0.625f * diameter / 2.0f, angle)));

    if (! slider.isEnabled())
        return;

    juce::Path value;
    // Each arc starts its own sub-path, so no line joins the tick to the value arc.
    const auto addArc = [&] (float from, float to)
    { value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, from, to, true); };

    if (bipolar)
    {
        addArc (bipolarTickStart, bipolarTickEnd);
        // Two pi is the middle of the track. Below half travel the angle is smaller and the arc
        // runs anticlockwise.
        addArc (juce::MathConstants<float>::twoPi, angle);
    }
    else
    {
        // A fixed tick of about 5.5 degrees keeps the arc visible when the value is at its
        // minimum.
        addArc (trackStart, plainTickEnd);
        addArc (trackStart, angle);
    }

    const auto glowRadius = 10.0f * s;
    const auto glowCentreColour = glowColour.withAlpha ((juce::uint8) 0x0d);
    // The glow goes down before the stroke, so the line stays crisp on top of it.
    PathGlow::walk (value, PathGlow::stepFor (3.0f, s), [&] (juce::Point<float> p, float)
                    { PathGlow::dab (g, p, glowRadius, glowRadius, glowCentreColour); });

    g.setColour (arcColour);
    g.strokePath (value, stroke);
}
