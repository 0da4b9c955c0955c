/*
 * Checks a titled section component in two respects: showing or hiding it also shows or hides the
 * panels registered with it, and its title is drawn only inside a strip at the top. The first test
 * reads nothing but visibility flags and the panel list. The second paints into off-screen images
 * and counts or compares pixels, so it does not depend on the exact shapes of the glyphs.
 */
#include "velk/interface/SuperPluginLayoutComponent.h"

#include <gtest/gtest.h>

#include <memory>

using juce::velk::SuperPluginLayoutComponent;

namespace
{
    // Calls paint directly, so the image holds what the component itself draws and none of its
    // children. It starts fully transparent, so a pixel with non-zero alpha was drawn.
    juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paint (g);
        return image;
    }

    int count (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
} // namespace

TEST (SuperPluginLayoutComponent, HidingAndShowingCarriesEveryRegisteredPanel)
{
    juce::Component editor;
    SuperPluginLayoutComponent section ("Dynamics");
    juce::Component child, sibling;
    auto doomed = std::make_unique<juce::Component>();

    editor.addAndMakeVisible (section);
    section.addAndMakeVisible (child);
    editor.addAndMakeVisible (sibling); // not a child of the section
    section.addPanel (&child);
    section.addPanel (&sibling);
    // Registering a panel again must not add a second entry: the list expected below holds sibling
    // once.
    section.addPanel (&sibling);
    section.addPanel (doomed.get());
    section.addPanel (nullptr);
    doomed.reset(); // a panel that goes away while registered is skipped

    EXPECT_EQ (section.getPanels(), (juce::Array<juce::Component*> { &child, &sibling }));

    section.setVisible (false);
    EXPECT_FALSE (section.isVisible());
    EXPECT_FALSE (child.isVisible());
    EXPECT_FALSE (sibling.isVisible());

    section.setVisible (true);
    EXPECT_TRUE (section.isVisible());
    EXPECT_TRUE (child.isVisible());
    EXPECT_TRUE (sibling.isVisible());

    // Once removed, sibling keeps the visible state it had, while child, still registered, follows
    // the section.
    section.removePanel (&sibling);
    section.setVisible (false);
    EXPECT_TRUE (sibling.isVisible());
    EXPECT_FALSE (child.isVisible());
}

TEST (SuperPluginLayoutComponent, TitleUsesTheLookAndFeelColourWithinItsStrip)
{
    juce::LookAndFeel_V4 look;
    look.setColour (juce::Label::textColourId, juce::Colour (0xff00ff00));

    SuperPluginLayoutComponent section ("Modulation", 20);
    section.setLookAndFeel (&look);
    section.setColour (juce::Label::textColourId, juce::Colour (0xffff0000)); // not this one
    section.setSize (300, 80);

    const auto image = render (section);
    // Edge pixels of the text can be partly transparent, so the tests look at the channels and not
    // for one exact colour.
    const auto green = [] (juce::Colour c) { return c.getAlpha() > 0 && c.getGreen() > 0 && c.getRed() == 0; };
    const auto red = [] (juce::Colour c) { return c.getAlpha() > 0 && c.getRed() > 0; };
    EXPECT_GT (count (image, green), 20);
    EXPECT_EQ (count (image, red), 0);
    EXPECT_EQ (count (image.getClippedImage ({ 0, 20, 300, 60 }), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);

    // A strip taller than the section uses the whole section.
    section.setSize (300, 12);
    const auto whole = render (section);
    // The section is 12 high here, so title heights of 20, 1000 and 12 all come down to the same
    // 12 rows.
    section.setTitleHeight (1000);
    EXPECT_TRUE (sameImages (render (section), whole));
    section.setTitleHeight (12);
    EXPECT_TRUE (sameImages (render (section), whole));

    section.setSectionTitle ({});
    EXPECT_EQ (count (render (section), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
    section.setLookAndFeel (nullptr);
}
