#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

/** Paints into a fresh, fully transparent ARGB image of the given size (at least
    1 x 1) and returns it. */
inline juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

/** Succeeds when every channel of the pixel lies within tolerance of the
    expected colour's (anti-aliasing and premultiplied storage round a little). */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    // RGB of a nearly transparent pixel is meaningless after premultiplication.
    const auto compareRgb = expected.getAlpha() > 8;

    if (near (actual.getAlpha(), expected.getAlpha())
        && (! compareRgb
            || (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
                && near (actual.getBlue(), expected.getBlue()))))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x"
                                         << actual.toDisplayString (true) << ", expected 0x"
                                         << expected.toDisplayString (true);
}

/** True when no pixel of the image has any opacity. */
inline bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** True when both images have the same size and the same pixels. */
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** The largest alpha in a rectangle of the image. */
inline int maxAlphaIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());
    return result;
}
