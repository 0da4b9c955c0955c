/*
 * Checks the spectrum analyser through a subclass that exposes its transform size, frame rings and
 * display points. Samples go in with pushSamples, handleAsyncUpdate turns them into a frame of
 * decibel levels in the ring, and newestSpectrum copies that frame out; injectSpectrum skips the
 * transform by writing levels into the same ring. updateDisplayPoints maps the newest frame onto a
 * logarithmic axis, and render paints the result. Pushed samples need a handleAsyncUpdate before
 * they are read, while an injected frame is read without one, so that no computed frame takes its
 * place.
 */
#include "velk/visualisation/SpectrumAnalyzerComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using juce::velk::SpectrumAnalyzerComponent;

namespace
{
    // A 1024-point transform at this rate has bins 46.875 Hz apart and ends at 24 kHz, bin 512;
    // the bin numbers in the tests follow from that.
    constexpr double rate = 48000.0;

    /** An analyser with near-instant ballistics, shown and rendering at 400 x 200. */
    class TestAnalyzer : public SpectrumAnalyzerComponent
    {
    public:
        TestAnalyzer (int points, float minHz, float maxHz, double windowSamples = 1024.0, int channels = 1)
            : SpectrumAnalyzerComponent (channels)
        {
            setDisplayPoints (points, minHz, maxHz);
            auto s = getSettings();
            s.sampleFifoLength = windowSamples;
            s.attackTime = 0.001f;
            s.releaseTime = 10.0f;
            setSettings (s);
            prepare (rate, 512, true);
            setSize (400, 200);
            prepareFrameFifos();
            startRendering();
            setVisible (true);
            handleAsyncUpdate(); // catches up with the new ring length once
        }

        // Stopped here and not left to the base destructor, so that rendering ends while the
        // paintSpectrum override still exists.
        ~TestAnalyzer() override { stopRendering(); }

        using SpectrumAnalyzerComponent::fftSize;
        using SpectrumAnalyzerComponent::frameFifos;
        using SpectrumAnalyzerComponent::pointLevels;
        using SpectrumAnalyzerComponent::pointPositions;
        using SpectrumAnalyzerComponent::spectrumBuffer;
        using SpectrumAnalyzerComponent::updateDisplayPoints;

        // The signal is asked for indices 0 to n - 1 on every call, so a second push starts the
        // waveform again instead of continuing it.
        void pushSamples (const std::function<float (int)>& signal, int n)
        {
            juce::AudioBuffer<float> block (1, n);
            for (int i = 0; i < n; ++i)
                block.setSample (0, i, signal (i));
            pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
        }

        /** Writes a spectrum straight into the frame ring as its newest frame. */
        void injectSpectrum (const std::function<float (int)>& level)
        {
            auto& fifo = *frameFifos[0];
            // The free span can wrap round the end of the ring: with first = 300, bin 299 goes to
            // start + 299 and bin 300 to index 0. finishedWrite has to follow the copy, as it
            // publishes the frame to readers.
            const auto span = fifo.prepareToWrite (fifo.windowSize);
            auto* ring = frameFifoBuffer.getWritePointer (0);
            for (int b = 0; b < span.total(); ++b)
                ring[b < span.first ? span.start + b : b - span.first] = level (b);
            fifo.finishedWrite (span.total());
        }

        std::vector<float> newestSpectrum()
        {
            auto& fifo = *frameFifos[0];
            const auto span = fifo.prepareToRead();
            const auto* ring = frameFifoBuffer.getReadPointer (0);
            // Joins the two pieces of a wrapped frame in bin order. This is a copy, so it stays
            // valid after finishedRead gives the span back.
            std::vector<float> levels (ring + span.start, ring + span.start + span.first);
            levels.insert (levels.end(), ring, ring + span.second);
            fifo.finishedRead();
            return levels;
        }

        juce::Image render()
        {
            // Starts fully transparent, so a pixel with alpha 0 is one that paint left alone. No
            // frame is built here, which keeps an injected spectrum the newest one.
            juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics g (image);
            paint (g);
            return image;
        }

        bool drawBars = false;

    protected:
        void paintSpectrum (juce::Graphics& g) override
        {
            if (drawBars)
                drawSpectrumBars (g);
            else
                drawSpectrumLine (g);
        }
    };

    // Makes a whole number of cycles in 1024 samples, so the tone falls on the centre of its bin:
    // bin 64 is 3000 Hz at 48 kHz.
    float sineOnBin (int bin, float amplitude, int i)
    {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / 1024.0);
    }
} // namespace

