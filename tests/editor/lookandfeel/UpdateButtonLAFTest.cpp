/*
 * Paints the update button at a square and a wide size and checks the icon's colour, its centring
 * and that toggle, hover and press leave the image unchanged. One look and one button serve all
 * sizes, so the toggle state is put back after each pass, and a button of zero size comes last.
 */
#include "editor/lookandfeel/UpdateButtonLAF.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <utility>

TEST (UpdateButtonLAF, FitsTheIconInLightGreyWhateverTheState)
{
    UpdateButtonLAF look;
    juce::ToggleButton button;

    for (const auto& [width, height] : { std::pair { 20, 20 }, std::pair { 40, 20 } })
    {
        button.setSize (width, height);
        const auto paint = [&] (bool highlighted, bool down)
        {
            return paintImage (width, height, [&] (juce::Graphics& g) { look.drawToggleButton (g, button, highlighted, down); });
        };

        const auto image = paint (false, false);
        EXPECT_FALSE (isBlank (image));

        // Every drawn pixel is the icon's grey; the square icon is centred, so a
        // wide button leaves its sides clear.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Pixels at alpha 250 or less are skipped, since antialiased edges may not match
                // the full colour.
                if (image.getPixelAt (x, y).getAlpha() > 250)
                {
                    ASSERT_TRUE (pixelIs (image, x, y, juce::Colour (0xffc3c3c3)));
                }
            }

        if (width > height)
        {
            // At 40 x 20 the icon spans x 10 to 30. The left strip covers x 0 to 8, leaving one
            // pixel for a soft edge.
            EXPECT_EQ (maxAlphaIn (image, { 0, 0, (width - height) / 2 - 1, height }), 0);
            EXPECT_EQ (maxAlphaIn (image, { (width + height) / 2 + 1, 0, width, height }), 0);
        }

        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (sameImage (paint (true, true), image));
        button.setToggleState (false, juce::dontSendNotification);
    }

    // The canvas stays 1 x 1 although the button is empty, so there is a pixel in which stray
    // drawing would show.
    button.setSize (0, 0);
    EXPECT_TRUE (isBlank (paintImage (1, 1, [&] (juce::Graphics& g) { look.drawToggleButton (g, button, false, false); })));
}
