/*
 * Checks an embedded icon font at three levels: the raw data, the shared typeface made from it,
 * and the pixels it draws. Icons are rendered white on a transparent image and compared by
 * counting differing pixels, both with the picture of a missing character and with a blank image.
 */
#include "velk/interface/FontAwesomeIcons.h"

#include <gtest/gtest.h>

using namespace juce::velk;

namespace
{
    juce::Image render (juce::juce_wchar codePoint)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (FontAwesomeIcons::getIconTypeface()).withHeight (32.0f));
        g.drawText (juce::String::charToString (codePoint), image.getBounds(), juce::Justification::centred, false);
        return image;
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return count;
    }
} // namespace

TEST (FontAwesomeIcons, EmbedsAnOpenTypeFont)
{
    // ASSERT ends the test here if the data is too short, before memcmp reads its first four
    // bytes.
    ASSERT_GT (FontAwesomeIcons::getIconFontDataSize(), 4u);
    EXPECT_EQ (std::memcmp (FontAwesomeIcons::getIconFontData(), "OTTO", 4), 0);
}

TEST (FontAwesomeIcons, EveryCallSharesOneTypeface)
{
    const auto first = FontAwesomeIcons::getIconTypeface();
    ASSERT_NE (first, nullptr);
    // The count is taken while only first is held in this test, so a second handle to the same
    // typeface must raise it by exactly one.
    const int references = first->getReferenceCount();

    const auto second = FontAwesomeIcons::getIconTypeface();
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (second->getReferenceCount(), references + 1);
}

TEST (FontAwesomeIcons, DrawsTheIconsTheEditorUses)
{
    // Two characters the icon font lacks both draw its .notdef box.
    const auto missing = render (0x0041);
    ASSERT_EQ (countDifferentPixels (missing, render (0xE000)), 0);

    for (const juce::juce_wchar icon : { 0xF00C, 0xF00D, 0xF021, 0xF0D9, 0xF0DA })
    {
        const auto image = render (icon);
        // Differing from the missing-character box shows that the font has the icon, and differing
        // from a blank image shows that something was drawn. Neither check would be enough alone.
        EXPECT_GT (countDifferentPixels (image, missing), 20) << std::hex << icon;
        EXPECT_GT (countDifferentPixels (image, juce::Image (juce::Image::ARGB, 40, 40, true)), 20) << std::hex << icon;
    }
}