TEST (SpectrumAnalyzerComponent, TransformAndRingsFollowTheSampleWindow)
{
    struct Case { double window; int fftSize; };
    // The transform length is the window rounded up to a power of two: 2205 samples need 4096 and
    // 1000 need 1024, while 1024 and 1 stay as they are.
    for (const auto c : { Case { 1024.0, 1024 }, Case { 2205.0, 4096 }, Case { 1000.0, 1024 }, Case { 1.0, 1 } })
    {
        TestAnalyzer analyzer (8, 20.0f, 20000.0f, c.window);
        // Integer division covers the one-sample case: 1 / 2 + 1 is a single bin, and 1024 gives
        // 513.
        const auto bins = c.fftSize / 2 + 1;
        EXPECT_EQ (analyzer.fftSize, c.fftSize) << c.window;
        EXPECT_EQ (analyzer.frameFifos[0]->windowSize, bins) << c.window;
        EXPECT_EQ (analyzer.frameFifos[0]->capacity, 8 * bins) << c.window; // 4104 for 1024
        EXPECT_EQ (analyzer.spectrumBuffer.getNumSamples(), bins) << c.window;
    }
}

TEST (SpectrumAnalyzerComponent, SineOnABinReadsItsAmplitude)
{
    struct Case { int bin; float amplitude; double decibels; };
    // The expected level is 20 log10 of the amplitude, so 0.5 reads -6.0206 dB whichever bin the
    // tone is on.
    for (const auto c : { Case { 64, 1.0f, 0.0 }, Case { 16, 1.0f, 0.0 }, Case { 200, 0.5f, -6.0206 } })
    {
        TestAnalyzer analyzer (8, 20.0f, 20000.0f);
        analyzer.pushSamples ([&] (int i) { return sineOnBin (c.bin, c.amplitude, i); }, 1024);
        analyzer.handleAsyncUpdate();

        const auto spectrum = analyzer.newestSpectrum();
        ASSERT_EQ (spectrum.size(), 513u);
        EXPECT_NEAR (spectrum[(size_t) c.bin], c.decibels, 0.05) << c.bin;
        // Leakage must have died away eight bins from the tone: with bin 200 at -6.02 dB, bin 208
        // has to lie below -46.02 dB.
        EXPECT_LT (spectrum[(size_t) c.bin + 8], c.decibels - 40.0) << c.bin;
        EXPECT_GE (*std::min_element (spectrum.begin(), spectrum.end()), -160.0f);
    }

    // Silence reads the -160 dB floor in every bin.
    TestAnalyzer silent (8, 20.0f, 20000.0f);
    silent.handleAsyncUpdate();
    for (auto level : silent.newestSpectrum())
        EXPECT_EQ (level, -160.0f);
}

TEST (SpectrumAnalyzerComponent, ResetFramesReadMinus300)
{
    TestAnalyzer analyzer (8, 20.0f, 20000.0f);
    analyzer.pushSamples ([] (int i) { return sineOnBin (64, 1.0f, i); }, 1024);
    analyzer.handleAsyncUpdate();
    // Proves that the ring held a real level first; without this the check below could pass on a
    // ring that was never filled.
    ASSERT_GT (analyzer.newestSpectrum()[64], -1.0f);

    analyzer.resetFrameFifos();
    // A reset frame lies far below the -160 dB floor of a computed one, so an empty frame can be
    // told from a silent one.
    for (auto level : analyzer.newestSpectrum())
        EXPECT_EQ (level, -300.0f);
}

TEST (SpectrumAnalyzerComponent, PointsSitOnALogarithmicAxis)
{
    // 20 Hz and 20 kHz: both bands are wide and show their loudest bin.
    TestAnalyzer ends (2, 20.0f, 20000.0f);
    // The two bands meet at the geometric mean of 20 Hz and 20 kHz, 632.5 Hz or bin 13.49. Bin 5
    // can therefore reach only the first point, and the louder bin 300 only the second.
    ends.injectSpectrum ([] (int b) { return b == 300 ? -10.0f : b == 5 ? -20.0f : -100.0f; });
    ends.updateDisplayPoints();
    EXPECT_EQ (ends.pointPositions, (std::vector<float> { 0.0f, 1.0f }));
    EXPECT_FLOAT_EQ (ends.pointLevels[0][0], -20.0f); // bins 1 .. 13 around 20 Hz
    EXPECT_FLOAT_EQ (ends.pointLevels[0][1], -10.0f); // bins 14 .. 512 around 20 kHz

    // Dense points: narrow bands are interpolated, so a ramp over the bins
    // reads exactly where each point's frequency falls.
    constexpr int points = 512;
    TestAnalyzer dense (points, 100.0f, 20000.0f);
    dense.injectSpectrum ([] (int b) { return -100.0f + 0.1f * (float) b; });
    dense.updateDisplayPoints();

    // 512 points have 511 steps between them, so each frequency is 200^(1/511) = 1.0104 times the
    // one before.
    const auto ratio = std::pow (200.0, 1.0 / (points - 1));
    for (int j = 0; j < points; ++j)
    {
        const auto frequency = 100.0 * std::pow (ratio, j);
        const auto bin = frequency * 1024.0 / rate;
        EXPECT_FLOAT_EQ (dense.pointPositions[(size_t) j], (float) j / (points - 1));

        // The left side is the band's width in bins, about 0.0104 times its centre, so points up
        // to roughly bin 86 are compared. Point 0 is 100 Hz, bin 2.133, and must read -99.787 dB.
        if (bin * (std::sqrt (ratio) - 1.0 / std::sqrt (ratio)) < 0.9) // well inside one bin
        {
            EXPECT_NEAR (dense.pointLevels[0][(size_t) j], -100.0 + 0.1 * bin, 1.0e-3) << j;
        }
    }
}

