/*
 * Checks the stereo scope from its input ring to its meters and pixels. push feeds sample pairs to
 * pushStereoBuffer, which scales them and, with a decimation factor above 1, filters and thins
 * them on their way into the ring; render then builds a frame and paints it. Tests of the ring
 * look at it through waitingPairs without rendering, while balance, correlation and trace are read
 * after a render. Decimated pairs are compared with a reference filter computed in double
 * precision.
 */
#include "support/AllocationCounter.h"
#include "velk/visualisation/StereoScopeComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using juce::velk::StereoScopeComponent;

namespace
{
    constexpr double rate = 48000.0;

    /** A scope of 300 x 300, rendering, with near-instant meter ballistics. */
    class ShownScope : public StereoScopeComponent
    {
    public:
        explicit ShownScope (int blockSize = 512, int decimation = 1, int inputRing = 16384)
            : StereoScopeComponent (inputRing)
        {
            auto s = getSettings();
            s.attackTime = 0.001f;
            s.releaseTime = 10.0f;
            setSettings (s);
            setDecimationFactor (decimation);
            // Red is reserved for the trace, so that isTrace can tell it from the green and white
            // parts of the drawing.
            setColours (juce::Colours::black, juce::Colour (0xffff0000), juce::Colour (0xff00ff00),
                        juce::Colours::white);
            setFadeAmount (1.0f);
            prepare (rate, blockSize, true);
            setSize (300, 300);
            prepareFrameFifos();
            startRendering();
            setVisible (true);
            handleAsyncUpdate();
        }

        // Signals are functions of the running position and not of the index in the block, so
        // consecutive pushes form one continuous signal however it is cut up.
        void push (const std::function<float (int)>& left, const std::function<float (int)>& right, int n)
        {
            juce::AudioBuffer<float> block (2, n);
            for (int i = 0; i < n; ++i)
            {
                block.setSample (0, i, left (position + i));
                block.setSample (1, i, right (position + i));
            }
            position += n;
            pushStereoBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
        }

        juce::Image render()
        {
            handleAsyncUpdate();
            juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics g (image);
            paint (g);
            return image;
        }

        /** The pairs waiting in the input ring, oldest first. */
        std::vector<std::pair<float, float>> waitingPairs()
        {
            std::vector<std::pair<float, float>> pairs;
            int start1, size1, start2, size2;
            // Only looks at the ring: finishedRead is not called, so the pairs stay queued and a
            // later call sees them again. The second range is non-empty when the waiting pairs
            // wrap round the end of the storage.
            inputFifo.prepareToRead (inputFifo.getNumReady(), start1, size1, start2, size2);
            for (int i = 0; i < size1; ++i)
                pairs.emplace_back (inputStorage.getSample (0, start1 + i), inputStorage.getSample (1, start1 + i));
            for (int i = 0; i < size2; ++i)
                pairs.emplace_back (inputStorage.getSample (0, start2 + i), inputStorage.getSample (1, start2 + i));
            return pairs;
        }

        // Index of the next sample to push; it carries on from one push to the next.
        int position = 0;
    };

    // A 440 Hz tone whose phase offset makes it start at 0.148 and not at zero.
    float sine (int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate + 0.3); }

    /** The anti-alias low-pass computed directly from its difference equation. */
    std::vector<double> butterworth (const std::vector<double>& x, int factor)
    {
        // The cutoff is 0.499 of the decimated rate, just under its Nyquist frequency: with factor
        // 4 at 48 kHz that is 5988 Hz against 6000. k is the bilinear transform's prewarped term
        // for it.
        const auto k = 1.0 / std::tan (juce::MathConstants<double>::pi * 0.499 / factor);
        const auto g = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
        // All coefficients are already divided by the leading one through g. The feedback terms
        // add up so that a constant input passes with gain 1.
        const double b[] { g, 2.0 * g, g }, a[] { 2.0 * (1.0 - k * k) * g, (1.0 - std::sqrt (2.0) * k + k * k) * g };
        std::vector<double> y (x.size());
        for (size_t n = 0; n < x.size(); ++n)
        {
            // Samples before the start count as 0, the state of a freshly prepared filter. The
            // test n >= d also keeps the unsigned n - d from wrapping round.
            const auto xm = [&] (size_t d) { return n >= d ? x[n - d] : 0.0; };
            const auto ym = [&] (size_t d) { return n >= d ? y[n - d] : 0.0; };
            y[n] = b[0] * xm (0) + b[1] * xm (1) + b[2] * xm (2) - a[0] * ym (1) - a[1] * ym (2);
        }
        return y;
    }

    // Low limits on green and blue reject white and green, while red above 60 still accepts the
    // dimmer, antialiased edges of the trace.
    bool isTrace (juce::Colour c) { return c.getRed() > 60 && c.getGreen() < 60 && c.getBlue() < 60; }
} // namespace

