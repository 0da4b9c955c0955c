/*
 * Feeds the spectrogram synthetic magnitudes whose level encodes the slice or bin they came from,
 * then reads the picture back to see which one each pixel shows. With the grey ramp over -100 to 0
 * dB, brightness times 100 is the level plus 100, so a pixel can be decoded without knowing the
 * drawing code. The remaining tests cover awkward sizes and steps, and hovering while another
 * thread holds the picture's lock.
 */
#include "velk/visualisation/SpectrogramComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using juce::velk::SpectrogramComponent;

namespace
{
    // Builds a plain move without button, click or drag, for passing straight to the component's
    // handlers. The position is relative to that component.
    juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 0,
                                 false);
    }

    /** A grey ramp: level -100 dB is black, 0 dB white, so each grey names a level. */
    juce::ColourGradient greys()
    {
        return { juce::Colours::black, 0.0f, 0.0f, juce::Colours::white, 0.0f, 1.0f, false };
    }

    /** The magnitude whose level is `level` dB (levels are twice the amplitude in dB). */
    float magnitudeFor (double level) { return (float) std::pow (10.0, level / 40.0); }

    // Slices are the buffer's channels and bins its samples, so the first index is time and the
    // second frequency.
    juce::AudioBuffer<float> filled (int slices, int bins, const std::function<float (int, int)>& value)
    {
        juce::AudioBuffer<float> buffer (slices, bins);
        for (int s = 0; s < slices; ++s)
            for (int b = 0; b < bins; ++b)
                buffer.setSample (s, b, value (s, b));
        return buffer;
    }

    // Makes the lock reachable so that the hover test can hold it the way a rebuild would.
    class TestSpectrogram : public SpectrogramComponent
    {
    public:
        using SpectrogramComponent::imageLock;
    };
} // namespace

TEST (SpectrogramComponent, LevelPicksItsColourFromTheGradient)
{
    // 0.1 is -20 dB as an amplitude and doubled gives -40. The last check, 1e-9, is -180 dB, held
    // at -100 before doubling; zero and NaN end on the same floor.
    EXPECT_NEAR (SpectrogramComponent::levelOf (0.1f), -40.0, 1.0e-5);
    EXPECT_EQ (SpectrogramComponent::levelOf (0.0f), -200.0);
    EXPECT_EQ (SpectrogramComponent::levelOf (std::numeric_limits<float>::quiet_NaN()), -200.0);
    EXPECT_EQ (SpectrogramComponent::levelOf (1.0e-9f), -200.0); // floored at 2 x -100

    juce::ColourGradient gradient (juce::Colour (0xffff0000), 0.0f, 0.0f, juce::Colour (0xff0000ff), 0.0f, 1.0f, false);
    gradient.addColour (0.5, juce::Colour (0xff00ff00));

    SpectrogramComponent spectrogram;
    spectrogram.setGradient (gradient);
    spectrogram.setDecibelRange (-100.0, 0.0, 20.0);
    spectrogram.setSize (300, 200);
    spectrogram.setMagnitudes (filled (4, 513, [] (int, int) { return 0.1f; }), 44100.0, 1024);

    const auto image = spectrogram.getImage();
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 240, 160));
    // -40 dB in a range of -100 to 0 is (-40 + 100) / 100 = 0.6, a fifth of the way from the green
    // stop at 0.5 to the blue one at 1.0.
    const auto expected = gradient.getColourAtPosition (0.6);
    EXPECT_EQ (expected.getARGB(), 0xff00cc32u);

    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 239, 159 }, std::pair { 120, 80 } })
        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), expected.getARGB()) << x << ", " << y;
}

