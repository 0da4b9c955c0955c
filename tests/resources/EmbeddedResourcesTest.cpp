/*
 * Checks the fonts and icon paths embedded in the program by drawing and measuring them, with no
 * stored reference images. The glyph test renders text off screen and compares pictures. The
 * second font test compares typeface identity and text widths. The icon test measures path bounds
 * against nominal frames, then alters one decoded path to see that the next is untouched.
 */
#include "resources/EmbeddedFonts.h"
#include "resources/EmbeddedPaths.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Face = EmbeddedFonts::Face;

    // The canvas size, colour, height and baseline are fixed, so two results differ only through
    // the font or the text and can be compared pixel by pixel.
    juce::Image drawText (const juce::Font& font, const juce::String& text)
    {
        return paintImage (120, 60, [&] (juce::Graphics& g)
                           {
                               g.setColour (juce::Colours::white);
                               g.setFont (font.withHeight (40.0f));
                               g.drawSingleLineText (text, 10, 45);
                           });
    }
} // namespace

TEST (EmbeddedFonts, EveryFaceDrawsRealGlyphs)
{
    // An embedded typeface has no fallback: a glyph it lacks draws the .notdef
    // box. A real letter must look different from a private-use character.
    for (const auto face : { Face::gothamLight, Face::gothamBook, Face::gothamMedium, Face::gothamBold, Face::proxima,
                             Face::proximaBold, Face::segoeUI })
    {
        const auto typeface = EmbeddedFonts::getTypeface (face);
        ASSERT_NE (typeface, nullptr);

        const juce::Font font (typeface);
        // Drawn once per face, as the picture of a missing glyph that the three real characters
        // are compared with.
        const auto missing = drawText (font, juce::String::charToString ((juce::juce_wchar) 0xe123));
        for (const auto* text : { "A", "k", "7" })
        {
            const auto glyph = drawText (font, text);
            EXPECT_FALSE (isBlank (glyph)) << (int) face << text;
            EXPECT_FALSE (sameImage (glyph, missing)) << (int) face << text;
        }
    }
}

TEST (EmbeddedFonts, OneTypefacePerFaceWithWeightsInOrder)
{
    // Compares the typeface pointers, so a second request for a face must return the same object,
    // not an equal copy.
    EXPECT_EQ (EmbeddedFonts::getTypeface (Face::gothamMedium), EmbeddedFonts::getTypeface (Face::gothamMedium));
    EXPECT_NE (EmbeddedFonts::getTypeface (Face::gothamMedium), EmbeddedFonts::getTypeface (Face::gothamBold));

    const auto font = EmbeddedFonts::makeFont (Face::proxima, 14.0f, 0.04f);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.04f);

    // Text and height are the same for each face, so a wider result can only come from the face.
    // Two weights swapped in the table would break the order below.
    const auto width = [] (Face face) { return EmbeddedFonts::makeFont (face, 40.0f).getStringWidthFloat ("Kalvora 25"); };
    EXPECT_LT (width (Face::gothamLight), width (Face::gothamBook));
    EXPECT_LT (width (Face::gothamBook), width (Face::gothamMedium));
    EXPECT_LT (width (Face::gothamMedium), width (Face::gothamBold));
    EXPECT_LT (width (Face::proxima), width (Face::proximaBold));
}

TEST (EmbeddedPaths, IconsFillTheirDesignFrames)
{
    struct Case
    {
        const char* name;
        juce::Path path;
        float width, height, tolerance;
        int minimumSubPaths;
    };

    const auto countSubPaths = [] (const juce::Path& path)
    {
        int count = 0;
        for (juce::Path::Iterator it (path); it.next();)
            count += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
        return count;
    };

    for (const auto& c : { Case { "logo", EmbeddedPaths::logo(), 22.0f, 22.0f, 0.5f, 3 },
                           Case { "power", EmbeddedPaths::powerIcon(), 16.0f, 17.0f, 0.1f, 2 },
                           Case { "menu", EmbeddedPaths::menuIcon(), 16.5f, 13.5f, 0.01f, 3 },
                           Case { "update", EmbeddedPaths::updateIcon(), 16.0f, 16.0f, 0.01f, 4 } })
    {
        // Within the frame, and touching it on at least one axis.
        const auto bounds = c.path.getBounds();
        EXPECT_LE (bounds.getWidth(), c.width + c.tolerance) << c.name;
        EXPECT_LE (bounds.getHeight(), c.height + c.tolerance) << c.name;
        // One axis is enough, since an icon that keeps its proportions may fall short on the
        // other. For "power", bounds of 15 by 17 pass through the height, while 15 by 16 fail.
        EXPECT_TRUE (std::abs (bounds.getWidth() - c.width) <= c.tolerance
                     || std::abs (bounds.getHeight() - c.height) <= c.tolerance)
            << c.name;
        EXPECT_GE (countSubPaths (c.path), c.minimumSubPaths) << c.name;
    }

    // Decoding gives each caller a path of its own.
    auto a = EmbeddedPaths::menuIcon();
    // Scaling by 0 collapses this path to a point. If callers shared one path, the width measured
    // next would be 0 instead of 16.5.
    a.applyTransform (juce::AffineTransform::scale (0.0f));
    EXPECT_NEAR (EmbeddedPaths::menuIcon().getBounds().getWidth(), 16.5f, 0.01f);
}