TEST (StereoScopeComponent, MetersReadBalanceAndCorrelation)
{
    struct Case
    {
        const char* what;
        std::function<float (int)> left, right;
        float balance, correlation;
    };
    const auto silent = [] (int) { return 0.0f; };
    const auto inverted = [] (int i) { return -sine (i); };
    // Balance runs from 1 for left only to -1 for right only. With a silent channel a correlation
    // has no energy to divide by, and it must read 0 and not NaN.
    const Case cases[] {
        { "mono", sine, sine, 0.0f, 1.0f },
        { "opposite", sine, inverted, 0.0f, -1.0f },
        { "left only", sine, silent, 1.0f, 0.0f },
        { "right only", silent, sine, -1.0f, 0.0f },
        { "silence", silent, silent, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A new scope for each case, so that no meter ballistics carry over from the one before.
        ShownScope scope;
        scope.push (c.left, c.right, 1024);
        scope.render();
        EXPECT_NEAR (scope.getBalance(), c.balance, 1.0e-3) << c.what;
        EXPECT_NEAR (scope.getCorrelation(), c.correlation, 1.0e-3) << c.what;
    }
}

TEST (StereoScopeComponent, MonoTracesAVerticalLineAndOppositeAHorizontalOne)
{
    struct Case { const char* what; std::function<float (int)> right; bool vertical; };
    for (const auto& c : { Case { "mono", sine, true }, Case { "opposite", [] (int i) { return -sine (i); }, false } })
    {
        ShownScope scope;
        scope.push (sine, c.right, 1024);
        const auto image = scope.render();

        // The square sits in the area left of and above the meters.
        const auto centre = juce::Point<int> (10 + 250 / 2, 10 + 250 / 2);
        int along = 0, across = 0, beforeCentre = 0, afterCentre = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (! isTrace (image.getPixelAt (x, y)))
                    continue;

                // Distance from the line the trace should follow, and position along it. A mono
                // trace is vertical, so x gives the first and y the second; for opposite channels
                // they swap.
                const auto offAxis = c.vertical ? std::abs (x - centre.x) : std::abs (y - centre.y);
                const auto onAxis = c.vertical ? y - centre.y : x - centre.x;
                (offAxis <= 2 ? along : across)++;
                (onAxis < 0 ? beforeCentre : afterCentre)++;
            }

        EXPECT_GT (along, 150) << c.what;
        // No trace pixel may stray more than 2 px: the mono trace has to stay within x 133 .. 137
        // around the centre at 135.
        EXPECT_EQ (across, 0) << c.what;
        // The sine swings both ways, so both halves of the line must be drawn; a trace covering
        // one side only would still pass the checks above.
        EXPECT_GT (beforeCentre, 50) << c.what;
        EXPECT_GT (afterCentre, 50) << c.what;
    }
}