TEST (SpectrumAnalyzerComponent, UnusableRangesReadEmptyWithoutReadingPastTheSpectrum)
{
    struct Case { const char* what; int points; float minHz, maxHz; double window; };
    const Case cases[] {
        { "maximum above Nyquist", 64, 100.0f, 40000.0f, 1024.0 },
        { "minimum of 0", 16, 0.0f, 20000.0f, 1024.0 },
        { "negative minimum", 16, -50.0f, 20000.0f, 1024.0 },
        { "one point", 1, 1000.0f, 20000.0f, 1024.0 },
        { "reversed range", 16, 20000.0f, 20.0f, 1024.0 },
        { "one-sample window", 16, 20.0f, 20000.0f, 1.0 },
        { "two-sample window", 16, 20.0f, 20000.0f, 2.0 },
    };

    for (const auto& c : cases)
    {
        TestAnalyzer analyzer (c.points, c.minHz, c.maxHz, c.window);
        analyzer.pushSamples ([] (int i) { return sineOnBin (64, 0.5f, i); }, (int) c.window);
        analyzer.handleAsyncUpdate();
        analyzer.render();

        const auto nyquistBin = analyzer.fftSize / 2;
        for (int j = 0; j < c.points; ++j)
        {
            const auto level = analyzer.pointLevels[0][(size_t) j];
            EXPECT_FALSE (std::isnan (level)) << c.what << " point " << j;
            EXPECT_FALSE (std::isnan (analyzer.pointPositions[(size_t) j])) << c.what;

            // The lower edge of the point's band, in bins.
            const auto span = (double) c.maxHz / c.minHz;
            // With a single point j / (points - 1) would be 0 / 0, so that point takes exponent 0
            // and sits at minHz.
            const auto frequency = c.minHz * std::pow (span, c.points > 1 ? (double) j / (c.points - 1) : 0.0);
            // Half a point step below the centre on the logarithmic axis. A lone point counts as
            // one step: 1000 Hz is bin 21.33, and dividing by sqrt (20) puts its edge at bin 4.77.
            const auto lowEdge = frequency * analyzer.fftSize / rate / std::pow (span, 0.5 / juce::jmax (1, c.points - 1));

            // The sign check comes first because a minimum of 0 or less can make lowEdge NaN. A
            // band that starts past Nyquist is empty too: the last point of the 40 kHz case starts
            // near bin 814, beyond 512.
            if (! (c.minHz > 0.0f) || std::floor (lowEdge) > nyquistBin || nyquistBin < 1)
            {
                EXPECT_EQ (level, -300.0f) << c.what << " point " << j;
            }
            else if (c.maxHz > c.minHz)
            {
                // Computed levels stop at -160 dB, so anything above -170 is a real reading and
                // not the empty -300. Points of the reversed range that miss the branch above are
                // held only to the NaN checks.
                EXPECT_GT (level, -170.0f) << c.what << " point " << j;
            }
        }
    }
}

TEST (SpectrumAnalyzerComponent, DefaultDrawingsPlaceLevelsBetweenTheLimits)
{
    for (const auto bars : { false, true })
    {
        TestAnalyzer analyzer (40, 20.0f, 20000.0f);
        analyzer.drawBars = bars;
        auto s = analyzer.getAnalyzerSettings();
        s.minDecibels = -100.0f;
        s.maxDecibels = 0.0f;
        s.lineColour = juce::Colour (0xffff0000);
        // The line drawing gets a transparent fill, so blue at (3, 150) can come only from the
        // bars.
        s.fillColour = bars ? juce::Colour (0xff0000ff) : juce::Colour (0x00000000);
        analyzer.setAnalyzerSettings (s);

        analyzer.injectSpectrum ([] (int) { return -50.0f; });
        const auto image = analyzer.render();

        // Everything sits at y = 100 (half of 200); the bars fill below it.
        const auto red = [&] (int x, int y) { return image.getPixelAt (x, y).getRed() > 100; };
        // An edge at y = 100 lies between rows 99 and 100, so either row may carry the red.
        EXPECT_TRUE (red (200, 100) || red (200, 99)) << bars;
        EXPECT_FALSE (red (200, 60)) << bars;
        EXPECT_EQ (image.getPixelAt (3, 150).getBlue() > 200, bars) << bars;
        EXPECT_EQ (image.getPixelAt (3, 50).getAlpha(), 0) << bars;

        // An empty level range draws nothing rather than NaN paths.
        s.maxDecibels = s.minDecibels;
        // Scaling a level by maxDecibels - minDecibels would now divide by zero.
        analyzer.setAnalyzerSettings (s);
        const auto empty = analyzer.render();
        auto ink = 0;
        for (int y = 0; y < empty.getHeight(); ++y)
            for (int x = 0; x < empty.getWidth(); ++x)
                ink += empty.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_EQ (ink, 0) << bars;
    }
}
