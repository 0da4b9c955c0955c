/*
 * Paints a two-position switch in layers: frame, glow, thumb, then both icons, each covering what
 * lies below it. The toggle state moves the thumb and swaps the icon colours, while the chain half
 * given at construction fixes the palette. PathGlow walks the thumb's outline to lay down the
 * glow.
 */
#include "WaveformButtonLAF.h"

#include "PathGlow.h"

// Any half other than attack gets the second colour of each pair.
WaveformButtonLAF::WaveformButtonLAF (ChainHalf h)
    : half (h),
      thumbColour (h == ChainHalf::attack ? 0xffffc7aa : 0xffb1d2fe),
      accentColour (h == ChainHalf::attack ? 0xffb56846 : 0xff4668b5),
      glowColour (h == ChainHalf::attack ? 0xffff4a11 : 0xff76a3ff)
{
}

void WaveformButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    using juce::jmax;
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // Line widths, radii and inner gaps scale with s, but the outer margin stays at 4 pixels on
    // each side at any size.
    const auto s = w / 84.0f;
    const auto areaW = jmax (w - 8.0f, 0.0f), areaH = jmax (h - 8.0f, 0.0f);
    const auto cy = 4.0f + areaH / 2.0f;
    const auto on = button.getToggleState();

    // Frame, brighter towards the selected side.
    const auto frameGradient = on ? juce::ColourGradient (frameColour, 4.0f + areaW / 4.0f, cy, accentColour, 4.0f + areaW, cy, false)
                                  : juce::ColourGradient (accentColour, 4.0f, cy, frameColour, 4.0f + 0.75f * areaW, cy, false);
    // At width 84 areaW is 76: when on, the frame is grey up to x = 23 and reaches the accent at
    // 80; when off, it starts in the accent at 4 and is grey from 61.
    g.setGradientFill (frameGradient);
    g.drawRoundedRectangle (4.0f + 1.5f * s, 4.0f + 1.5f * s, areaW - 3.0f * s, areaH - 3.0f * s, 4.0f * s, 1.5f * s);

    // Thumb under the selected half, with its glow.
    const auto x0 = 4.0f + 3.0f * s, y0 = x0;
    const auto innerW = jmax (areaW - 6.0f * s, 0.0f), innerH = jmax (areaH - 6.0f * s, 0.0f);
    // At width 84 s is 1, innerW is 70 and halfW is 35, so the selected half starts at x = 7 when
    // off and 42 when on.
    const auto halfW = innerW / 2.0f;
    const auto selectedLeft = on ? x0 + halfW : x0;

    juce::Path thumb;
    thumb.addRoundedRectangle (selectedLeft + 1.5f * s, y0 + 1.5f * s, jmax (halfW - 3.0f * s, 0.0f),
                               jmax (innerH - 3.0f * s, 0.0f), 2.0f * s, 1.5f * s, true, true, true, true);

    const auto glowRadius = 10.0f * s;
    const auto glowCentreColour = glowColour.withAlpha ((juce::uint8) 0x0d);
    // The dabs are very faint but overlap and add up: at width 84 they are 20 pixels across and
    // about 3 apart. They are painted before the thumb, which then covers the part of the glow
    // inside it.
    PathGlow::walk (thumb, PathGlow::stepFor (3.0f, s), [&] (juce::Point<float> p, float)
                    { PathGlow::dab (g, p, glowRadius, glowRadius, glowCentreColour); });

    g.setColour (thumbColour);
    g.fillPath (thumb);

    // Icons: a smooth wave on the left, a triangle wave on the right.
    const auto iconW = 0.45f * halfW, iconH = 0.35f * innerH;
    const auto top = y0 + 0.325f * innerH, bottom = top + iconH, middle = top + iconH / 2.0f;
    const juce::PathStrokeType iconStroke (2.0f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    {
        const auto l = x0 + 0.275f * halfW, cx = l + iconW / 2.0f, r = l + iconW;
        juce::Path steps;
        steps.startNewSubPath (l, (bottom + middle) / 2.0f);
        steps.lineTo (l + 2.0f * s, top);
        steps.lineTo (cx - 2.0f * s, top);
        steps.lineTo (cx + 2.0f * s, bottom);
        steps.lineTo (r - 2.0f * s, bottom);
        steps.lineTo (r, (top + middle) / 2.0f);

        g.setColour (on ? idleIconColour : accentColour);
        // The corner radius is far larger than the segments at ordinary sizes, so rounding is
        // limited by their lengths and the angular steps turn into a smooth wave.
        g.strokePath (steps.createPathWithRoundedCorners (200.0f), iconStroke);
    }

    {
        const auto l = x0 + halfW + 0.275f * halfW, cx = l + iconW / 2.0f, r = l + iconW;
        juce::Path triangle;
        triangle.startNewSubPath (l, (bottom + middle) / 2.0f);
        triangle.lineTo ((l + cx) / 2.0f, top);
        triangle.lineTo ((cx + r) / 2.0f, bottom);
        triangle.lineTo (r, (top + middle) / 2.0f);

        g.setColour (on ? accentColour : idleIconColour);
        g.strokePath (triangle, iconStroke);
    }
}
