/*
 * Checks the about page mostly by painting it into an image and examining the pixels, with no
 * window on the desktop. Positions are given in units of a 960 by 640 page and multiplied where a
 * larger page is tested. Areas are judged either by counting the pixels that differ from the panel
 * colour or by comparing cropped pieces exactly. The last test paints nothing and sends clicks
 * straight to the page's mouse handler.
 */
#include "editor/AboutTab.h"
#include "resources/EmbeddedFonts.h"
#include "support/MouseEvents.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

namespace
{
    // The image takes the page's size, so the page must be sized before this is called.
    juce::Image paintPage (AboutTab& page)
    {
        return paintImage (page.getWidth(), page.getHeight(), [&] (juce::Graphics& g) { page.paint (g); });
    }

    /** Pixels of the area that differ from the colour (text, logo). */
    int inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! pixelIs (image, x, y, background))
                    ++count;
        return count;
    }

    // A clipped image shares its pixels with the source; the copy makes the piece independent.
    juce::Image crop (const juce::Image& image, juce::Rectangle<int> area)
    {
        return image.getClippedImage (area).createCopy();
    }

    const juce::Colour panel { AboutTab::panelColour };
} // namespace

TEST (AboutTab, PanelGeometryFollowsThePageSize)
{
    AboutTab page;

    page.setSize (960, 640);
    const auto area = page.getPanelArea();
    // The panel is centred across the page: (960 - 250) / 2 = 355. It is not centred vertically,
    // as its middle lies near 271 and the page's at 320.
    EXPECT_FLOAT_EQ (area.getX(), 355.0f);
    EXPECT_NEAR (area.getY(), 96.3333f, 1.0e-4);
    EXPECT_FLOAT_EQ (area.getWidth(), 250.0f);
    EXPECT_FLOAT_EQ (area.getHeight(), 350.0f);

    page.setSize (1920, 1280);
    const auto doubled = page.getPanelArea();
    EXPECT_FLOAT_EQ (doubled.getX(), 710.0f);
    EXPECT_NEAR (doubled.getY(), 192.6667f, 1.0e-4);
    EXPECT_FLOAT_EQ (doubled.getWidth(), 500.0f);
    EXPECT_FLOAT_EQ (doubled.getHeight(), 700.0f);
}

TEST (AboutTab, DimsTheWindowAndDrawsThePanelLogoAndTexts)
{
    // At scale 2 lengths double and areas grow fourfold, so the least ink asked of the logo rises
    // from 200 to 800 pixels.
    for (const auto scale : { 1, 2 })
    {
        AboutTab page;
        page.setSize (960 * scale, 640 * scale);
        const auto image = paintPage (page);
        const auto at = [scale] (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h) * scale; };

        EXPECT_TRUE (pixelIs (image, 5 * scale, 5 * scale, juce::Colour (AboutTab::shadeColour))) << scale;
        // Five units left of the panel's edge at 355, so the shade must reach close to the panel.
        EXPECT_TRUE (pixelIs (image, 350 * scale, 300 * scale, juce::Colour (AboutTab::shadeColour))) << scale;
        EXPECT_TRUE (pixelIs (image, 362 * scale, 110 * scale, panel)) << scale;

        // The logo fills part of its 68-unit box and nothing strays beside it.
        EXPECT_GT (inkIn (image, at (446, 130, 68, 67), panel), 200 * scale * scale) << scale;
        EXPECT_EQ (inkIn (image, at (360, 130, 80, 67), panel), 0) << scale;

        // Version line, the three credited rows and the title carry text.
        EXPECT_GT (inkIn (image, at (355, 220, 250, 14), panel), 0) << scale;
        // Rows are 17 units apart, so a fourth would start at 310, the strip checked to be clear
        // below.
        for (const auto rowTop : { 259, 276, 293 })
        {
            EXPECT_GT (inkIn (image, at (380, rowTop, 100, 13), panel), 0) << scale << " caption " << rowTop;
            EXPECT_GT (inkIn (image, at (480, rowTop, 120, 13), panel), 0) << scale << " name " << rowTop;
        }
        EXPECT_GT (inkIn (image, at (355, 376, 250, 18), panel), 0) << scale;

        // Row 3 and the gaps around the texts stay clear.
        EXPECT_EQ (inkIn (image, at (360, 310, 240, 13), panel), 0) << scale;
        // Covers 330 to 370, between the end of the empty row at 323 and the title's area at 376.
        EXPECT_EQ (inkIn (image, at (360, 330, 240, 40), panel), 0) << scale;
    }
}

TEST (AboutTab, TheMakerIsCreditedInTheFirstThreeRows)
{
    AboutTab page;
    page.setSize (960, 640);
    const auto image = paintPage (page);

    // The name column starts at the centre line; every credited row shows the
    // same name, drawn pixel for pixel alike 17 units apart.
    const auto row0 = crop (image, { 480, 259, 125, 13 });
    EXPECT_TRUE (sameImage (row0, crop (image, { 480, 276, 125, 13 })));
    EXPECT_TRUE (sameImage (row0, crop (image, { 480, 293, 125, 13 })));

    // The name is " Ostrelmarque" in the regular face at 15 units.
    juce::Image reference (juce::Image::ARGB, 125, 13, true);
    {
        // The block ends the graphics context before the image is compared.
        juce::Graphics g (reference);
        g.setColour (panel);
        // Text edges blend with what lies beneath, so the reference needs the panel colour under
        // it to match pixel for pixel.
        g.fillAll();
        g.setColour (juce::Colour (AboutTab::textColour));
        g.setFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::proxima, 15.0f, 0.04f));
        // The rectangle is far wider than the 125 pixel image, so the name is not shortened with
        // an ellipsis to fit.
        g.drawText (" Ostrelmarque", juce::Rectangle<int> (0, 0, 480, 13), juce::Justification::centredLeft, true);
    }
    EXPECT_TRUE (sameImage (row0, reference));
}

TEST (AboutTab, RepeatedPaintsFitTheLogoAgain)
{
    AboutTab page;
    page.setSize (1920, 1280);
    // The picture is dropped; this paint is here for whatever the page might keep from it, which
    // must not show after the resize.
    paintPage (page);
    page.setSize (960, 640);
    const auto afterResize = paintPage (page);

    AboutTab fresh;
    fresh.setSize (960, 640);
    EXPECT_TRUE (sameImage (afterResize, paintPage (fresh)));
}

TEST (AboutTab, AClickAnywhereHidesThePage)
{
    juce::Component window;
    window.setSize (960, 640);
    AboutTab page;
    window.addChildComponent (page);
    page.setBounds (window.getLocalBounds());

    // The first point lies in the shade, the second inside the panel.
    for (const auto point : { juce::Point<float> (10.0f, 10.0f), juce::Point<float> (480.0f, 300.0f) })
    {
        // Shown again on each pass, as the click before has hidden it and the check would
        // otherwise prove nothing.
        page.setVisible (true);
        page.mouseUp (makeMouseEvent (page, point));
        EXPECT_FALSE (page.isVisible());
    }

    // A click on a page already hidden leaves it hidden.
    page.mouseUp (makeMouseEvent (page, { 1.0f, 1.0f }));
    EXPECT_FALSE (page.isVisible());
}
