/*
 * Paints a small knob from the slider's proportional position, with line and dot sizes derived
 * from the width so that the drawing keeps its look when scaled.
 */
#include "SmallKnobLAF.h"

void SmallKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    const auto w = (float) width, h = (float) height;
    const auto ringThickness = 1.25f * w / 32.0f;
    const auto pointerDiameter = 3.5f * w / 32.0f;
    // The dot's distance uses the shorter side, so it stays inside a non-square area: at 32 by 32
    // it is 8.8 pixels from the centre.
    const auto pointerDistance = 0.55f * juce::jmin (w, h) / 2.0f;
    // A position of 0 gives the start angle, 1 the end angle and 0.5 the angle halfway between.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    g.setColour (ringColour);
    g.drawEllipse (ringThickness / 2.0f, ringThickness / 2.0f, w - ringThickness, h - ringThickness, ringThickness);

    const juce::Point<float> centre { (float) x + w / 2.0f, (float) y + h / 2.0f };
    g.setColour (pointerColour);
    g.fillEllipse (juce::Rectangle<float> (pointerDiameter, pointerDiameter)
                       .withCentre (centre.getPointOnCircumference (pointerDistance, angle)));

    // At width 32 each mark is 2.1 pixels across and centred 2.5 pixels in from the side and
    // bottom edges.
    const auto markDiameter = 0.6f * pointerDiameter;
    const juce::Rectangle<float> mark { markDiameter, markDiameter };
    const auto markY = (float) y + h - 2.0f * ringThickness;
    g.setColour (ringColour.withAlpha ((juce::uint8) 0x4c));
    g.fillEllipse (mark.withCentre ({ (float) x + 2.0f * ringThickness, markY }));
    g.fillEllipse (mark.withCentre ({ (float) x + w - 2.0f * ringThickness, markY }));
}
