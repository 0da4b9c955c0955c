/*
 * Draws a dial needle with a soft glow and keeps it moving without the value's sender asking for
 * repaints. The value is merely stored by setValue; the timer then triggers an asynchronous
 * update, which repaints, and drawNeedle turns the latest value into an angle. Several changes
 * between two ticks therefore cost one repaint, and the last one wins.
 */
#include "MeterNeedle.h"

#include "CompMeter.h"
#include "DialGeometry.h"
#include "lookandfeel/PathGlow.h"

#include <cmath>

MeterNeedle::MeterNeedle()
{
    startTimer (repaintIntervalMs);
}

MeterNeedle::~MeterNeedle()
{
    // The timer goes first, as a tick after the cancel could post a new update. JUCE expects no
    // update to be pending when an AsyncUpdater is destroyed.
    stopTimer();
    cancelPendingUpdate();
}

void MeterNeedle::setValue (float newValue) noexcept
{
    if (newValue != value)
        value = newValue;
}

void MeterNeedle::setAngles (float newStartAngle, float newEndAngle)
{
    startAngle = newStartAngle;
    endAngle = newEndAngle;
}

void MeterNeedle::setColours (juce::Colour newNeedleColour, juce::Colour newGlowColour)
{
    // Needs no repaint of its own: the next timer tick shows the new colours if the needle is
    // visible.
    needleColour = newNeedleColour;
    glowColour = newGlowColour;
}

void MeterNeedle::setDefaultRange()
{
    lowestValue = CompMeter::lowestReading;
    highestValue = CompMeter::highestReading;
    repaint();
}

float MeterNeedle::angleFor (float v) const noexcept
{
    // A NaN reading (never expected) rests at 0 dB rather than poisoning the path.
    const auto clamped = std::isnan (v) ? (float) highestValue
                                        : juce::jlimit ((float) lowestValue, (float) highestValue, v);
    // With the range -20 to 0, a reading of -26 is drawn at -20 and one of 3 at 0, so the needle
    // stays on the scale.
    return DialGeometry::angleFor (clamped, (float) lowestValue, (float) highestValue, startAngle, endAngle);
}

void MeterNeedle::resized()
{
    innerArea = DialGeometry::innerAreaFor (getWidth(), getHeight());
    repaint();
}

void MeterNeedle::paint (juce::Graphics& g)
{
    const auto pivot = DialGeometry::pivotOf (innerArea);
    drawNeedle (g, pivot.x, pivot.y, DialGeometry::radiusOf (innerArea));
}

void MeterNeedle::drawNeedle (juce::Graphics& g, float pivotX, float pivotY, float radius)
{
    if (! (radius > 0.0f))
        return;

    const auto m = radius / DialGeometry::designRadius;
    const juce::Point<float> pivot (pivotX, pivotY);
    const auto angle = angleFor (value);

    juce::Path needle;
    // The needle starts at 1.05 radii, not at the pivot, and spans the scale's ticks, which run
    // from 1.1 to 1.25 radii.
    needle.startNewSubPath (DialGeometry::pointAt (pivot, 1.05f * radius, angle));
    needle.lineTo (DialGeometry::pointAt (pivot, 1.4f * radius, angle));

    // A step of at least one pixel, so that a small dial's walk still ends.
    const auto glowRadius = 10.0f * m;
    // An alpha of 13 out of 255 is about 5 %; the glow gains strength where neighbouring dabs
    // overlap, so the step between them affects its brightness.
    const auto glow = glowColour.withAlpha ((juce::uint8) 13);
    PathGlow::walk (needle, PathGlow::stepFor (3.0f, m),
                    [&] (juce::Point<float> point, float) { PathGlow::dab (g, point, glowRadius, glowRadius, glow); });

    g.setColour (needleColour);
    g.strokePath (needle,
                  juce::PathStrokeType (2.0f * m, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void MeterNeedle::timerCallback()
{
    // The timer keeps running while the needle is hidden, so repainting resumes by itself once it
    // is shown.
    if (isVisible())
        triggerAsyncUpdate();
}

void MeterNeedle::handleAsyncUpdate()
{
    repaint();
}
