#include "editor/WaveformDisplay.h"

#include <gtest/gtest.h>

namespace
{
    /**
        A display laid out at width x height, with one point per sample and one
        point per pixel column, fed a four-channel stream: channel 0 onsets,
        2 attack, 3 sustain.
    */
    struct ShownDisplay
    {
        ShownDisplay (int width, int height)
        {
            auto s = display.getSettings();
            s.sampleFifoLengthInMs = false;
            s.sampleFifoLength = width;
            display.setSettings (s);
            display.setSamplesPerPoint (1.0f);
            display.prepare (48000.0, 512, true);
            display.setSize (width, height);
            display.prepareFrameFifos();
            display.startRendering();
            display.setVisible (true);
            stream.setSize (4, width);
            stream.clear();
        }

        juce::Image show()
        {
            display.pushBuffer (juce::dsp::AudioBlock<const float> (stream), 1.0f);
            display.handleAsyncUpdate();
            juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
            juce::Graphics g (image);
            display.paint (g);
            return image;
        }

        WaveformDisplay display;
        juce::AudioBuffer<float> stream;
    };

    int rowsCoveredInColumn (const juce::Image& image, int x)
    {
        int rows = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            rows += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return rows;
    }

    /** Colours compared channel by channel, allowing for premultiplied storage. */
    ::testing::AssertionResult isColour (juce::Colour actual, juce::uint32 expected)
    {
        const juce::Colour wanted (expected);
        const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };

        if (close (actual.getAlpha(), wanted.getAlpha()) && close (actual.getRed(), wanted.getRed())
            && close (actual.getGreen(), wanted.getGreen()) && close (actual.getBlue(), wanted.getBlue()))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not "
                                             << wanted.toDisplayString (true);
    }

    bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
} // namespace

TEST (WaveformDisplay, CurvesRestOnTheBaselineTenDesignUnitsAboveTheFoot)
{
    struct Case { int width, height, baseline; };
    for (const auto c : { Case { 384, 123, 113 }, Case { 768, 246, 226 } })
    {
        ShownDisplay shown (c.width, c.height);
        const auto image = shown.show(); // silence: both curves on the baseline

        const auto x = c.width / 2;
        EXPECT_GT (image.getPixelAt (x, c.baseline - 1).getAlpha(), 0) << c.width;
        EXPECT_EQ (image.getPixelAt (x, c.baseline - 1 - c.width / 384 * 2).getAlpha(), 0) << c.width;
        EXPECT_EQ (image.getPixelAt (x, c.baseline + c.width / 384 * 2).getAlpha(), 0) << c.width;
        // The stroke is 2 units thick: 2 px at 384, 4 px at 768.
        EXPECT_EQ (rowsCoveredInColumn (image, x), 2 * c.width / 384) << c.width;
    }
}

TEST (WaveformDisplay, SustainIsDrawnOverAttack)
{
    ShownDisplay shown (384, 123);
    for (int i = 0; i < 384; ++i)
    {
        shown.stream.setSample (2, i, 0.5f);
        shown.stream.setSample (3, i, i < 192 ? 0.5f : 0.25f);
    }
    const auto image = shown.show();
    const auto halfway = 113 - 57; // b - b x 0.5, rounded up into the pixel below the line centre

    EXPECT_TRUE (isColour (image.getPixelAt (300, halfway), 0xe6ffb6ad));   // attack alone
    EXPECT_TRUE (isColour (image.getPixelAt (300, 113 - 29), 0xe6aed1fe)); // sustain alone

    const auto overlap = image.getPixelAt (100, halfway);
    EXPECT_GT (overlap.getAlpha(), 0xe6); // two layers
    EXPECT_GT (overlap.getBlue(), overlap.getRed()); // the sustain layer on top
}

TEST (WaveformDisplay, OnsetsDrawMarkersFromTheBaselineToTheTop)
{
    ShownDisplay shown (384, 123);
    shown.stream.setSample (0, 100, 1.0f);
    shown.stream.setSample (0, 250, 0.0f);
    shown.stream.setSample (0, 300, -1.0f); // no marker for 0 or less
    const auto image = shown.show();

    for (const auto y : { 0, 60, 110 })
        EXPECT_TRUE (isColour (image.getPixelAt (100, y), 0xff363638)) << y;
    EXPECT_EQ (image.getPixelAt (99, 60).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (101, 60).getAlpha(), 0);
    EXPECT_EQ (rowsCoveredInColumn (image, 250), 2);
    EXPECT_EQ (rowsCoveredInColumn (image, 300), 2);
}

TEST (WaveformDisplay, TheNewestPointIsAtTheRightEdge)
{
    ShownDisplay shown (384, 123);
    shown.stream.setSample (3, 383, 1.0f); // only the newest sustain point rises to the top
    const auto image = shown.show();

    EXPECT_GT (image.getPixelAt (383, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (300, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 5).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (0, 112).getAlpha(), 0); // the oldest point on the baseline at the left edge
}

TEST (WaveformDisplay, NothingIsDrawnWithoutAFrameOfAtLeastTwoPoints)
{
    {
        WaveformDisplay unprepared; // no prepare: no frame at all
        unprepared.setSize (384, 123);
        unprepared.prepareFrameFifos();
        unprepared.startRendering();
        juce::Image image (juce::Image::ARGB, 384, 123, true);
        juce::Graphics g (image);
        unprepared.paint (g);
        EXPECT_TRUE (isBlank (image));
    }

    ShownDisplay onePoint (1, 40);
    onePoint.stream.setSample (2, 0, 1.0f);
    EXPECT_TRUE (isBlank (onePoint.show()));
}