TEST (SpectrogramComponent, ColumnsPickSlicesAndRowsPickBins)
{
    // Slice s reads -100 + 10 s dB in every bin: each column's grey names its slice.
    constexpr int slices = 9;
    const auto bySlice = filled (slices, 33, [] (int s, int) { return magnitudeFor (-100.0 + 10.0 * s); });
    // Undoes the ramp: slice 3 is at -70 dB, brightness 0.3, which gives 30 / 10 = 3. Rounding
    // absorbs the 8 bit grey steps.
    const auto sliceAt = [] (juce::Colour c) { return juce::roundToInt ((c.getBrightness() * 100.0) / 10.0); };

    for (const auto combine : { false, true })
    {
        SpectrogramComponent spectrogram;
        spectrogram.setGradient (greys());
        spectrogram.setCombineSlices (combine);
        spectrogram.setFrequencyRange (0.0, 24000.0, 4000.0);
        spectrogram.setSize (60 + 13, 40 + 5); // 13 columns over the 7 slices shown
        spectrogram.setMagnitudes (bySlice, 48000.0, 64);
        const auto image = spectrogram.getImage();

        for (int j = 0; j < 13; ++j)
        {
            const auto shown = sliceAt (image.getPixelAt (j, 2));

            if (! combine)
            {
                // Integer division rounds down: column 5 shows 35 / 12 = 2 and the last column 84
                // / 12 = 7.
                EXPECT_EQ (shown, j * 7 / 12) << "column " << j;
                continue;
            }

            // Each column combines the slices from the previous column's end up to its own,
            // exclusive. The ends for columns 0 to 3 are 0, 1, 1 and 2, so column 1 holds slice 0,
            // column 3 holds slice 1, and columns 0 and 2 hold none.
            const auto end = [] (int column) { return std::min ((int) std::nearbyint ((column + 0.5) * 7.0 / 12.0), 7); };
            const auto first = j == 0 ? 0 : end (j - 1);
            const auto last = end (j) - 1;

            if (last < first)
            {
                EXPECT_EQ (image.getPixelAt (j, 2), juce::Colours::black) << "empty column " << j;
            }
            else
            {
                EXPECT_EQ (shown, last) << "column " << j; // the loudest slice is the latest here
            }
        }
    }

    // Bin b reads -100 + 3 b dB: each row's grey names its bin. Up to 1.5 x Nyquist,
    // so the upper third of the rows has no bin and shows the floor.
    SpectrogramComponent spectrogram;
    spectrogram.setGradient (greys());
    spectrogram.setFrequencyRange (0.0, 36000.0, 4000.0);
    spectrogram.setSize (60 + 4, 40 + 49);
    spectrogram.setMagnitudes (filled (3, 33, [] (int, int b) { return magnitudeFor (-100.0 + 3.0 * b); }), 48000.0, 64);
    const auto image = spectrogram.getImage();

    for (int l = 0; l < 49; ++l)
    {
        // A row spans 36000 / 48 = 750 Hz and a bin 24000 / 32 = 750 Hz, so row l reads bin l, and
        // rows 33 to 48 lie past the last bin.
        const auto bin = (int) std::nearbyint (36000.0 * l / 48.0 / 24000.0 * 32.0);
        // Frequency rises upwards while image rows count downwards, so l = 0 is the bottom row,
        // 48.
        const auto grey = image.getPixelAt (1, 48 - l);

        if (bin > 32)
        {
            EXPECT_EQ (grey, juce::Colours::black) << "row " << l;
        }
        else
        {
            // Bins are 3 apart on this scale and one 8 bit grey step is about 0.4, so 0.6 allows
            // for rounding but not for a neighbouring bin.
            EXPECT_NEAR (grey.getBrightness() * 100.0f, 3.0f * (float) bin, 0.6f) << "row " << l;
        }
    }
}

TEST (SpectrogramComponent, DegenerateShapesDrawSafely)
{
    struct Case { const char* what; int slices, bins; juce::Point<int> size; double rate; int fftSize; double minHz; };
    // The sizes 61 and 41 leave one column or one row once the margins of 60 and 40 are taken off.
    const Case cases[] {
        { "no slices", 0, 33, { 200, 100 }, 48000.0, 64, 0.0 },
        { "one slice", 1, 33, { 200, 100 }, 48000.0, 64, 0.0 },
        { "two slices", 2, 33, { 200, 100 }, 48000.0, 64, 0.0 },
        { "one column", 5, 33, { 61, 100 }, 48000.0, 64, 0.0 },
        { "one row", 5, 33, { 200, 41 }, 48000.0, 64, 0.0 },
        { "no bins", 5, 0, { 200, 100 }, 48000.0, 64, 0.0 },
        { "rate 0", 5, 33, { 200, 100 }, 0.0, 64, 0.0 },
        { "negative frequencies", 5, 33, { 200, 100 }, 48000.0, 64, -30000.0 },
        { "huge transform", 5, 33, { 200, 100 }, 48000.0, 1 << 30, 0.0 },
    };

    for (const auto combine : { false, true })
    {
        for (const auto& c : cases)
        {
            SpectrogramComponent spectrogram;
            spectrogram.setCombineSlices (combine);
            spectrogram.setFrequencyRange (c.minHz, 24000.0, 4000.0);
            spectrogram.setSize (c.size.x, c.size.y);
            spectrogram.setMagnitudes (filled (c.slices, c.bins, [] (int, int) { return 0.5f; }), c.rate, c.fftSize);
            // The picture's size follows from the component alone, so even without slices or bins
            // it exists at full size.
            EXPECT_EQ (spectrogram.getImage().getBounds(), juce::Rectangle<int> (c.size.x - 60, c.size.y - 40)) << c.what;
        }
    }

    // Smaller than the margins: no picture, and painting draws no picture.
    for (const auto size : { juce::Point<int> { 60, 200 }, juce::Point<int> { 200, 40 }, juce::Point<int> { 10, 10 } })
    {
        SpectrogramComponent spectrogram;
        spectrogram.setSize (size.x, size.y);
        spectrogram.setMagnitudes (filled (4, 33, [] (int, int) { return 0.5f; }), 48000.0, 64);
        EXPECT_FALSE (spectrogram.getImage().isValid());
        juce::Image canvas (juce::Image::ARGB, size.x, size.y, true);
        juce::Graphics g (canvas);
        spectrogram.paint (g);
    }
}

