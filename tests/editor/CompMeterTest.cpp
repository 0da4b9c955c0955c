#include "editor/CompMeter.h"
#include "editor/DialGeometry.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    /** The angular distance between two directions, whatever turn each is written in. */
    float angularDistance (float a, float b)
    {
        return std::abs (std::remainder (a - b, twoPi));
    }

    /** The dial at its design size in the compressor panel at scale 1: inner area
        (3, 3, 144, 54), pivot (75, 111), radius 72, so one design unit is one pixel. */
    constexpr int dialWidth = 150, dialHeight = 60;
    const juce::Point<float> designPivot { 75.0f, 111.0f };
    constexpr float designRadius = 72.0f;

    juce::Image paintNeedleAt (float decibels, int width = dialWidth, int height = dialHeight)
    {
        CompMeter dial (true);
        dial.setSize (width, height);
        dial.setGainReduction (decibels);
        return paintImage (width, height, [&] (juce::Graphics& g) { dial.getNeedle().paint (g); });
    }
} // namespace

TEST (DialGeometry, InnerAreaPivotAndRadius)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> inner;
        juce::Point<float> pivot;
        float radius;
    };

    for (const auto c : { Case { 150, 60, { 3, 3, 144, 54 }, { 75.0f, 111.0f }, 72.0f },
                          Case { 300, 120, { 3, 3, 294, 114 }, { 150.0f, 231.0f }, 147.0f },
                          // A wide, flat dial: the height limits the radius.
                          Case { 400, 20, { 3, 3, 394, 14 }, { 200.0f, 31.0f }, 28.0f },
                          Case { 6, 60, { 3, 3, 0, 54 }, { 3.0f, 111.0f }, 0.0f },
                          Case { 2, 1, { 3, 3, 0, 0 }, { 3.0f, 3.0f }, 0.0f } })
    {
        const auto inner = DialGeometry::innerAreaFor (c.width, c.height);
        EXPECT_EQ (inner, c.inner) << c.width << " x " << c.height;
        EXPECT_EQ (DialGeometry::pivotOf (inner), c.pivot) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ (DialGeometry::radiusOf (inner), c.radius) << c.width << " x " << c.height;
    }
}

TEST (CompMeter, TheNeedleRangeOfMinusThirtyReadsTwoThirdsOfTheReduction)
{
    // The mapping a(v) = 6.9115 - 1.2566 (v + 30) / 30 of a needle ranging over
    // -30 .. 0 dB, against the scale's -20 .. 0: -15 dB points straight up, which
    // is where the scale prints "10".
    for (const auto v : { 0.0f, -7.5f, -15.0f, -30.0f })
        EXPECT_NEAR (DialGeometry::angleFor (v, -30.0f, 0.0f, CompMeter::startAngle, CompMeter::endAngle),
                     std::fmod (6.9115f - 1.2566f * (v + 30.0f) / 30.0f, twoPi), 1.0e-5f)
            << v;

    const auto asWritten = DialGeometry::angleFor (-15.0f, -30.0f, 0.0f, CompMeter::startAngle, CompMeter::endAngle);
    EXPECT_LT (angularDistance (asWritten, 0.0f), 1.0e-4f);

    CompMeter dial (true);
    EXPECT_LT (angularDistance (dial.getBackground().angleFor (-10.0f), 0.0f), 1.0e-4f);
    EXPECT_GT (angularDistance (dial.getBackground().angleFor (-15.0f), 0.0f), 0.3f);
}