TEST (StereoScopeComponent, DecimationKeepsEveryFourthFilteredPairAcrossBlocks)
{
    // A block of 6 is not a multiple of 4, so the filter state and the decimation phase both have
    // to carry over between pushes.
    ShownScope scope (6, 4);
    // The fixed seed repeats the same noise on each run, and noise has content above the cutoff
    // for the filter to remove.
    juce::Random random (42);
    std::vector<double> left, right;
    for (int i = 0; i < 80; ++i)
    {
        left.push_back (random.nextFloat() * 2.0f - 1.0f);
        right.push_back (random.nextFloat() * 2.0f - 1.0f);
    }

    // The returned function keeps a reference to the vector, which must outlive it; left and right
    // do.
    const auto from = [] (const std::vector<double>& v) { return [&v] (int i) { return (float) v[(size_t) i]; }; };

    // Covers positions 0 .. 29. The first block keeps 0 and 4, the second keeps 8, its third
    // sample; a phase restarted per block would keep 6 and 10 instead.
    for (int block = 0; block < 5; ++block)
        scope.push (from (left), from (right), 6);
    scope.push (from (left), from (right), 50); // longer than the prepared block: filtered in pieces

    const auto expectedLeft = butterworth (left, 4);
    const auto expectedRight = butterworth (right, 4);
    const auto pairs = scope.waitingPairs();

    ASSERT_EQ (pairs.size(), 20u); // positions 0, 4, 8, ... 76
    for (size_t k = 0; k < pairs.size(); ++k)
    {
        // Pair k is the filtered sample at 4 * k, so the filter runs on all samples and the
        // thinning comes after it. The tolerance leaves room for float arithmetic.
        EXPECT_NEAR (pairs[k].first, expectedLeft[4 * k], 1.0e-5) << "pair " << k;
        EXPECT_NEAR (pairs[k].second, expectedRight[4 * k], 1.0e-5) << "pair " << k;
    }
}

TEST (StereoScopeComponent, TakesOnlyStereoBlocksAndAsManyPairsAsFit)
{
    ShownScope scope (512, 1, 8);
    juce::AudioBuffer<float> mono (1, 16), surround (3, 16), stereo (2, 16);
    // Each sample encodes its channel and index, so a swapped channel or a shifted pair would show
    // up in the values.
    for (auto* b : { &mono, &surround, &stereo })
        for (int ch = 0; ch < b->getNumChannels(); ++ch)
            for (int i = 0; i < 16; ++i)
                b->setSample (ch, i, (float) (ch + 1) * (float) i);

    scope.pushStereoBuffer (juce::dsp::AudioBlock<const float> (mono), 1.0f);
    scope.pushStereoBuffer (juce::dsp::AudioBlock<const float> (surround), 1.0f);
    scope.pushBuffer (juce::dsp::AudioBlock<const float> (stereo), 1.0f); // one channel at a time
    EXPECT_TRUE (scope.waitingPairs().empty());

    // Only the bad sample becomes 0; its partner on the right keeps 0.5 * 2 * 3 = 3.
    stereo.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    scope.pushStereoBuffer (juce::dsp::AudioBlock<const float> (stereo), 0.5f);
    const auto pairs = scope.waitingPairs();
    // The FIFO leaves one slot free to tell full from empty. The first 7 of the 16 pairs are kept
    // and the later 9 dropped.
    ASSERT_EQ (pairs.size(), 7u); // a ring of 8 holds 7
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (pairs[(size_t) i].first, i == 3 ? 0.0f : 0.5f * (float) i);
        EXPECT_EQ (pairs[(size_t) i].second, 0.5f * 2.0f * (float) i);
    }
}

TEST (StereoScopeComponent, PushingAllocatesNothing)
{
    // Factor 1 stores the pairs directly, and factor 4 adds the low-pass and the thinning.
    for (const auto factor : { 1, 4 })
    {
        ShownScope scope (256, factor);
        // Longer than the prepared 256, so the path that splits a block is measured too.
        juce::AudioBuffer<float> block (2, 1000);
        for (int i = 0; i < 1000; ++i)
        {
            block.setSample (0, i, sine (i));
            block.setSample (1, i, sine (i + 7));
        }

        AllocationCounter counter;
        // Nothing is rendered in between, so at factor 1 the 20000 pairs overrun the ring of 16384
        // and a full ring is covered as well.
        for (int n = 0; n < 20; ++n)
            scope.pushStereoBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
        EXPECT_EQ (counter.count(), 0) << factor;
    }
}

TEST (StereoScopeComponent, ComponentsSmallerThanTheMarginsDrawNoTrace)
{
    // At 300 px the square is 250 wide, so margins and meters take 50; each of these sizes leaves
    // no room for it.
    for (const auto size : { 0, 5, 25, 45 })
    {
        ShownScope scope;
        scope.setSize (size, size);
        scope.push (sine, sine, 512);
        // An image needs a positive size, so size 0 only checks that resizing and pushing get
        // through.
        const auto image = size > 0 ? scope.render() : juce::Image();

        if (! image.isValid())
            continue;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                EXPECT_FALSE (isTrace (image.getPixelAt (x, y))) << size;
    }
}