TEST (SpectrogramComponent, TickStepsThatCannotAdvanceDrawNoTicks)
{
    struct Case { const char* what; double step; juce::Point<int> size; };
    const Case cases[] {
        { "zero step", 0.0, { 400, 300 } },
        { "negative step", -1.0, { 400, 300 } },
        { "NaN step", std::numeric_limits<double>::quiet_NaN(), { 400, 300 } },
        { "step finer than a pixel", 1.0e-9, { 400, 300 } },
        { "plot one pixel across", 0.2, { 131, 61 } },
    };

    for (const auto& c : cases)
    {
        SpectrogramComponent spectrogram;
        spectrogram.setSize (c.size.x, c.size.y);
        // The same step goes to the time, frequency and level axes, so each tick loop meets the
        // bad value.
        spectrogram.setTimeRange (0.0, 1.0, c.step);
        spectrogram.setFrequencyRange (0.0, 24000.0, c.step);
        spectrogram.setDecibelRange (-100.0, 0.0, c.step);
        spectrogram.setMagnitudes (filled (4, 33, [] (int, int) { return 0.5f; }), 48000.0, 64);

        juce::Image canvas (juce::Image::ARGB, c.size.x, c.size.y, true);
        juce::Graphics g (canvas);
        spectrogram.paint (g);

        // No tick label under the plot: the strip below it stays empty.
        const auto plot = spectrogram.getLayout().plot;
        auto ink = 0;
        // Starts one row below the plot's lower edge and covers the 19 rows where time labels
        // would go. The canvas began transparent, so any alpha is ink.
        for (int y = plot.getBottom() + 1; y < plot.getBottom() + 20; ++y)
            for (int x = 0; x < c.size.x; ++x)
                ink += canvas.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_EQ (ink, 0) << c.what;
    }

    // A plot one pixel across really is one pixel across.
    SpectrogramComponent narrow;
    narrow.setSize (131, 61);
    // The layout sets aside 130 x 60 pixels around the plot, whereas the pictures above are only
    // 60 x 40 smaller than the component, so the two sizes are not interchangeable.
    EXPECT_EQ (narrow.getLayout().plot, juce::Rectangle<int> (40, 20, 1, 1));
}

TEST (SpectrogramComponent, HoverReadsTheLevelUnderTheMouse)
{
    TestSpectrogram spectrogram;
    spectrogram.setGradient (greys());
    spectrogram.setHoverEnabled (true);
    spectrogram.setSize (400, 300);
    spectrogram.setMagnitudes (filled (4, 33, [] (int, int) { return 0.1f; }), 48000.0, 64);
    const auto plot = spectrogram.getLayout().plot;

    spectrogram.mouseMove (mouseAt (spectrogram, plot.getCentre().toFloat()));
    EXPECT_NEAR (spectrogram.getHoverDecibels(), -40.0, 0.5);

    spectrogram.mouseMove (mouseAt (spectrogram, { 2.0f, 2.0f }));
    // -300 stands for no reading; it lies below the -200 floor of levelOf, so it cannot be
    // mistaken for a measured level.
    EXPECT_EQ (spectrogram.getHoverDecibels(), -300.0);

    spectrogram.mouseMove (mouseAt (spectrogram, plot.getCentre().toFloat()));
    spectrogram.mouseExit (mouseAt (spectrogram, { 2.0f, 2.0f }));
    EXPECT_EQ (spectrogram.getHoverDecibels(), -300.0);

    // While a rebuild holds the picture, a hover keeps the last value.
    std::atomic<bool> held { false }, release { false };
    // The lock must be held by another thread: juce::CriticalSection is re-entrant, so the test's
    // own thread would pass straight through it.
    std::thread rebuild ([&]
    {
        const juce::ScopedLock guard (spectrogram.imageLock);
        // Set only once the lock is taken, so the wait below cannot end too early.
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();

    // The mouse is back over the plot, where a reading would give about -40, so -300 shows that
    // the old value was kept. A hover that waited for the lock would hang, as release is set only
    // after this call.
    spectrogram.mouseMove (mouseAt (spectrogram, plot.getCentre().toFloat()));
    EXPECT_EQ (spectrogram.getHoverDecibels(), -300.0);
    release = true;
    // Joined before the flags and the spectrogram go out of scope, since the thread uses them by
    // reference.
    rebuild.join();
}
