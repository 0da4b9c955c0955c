/*
 * Draws the fixed scale of a dial: tick marks, their numbers and the arc that joins them. The
 * layout step stores innerArea, and painting derives pivot and radius from it and passes them to
 * drawScale. There a single loop draws ticks and numbers while collecting the arc's points, and
 * the arc is stroked afterwards. Range and angles meet in angleFor, so both must be set before the
 * scale reads correctly.
 */
#include "MeterBackground.h"

#include "CompMeter.h"
#include "DialGeometry.h"
#include "resources/EmbeddedFonts.h"

namespace
{
    /** The numbers from the lowest tick up, and how far left of its tick each
        starts (units of radius / 72), so that each sits centred over its tick. */
    constexpr const char* labelTexts[] { "20", "15", "10", "5", "0" };
    constexpr float labelOffsets[] { 7.0f, 5.0f, 5.0f, 4.0f, 3.5f };
} // namespace

MeterBackground::MeterBackground()
    : labelFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 11.0f, 0.015f))
{
}

MeterBackground::~MeterBackground() = default;

void MeterBackground::setAngles (float newStartAngle, float newEndAngle)
{
    // Does not repaint, unlike setDefaultRange, so new angles show at the next paint.
    startAngle = newStartAngle;
    endAngle = newEndAngle;
}

void MeterBackground::setDefaultRange()
{
    lowestValue = CompMeter::lowestReading;
    highestValue = CompMeter::highestReading;
    repaint();
}

float MeterBackground::angleFor (float value) const noexcept
{
    return DialGeometry::angleFor (value, (float) lowestValue, (float) highestValue, startAngle, endAngle);
}

void MeterBackground::resized()
{
    innerArea = DialGeometry::innerAreaFor (getWidth(), getHeight());
    repaint();
}

void MeterBackground::paint (juce::Graphics& g)
{
    const auto pivot = DialGeometry::pivotOf (innerArea);
    drawScale (g, pivot.x, pivot.y, DialGeometry::radiusOf (innerArea));
}

void MeterBackground::drawScale (juce::Graphics& g, float pivotX, float pivotY, float radius)
{
    // Written as a negation so that a NaN radius is turned away too.
    if (! (radius > 0.0f))
        return;

    // One design unit in pixels; every offset and thickness below is multiplied by it.
    const auto m = radius / DialGeometry::designRadius;
    const juce::Point<float> pivot (pivotX, pivotY);

    labelFont.setHeight (11.0f * m);
    labelFont.setExtraKerningFactor (0.015f);

    juce::Path arc;

    for (int i = 0; i < numTicks; ++i)
    {
        // The printed texts are fixed, so they agree with the ticks only while lowestValue is -20:
        // tick 1 is then -15 and prints "15".
        const auto angle = angleFor ((float) tickValue (i));
        const auto base = DialGeometry::pointAt (pivot, 1.1f * radius, angle);
        const auto tip = DialGeometry::pointAt (pivot, 1.25f * radius, angle);

        g.setColour (juce::Colour (scaleColour));
        g.drawLine ({ base, tip }, 2.0f * m);

        juce::GlyphArrangement glyphs;
        // The number is first laid out upright, 17 units above the tick's base, then turned about
        // that base by the tick's own angle so that it leans with the tick.
        glyphs.addLineOfText (labelFont, labelTexts[i], base.x - labelOffsets[i] * m, base.y - 17.0f * m);
        juce::Path label;
        glyphs.createPath (label);
        label.applyTransform (juce::AffineTransform::rotation (angle, base.x, base.y));
        g.setColour (juce::Colour (labelColour));
        g.fillPath (label);

        // The end points move half a unit inwards and down, half the line's thickness of 2 units;
        // the inner points move half a unit up.
        if (i == 0)
            arc.startNewSubPath (base.x + m / 2.0f, base.y + m / 2.0f);
        else if (i < numTicks - 1)
            arc.lineTo (base.x, base.y - m / 2.0f);
        else
            arc.lineTo (base.x - m / 2.0f, base.y + m / 2.0f);
    }

    g.setColour (juce::Colour (scaleColour));
    // The five points form four straight segments, and rounding their corners is what makes them
    // look like an arc.
    g.strokePath (arc.createPathWithRoundedCorners (100.0f),
                  juce::PathStrokeType (2.0f * m, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