TEST (CompMeter, NeedleAndScaleShareOneRange)
{
    CompMeter dial (false);
    EXPECT_EQ (dial.getNeedle().getLowestValue(), -20);
    EXPECT_EQ (dial.getNeedle().getHighestValue(), 0);
    EXPECT_EQ (dial.getBackground().getLowestValue(), -20);
    EXPECT_EQ (dial.getBackground().getHighestValue(), 0);

    // dB of reduction -> the needle's angle (radians, reduced below 2 pi) and the
    // tick it points at ("0" .. "20"; beyond -20 dB it rests on "20").
    struct Case
    {
        float decibels, angle;
        int tick;
    };

    for (const auto c : { Case { 3.0f, 5.6549f, 4 }, Case { 0.0f, 5.6549f, 4 }, Case { -5.0f, 5.969055f, 3 },
                          Case { -10.0f, 0.0f, 2 }, Case { -15.0f, 0.314155f, 1 }, Case { -20.0f, 0.628315f, 0 },
                          Case { -25.0f, 0.628315f, 0 }, Case { -60.0f, 0.628315f, 0 } })
    {
        const auto needleAngle = dial.getNeedle().angleFor (c.decibels);
        EXPECT_LT (angularDistance (needleAngle, c.angle), 1.0e-4f) << c.decibels;
        EXPECT_LT (needleAngle, twoPi) << c.decibels;

        const auto tickAngle = dial.getBackground().angleFor ((float) dial.getBackground().tickValue (c.tick));
        EXPECT_FLOAT_EQ (needleAngle, tickAngle) << c.decibels;
    }
}

TEST (CompMeter, PaintedNeedlePointsAtTheTickOfItsReading)
{
    // At the design size the needle runs from 75.6 to 100.8 pixels from the pivot.
    for (const auto decibels : { 0.0f, -5.0f, -10.0f, -15.0f, -20.0f, -40.0f })
    {
        const auto image = paintNeedleAt (decibels);
        CompMeter dial (true);
        const auto tick = juce::jmax (-20.0f, decibels);
        const auto angle = dial.getBackground().angleFor (tick);

        const auto onNeedle = DialGeometry::pointAt (designPivot, 88.0f, angle).toInt();
        EXPECT_GT (image.getPixelAt (onNeedle.x, onNeedle.y).getAlpha(), 200) << decibels;

        // One tick away the needle is not: only a faint glow reaches there.
        const auto otherTick = tick < 0.0f ? tick + 5.0f : tick - 5.0f;
        const auto offNeedle = DialGeometry::pointAt (designPivot, 88.0f, dial.getBackground().angleFor (otherTick)).toInt();
        EXPECT_LT (image.getPixelAt (offNeedle.x, offNeedle.y).getAlpha(), 40) << decibels;

        // Nothing inside the needle's inner end nor past its outer end.
        const auto inside = DialGeometry::pointAt (designPivot, 60.0f, angle).toInt();
        EXPECT_EQ (maxAlphaIn (image, { inside.x - 1, inside.y - 1, 3, 3 }), 0) << decibels;
    }
}

TEST (CompMeter, NeedleIsDrawnInItsHalfsColoursOverAGlow)
{
    for (const bool attack : { true, false })
    {
        CompMeter dial (attack);
        const auto needleColour = juce::Colour (attack ? CompMeter::attackNeedleColour : CompMeter::sustainNeedleColour);
        const auto glowColour = juce::Colour (attack ? CompMeter::attackGlowColour : CompMeter::sustainGlowColour);
        EXPECT_EQ (dial.getNeedle().getNeedleColour(), needleColour);
        EXPECT_EQ (dial.getNeedle().getGlowColour(), glowColour);

        dial.setSize (dialWidth, dialHeight);
        dial.setGainReduction (-10.0f); // straight up, along x = 75
        const auto image = paintImage (dialWidth, dialHeight, [&] (juce::Graphics& g) { dial.getNeedle().paint (g); });

        EXPECT_TRUE (pixelIs (image, 75, 22, needleColour, 6)) << attack;

        // Beside the needle only the glow: the glow colour at a low alpha.
        const auto glow = image.getPixelAt (80, 22);
        EXPECT_GT (glow.getAlpha(), 0) << attack;
        EXPECT_LT (glow.getAlpha(), 80) << attack;
        // So faint a pixel keeps only the tint: orange for attack, blue for sustain.
        EXPECT_EQ (glow.getRed() > glow.getBlue(), glowColour.getRed() > glowColour.getBlue()) << attack;
    }
}

