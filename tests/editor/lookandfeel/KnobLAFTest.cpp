#include "editor/lookandfeel/BigKnobLAF.h"
#include "editor/lookandfeel/MediumKnobLAF.h"
#include "editor/lookandfeel/SmallKnobLAF.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

namespace
{
    constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
    constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;

    /** A knob as the panels build it, still showing the default text box. */
    struct Knob : juce::Slider
    {
        explicit Knob (int size) : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow)
        {
            setRotaryParameters (startAngle, endAngle, true);
            setSize (size, size);
        }
    };

    juce::Image paintKnob (juce::LookAndFeel& look, juce::Slider& knob, float position)
    {
        return paintImage (knob.getWidth(), knob.getHeight(), [&] (juce::Graphics& g)
                           { look.drawRotarySlider (g, 0, 0, knob.getWidth(), knob.getHeight(), position, startAngle,
                                                    endAngle, knob); });
    }

    /** The pixel under a point of the medium knob's arc, at a given angle. */
    juce::Point<int> arcPixel (int size, float angle)
    {
        const auto s = (float) size / 80.0f;
        const auto radius = 0.6f * ((float) juce::roundToInt (48.0f * s) - 1.5f * s);
        return juce::Point<float> (size / 2.0f, size / 2.0f).getPointOnCircumference (radius, angle).toInt();
    }
} // namespace

TEST (SmallKnobLAF, PointerDotAtTwelveOClockAtMidTravel)
{
    SmallKnobLAF look;
    Knob knob (32);
    const auto image = paintKnob (look, knob, 0.5f);

    EXPECT_TRUE (pixelIs (image, 15, 6, juce::Colour (0xa6ffffff)));
    // The ring along the top edge, the faint end marks near the bottom corners.
    EXPECT_TRUE (pixelIs (image, 16, 0, juce::Colour (0x33ffffff), 30));
    EXPECT_GT (image.getPixelAt (5, 27).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (16, 27).getAlpha(), 0);

    knob.setEnabled (false);
    EXPECT_TRUE (sameImage (paintKnob (look, knob, 0.5f), image));
}

TEST (SmallKnobLAF, PaintingRemovesTheTextBoxForGood)
{
    SmallKnobLAF look;
    Knob knob (32);
    ASSERT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);

    paintKnob (look, knob, 0.3f);

    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (knob.isTextBoxEditable() == false);
}

TEST (MediumKnobLAF, ValueArcInTheHalfsLightToneAndTrackWhenDisabled)
{
    struct Case
    {
        ChainHalf half;
        bool enabled;
        juce::uint32 expected;
    };

    for (const auto c : { Case { ChainHalf::attack, true, 0xffffcdc3 },
                          Case { ChainHalf::sustain, true, 0xffc7e0ff },
                          Case { ChainHalf::attack, false, 0x26ffffff },
                          Case { ChainHalf::sustain, false, 0x26ffffff } })
    {
        MediumKnobLAF look (c.half, false);
        Knob knob (160);
        knob.setEnabled (c.enabled);
        const auto image = paintKnob (look, knob, 1.0f);

        EXPECT_TRUE (pixelIs (image, 80, 23, juce::Colour (c.expected))) << (int) c.half << c.enabled;
    }
}

TEST (MediumKnobLAF, TickMarksWhereTheArcStarts)
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    const juce::Colour arc (0xffffcdc3), track (0x26ffffff);

    struct Case
    {
        bool bipolar;
        float position, probeAngle;
        juce::Colour expected;
    };

    // A plain knob at its minimum shows the tick at the start of the travel; a
    // bipolar knob at its centre shows only the mark astride 12 o'clock, and the
    // track beside it stays bare.
    for (const auto c : { Case { false, 0.0f, 3.975f, arc },
                          Case { false, 0.0f, 4.3f, track },
                          Case { true, 0.5f, twoPi, arc },
                          Case { true, 0.5f, twoPi + 0.3f, track },
                          Case { true, 0.5f, twoPi - 0.3f, track },
                          Case { true, 0.0f, 4.5f, arc },
                          Case { true, 1.0f, twoPi + 1.5f, arc } })
    {
        MediumKnobLAF look (ChainHalf::attack, c.bipolar);
        Knob knob (160);
        const auto image = paintKnob (look, knob, c.position);
        const auto p = arcPixel (160, c.probeAngle);

        // The glow beneath adds a trace of colour where the bare track shows.
        if (c.expected == track)
            EXPECT_NEAR (image.getPixelAt (p.x, p.y).getAlpha(), track.getAlpha(), 12)
                << c.bipolar << " " << c.position << " " << c.probeAngle;
        else
            EXPECT_TRUE (pixelIs (image, p.x, p.y, c.expected)) << c.bipolar << " " << c.position << " " << c.probeAngle;
    }
}

TEST (BigKnobLAF, PointerDotInTheRingColour)
{
    for (const auto half : { ChainHalf::attack, ChainHalf::sustain })
    {
        BigKnobLAF look (half);
        Knob knob (155);
        const auto image = paintKnob (look, knob, 0.5f);
        EXPECT_TRUE (pixelIs (image, 77, 44, juce::Colour (0xff979797)));
    }
}

TEST (BigKnobLAF, GlowAndHighlightFollowThePointerOnlyWhileEnabled)
{
    BigKnobLAF look (ChainHalf::attack);
    Knob knob (155);

    // At mid travel the pointer is at the top: the ring there is lit, the ring
    // at the bottom is not.
    const auto lit = paintKnob (look, knob, 0.5f);
    const auto top = lit.getPixelAt (77, 31), bottom = lit.getPixelAt (77, 123);
    EXPECT_GT (top.getBrightness(), bottom.getBrightness() + 0.2f);
    EXPECT_GT (top.getRed(), top.getBlue() + 20); // the attack half's warm tone

    knob.setEnabled (false);
    const auto dark = paintKnob (look, knob, 0.5f);
    EXPECT_NEAR (dark.getPixelAt (77, 31).getBrightness(), dark.getPixelAt (77, 123).getBrightness(), 0.02f);
}

TEST (KnobLooks, TinyKnobsPaintAndReturn)
{
    // The glow steps round to 0 px below about 13 px (medium) and 15 px (big).
    MediumKnobLAF medium (ChainHalf::attack, false);
    BigKnobLAF big (ChainHalf::sustain);

    for (const auto size : { 4, 10, 13, 15 })
    {
        Knob knob (size);
        EXPECT_FALSE (isBlank (paintKnob (medium, knob, 0.7f))) << size;
        EXPECT_FALSE (isBlank (paintKnob (big, knob, 0.7f))) << size;
    }
}
