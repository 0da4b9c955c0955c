#include "ResourceArt.h"

namespace
{
    using juce::Colour;
    using juce::Rectangle;

    /** A box given by its centre and size, as the window lays its children out. */
    Rectangle<float> centredBox (float centreX, float centreY, float width, float height)
    {
        return { centreX - width / 2.0f, centreY - height / 2.0f, width, height };
    }

    /** A recessed well: a light lip under its lower edge, a dark body, a soft
        shadow falling from its upper edge and a dark rim. Design units. */
    void drawWell (juce::Graphics& g, Rectangle<float> area, float corner)
    {
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRoundedRectangle (area.translated (0.0f, 0.75f), corner);

        g.setColour (Colour (0xff121214));
        g.fillRoundedRectangle (area, corner);

        {
            juce::Graphics::ScopedSaveState state (g);
            juce::Path outline;
            outline.addRoundedRectangle (area, corner);
            g.reduceClipRegion (outline);

            constexpr float shadowDepth = 7.0f;
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), area.getX(), area.getY(),
                                                     juce::Colours::black.withAlpha (0.0f), area.getX(),
                                                     area.getY() + shadowDepth, false));
            g.fillRect (area.withHeight (shadowDepth));
        }

        g.setColour (Colour (0xff0c0c0d));
        g.drawRoundedRectangle (area.reduced (0.25f), corner, 0.5f);
    }

    /** Turns a stroke into a closed outline, so an icon fills with one colour. */
    juce::Path outlineOf (const juce::Path& centreLine, float thickness)
    {
        juce::Path outline;
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (outline, centreLine);
        return outline;
    }

    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return centre.getPointOnCircumference (radius, angle);
    }
} // namespace

//==============================================================================
juce::Image ResourceArt::drawBackground()
{
    constexpr auto w = (float) designWidth, h = (float) designHeight;
    juce::Image image (juce::Image::RGB, designWidth * backgroundScale, designHeight * backgroundScale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) backgroundScale));

    // Ground: darker towards the bottom, with a faint light from above the middle.
    g.setGradientFill (juce::ColourGradient (Colour (0xff1d1d20), 0.0f, 0.0f, Colour (0xff151517), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.03f), w / 2.0f, 0.0f,
                                             juce::Colours::white.withAlpha (0.0f), w / 2.0f, 520.0f, true));
    g.fillRect (0.0f, 0.0f, w, h);

    // Header band behind the logo, preset box and menu.
    g.setColour (Colour (0xff1f1f22));
    g.fillRect (0.0f, 0.0f, w, 56.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRect (0.0f, 55.5f, w, 0.5f);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillRect (0.0f, 56.0f, w, 0.5f);

    // Wells behind the waveform display, the output meter, the effect panel and
    // the two chain lists with their add buttons.
    drawWell (g, centredBox (480.0f, 139.0f, 384.0f, 123.0f).expanded (3.0f), 5.0f);
    drawWell (g, centredBox (481.0f, 601.0f, 260.0f, 40.0f).expanded (3.0f), 4.0f);
    drawWell (g, centredBox (480.0f, 422.0f, 421.0f, 276.0f), 6.0f);

    for (const auto listCentreX : { 158.5f, 813.5f })
    {
        const auto viewport = centredBox (listCentreX, 406.5f, 197.0f, 209.0f);
        drawWell (g, viewport.withBottom (542.0f).expanded (3.0f), 5.0f);
    }

    return image;
}

//==============================================================================
juce::Path ResourceArt::makeLogo()
{
    juce::Path ring;
    ring.addEllipse (2.0f, 2.0f, 20.0f, 20.0f);

    // A quiet lead-in, the attack spike, and a sustain tail that dies away.
    juce::Path wave;
    wave.startNewSubPath (5.0f, 13.5f);
    wave.lineTo (8.0f, 13.5f);
    wave.lineTo (9.6f, 5.5f);
    wave.lineTo (11.2f, 17.0f);
    wave.cubicTo (12.8f, 12.0f, 15.5f, 13.0f, 19.0f, 13.5f);

    juce::Path logo;
    logo.addPath (outlineOf (ring, 2.0f));
    logo.addPath (outlineOf (wave, 1.6f));
    return logo;
}

juce::Path ResourceArt::makePowerIcon()
{
    const juce::Point<float> centre { 8.0f, 9.0f };
    constexpr float radius = 7.0f, gap = 0.7f;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, gap,
                       juce::MathConstants<float>::twoPi - gap, true);

    juce::Path icon = outlineOf (arc, 2.0f);
    icon.addRoundedRectangle (7.0f, 0.0f, 2.0f, 9.0f, 1.0f);
    return icon;
}

juce::Path ResourceArt::makeMenuIcon()
{
    juce::Path icon;
    for (const auto top : { 0.0f, 5.5f, 11.0f })
        icon.addRoundedRectangle (0.0f, top, 16.5f, 2.5f, 1.25f);
    return icon;
}

juce::Path ResourceArt::makeUpdateIcon()
{
    using juce::MathConstants;
    const juce::Point<float> centre { 8.0f, 8.0f };
    constexpr float radius = 5.5f, start = 0.45f, span = MathConstants<float>::pi - 0.9f;

    juce::Path icon;
    for (const auto offset : { 0.0f, MathConstants<float>::pi })
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start + offset, start + offset + span, true);
        icon.addPath (outlineOf (arc, 1.8f));

        // Arrow head at the clockwise end, pointing along the circle.
        const auto end = start + offset + span;
        const auto tip = onCircle (centre, radius, end + 0.55f);
        const auto outer = onCircle (centre, radius + 2.6f, end);
        const auto inner = onCircle (centre, radius - 2.6f, end);
        icon.addTriangle (outer, tip, inner);
    }

    icon.applyTransform (icon.getTransformToScaleToFit (0.0f, 0.0f, 16.0f, 16.0f, true));
    return icon;
}

juce::MemoryBlock ResourceArt::serialise (const juce::Path& path)
{
    juce::MemoryOutputStream stream;
    path.writePathToStream (stream);
    return stream.getMemoryBlock();
}