TEST (CompMeter, ScaleDrawsTicksArcAndNumbers)
{
    CompMeter dial (true);
    dial.setSize (dialWidth, dialHeight);
    const auto image = paintImage (dialWidth, dialHeight, [&] (juce::Graphics& g) { dial.getBackground().paint (g); });

    // Each tick runs outwards from 1.1 r to 1.25 r in the scale colour.
    for (int i = 0; i < MeterBackground::numTicks; ++i)
    {
        const auto angle = dial.getBackground().angleFor ((float) dial.getBackground().tickValue (i));
        const auto p = DialGeometry::pointAt (designPivot, 1.175f * designRadius, angle).toInt();
        EXPECT_GE (image.getPixelAt (p.x, p.y).getAlpha(), 200) << "tick " << i;
        EXPECT_LT (image.getPixelAt (p.x, p.y).getRed(), 0x30) << "tick " << i;
    }

    // The "10" over the middle tick: light pixels above it, none below the arc.
    int lightPixels = 0;
    for (int y = 3; y < 16; ++y)
        for (int x = 66; x < 85; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 60 && image.getPixelAt (x, y).getRed() > 0x80)
                ++lightPixels;

    EXPECT_GT (lightPixels, 10);
    EXPECT_EQ (maxAlphaIn (image, { 60, 40, 30, 20 }), 0);
}

TEST (CompMeter, SmallAndEmptyDialsPaintAndFinish)
{
    // 20 x 10: radius 7, so round(3 m) is 0 and a glow walk by that step would
    // never end; the step is held at one pixel.
    const auto small = paintNeedleAt (-10.0f, 20, 10);
    EXPECT_FALSE (isBlank (small));

    // Six pixels or less in either direction leave no inner area: nothing is drawn.
    for (const auto size : { juce::Point<int> (6, 60), juce::Point<int> (150, 6), juce::Point<int> (0, 0) })
    {
        EXPECT_TRUE (isBlank (paintNeedleAt (-10.0f, size.x, size.y))) << size.x << " x " << size.y;

        CompMeter dial (true);
        dial.setSize (size.x, size.y);
        EXPECT_TRUE (isBlank (paintImage (size.x, size.y, [&] (juce::Graphics& g) { dial.getBackground().paint (g); })))
            << size.x << " x " << size.y;
    }
}

TEST (CompMeter, ChildrenFillTheDialNeedleOnTop)
{
    CompMeter dial (true);
    dial.setBounds (139, 45, 150, 60);

    ASSERT_EQ (dial.getNumChildComponents(), 2);
    EXPECT_EQ (dial.getChildComponent (0), &dial.getBackground());
    EXPECT_EQ (dial.getChildComponent (1), &dial.getNeedle());
    EXPECT_EQ (dial.getBackground().getBounds(), juce::Rectangle<int> (0, 0, 150, 60));
    EXPECT_EQ (dial.getNeedle().getBounds(), juce::Rectangle<int> (0, 0, 150, 60));
    EXPECT_TRUE (dial.getBackground().isVisible());
    EXPECT_TRUE (dial.getNeedle().isVisible());
    EXPECT_NE (dial.getCachedComponentImage(), nullptr);

    // The whole dial paints: scale and needle together.
    dial.setGainReduction (-20.0f);
    const auto snapshot = dial.createComponentSnapshot (dial.getLocalBounds());
    const auto needleTip = DialGeometry::pointAt (designPivot, 95.0f, dial.getNeedle().angleFor (-20.0f)).toInt();
    EXPECT_GT (snapshot.getPixelAt (needleTip.x, needleTip.y).getAlpha(), 200);
    EXPECT_EQ (snapshot.getPixelAt (needleTip.x, needleTip.y).getRed(), 0xff);
}

TEST (CompMeter, GainReductionIsStoredAsGiven)
{
    CompMeter dial (true);
    EXPECT_EQ (dial.getNeedle().getValue(), 0.0f);

    dial.setGainReduction (-6.0f);
    EXPECT_EQ (dial.getNeedle().getValue(), -6.0f);
    dial.setGainReduction (-6.0f);
    EXPECT_EQ (dial.getNeedle().getValue(), -6.0f);

    // Readings off the scale are kept as they are; only the drawing clamps them.
    dial.setGainReduction (-45.0f);
    EXPECT_EQ (dial.getNeedle().getValue(), -45.0f);
    EXPECT_FLOAT_EQ (dial.getNeedle().angleFor (dial.getNeedle().getValue()), dial.getNeedle().angleFor (-20.0f));
    EXPECT_FLOAT_EQ (dial.getNeedle().angleFor (std::nanf ("")), dial.getNeedle().angleFor (0.0f));
}
