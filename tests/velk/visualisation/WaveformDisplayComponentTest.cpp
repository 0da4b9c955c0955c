/*
 * Checks how a waveform display reduces four channels of samples to (min, max) points, collects
 * them in rings, takes the newest window of points as a frame and paints it as four bands. Tests
 * of the points push known samples into a ProbeWaveform and read the rings back. Tests of the
 * frame and the drawing call handleAsyncUpdate themselves after the push, because the frame is
 * made there, and then read the frame buffers or the pixels. For noise, the expected points come
 * from a separate calculation of the same point boundaries.
 */
#include "support/AllocationCounter.h"
#include "velk/visualisation/WaveformDisplayComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using juce::velk::WaveformDisplayComponent;

namespace
{
    // The using declarations make inherited members public here, so a test can read the rings and
    // the frame directly instead of judging them by pixels.
    class ProbeWaveform : public WaveformDisplayComponent
    {
    public:
        using WaveformDisplayComponent::filled;
        using WaveformDisplayComponent::frameMaxBuffer;
        using WaveformDisplayComponent::frameMinBuffer;
        using WaveformDisplayComponent::sampleFifoBuffer;
        using WaveformDisplayComponent::sampleFifos;

        /** A window of `points` points (lengths in values, not ms), prepared and shown. */
        explicit ProbeWaveform (int points, float samplesPerPointToUse = 1.0f)
        {
            // s is a copy, so the edits count only once setSettings hands it back. The flag is
            // true by default, and a length of 64 would then mean 64 ms instead of 64 points.
            auto s = getSettings();
            s.sampleFifoLengthInMs = false;
            s.sampleFifoLength = points;
            setSettings (s);
            setSamplesPerPoint (samplesPerPointToUse);
            prepare (48000.0, 512, true);
            prepareFrameFifos();
            setVisible (true);
        }

        /** Every point written to ring 0 so far, as (min, max), oldest first. */
        std::vector<std::pair<float, float>> writtenPoints (int channel = 0) const
        {
            std::vector<std::pair<float, float>> points;
            // Each channel owns two rows, minima at 2 * channel and maxima in the next: channel 2
            // reads rows 4 and 5. Counting from slot 0 up to writeIndex gives the whole history
            // only until the ring wraps, so a test has to stay below the ring's length.
            for (int i = 0; i < sampleFifos[channel]->writeIndex.load(); ++i)
                points.emplace_back (sampleFifoBuffer.getSample (2 * channel, i),
                                     sampleFifoBuffer.getSample (2 * channel + 1, i));
            return points;
        }

        void push (const juce::AudioBuffer<float>& buffer, int start, int length, float gain = 1.0f)
        {
            // Both blocks are views, so nothing is copied or allocated here, which
            // PushesDoNotAllocate depends on. The buffer must outlive the call, and start + length
            // must not pass its end.
            pushBuffer (juce::dsp::AudioBlock<const float> (buffer).getSubBlock ((size_t) start, (size_t) length),
                        gain);
        }

        juce::Image paintToImage()
        {
            // The image starts out transparent, so a pixel with non-zero alpha was drawn by paint;
            // isBlank builds on that. Its dimensions are the component's, so setSize has to come
            // first.
            juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics g (image);
            paint (g);
            return image;
        }
    };

    juce::AudioBuffer<float> constant (int numSamples, float value, int channels = 4)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);
        return buffer;
    }

    juce::AudioBuffer<float> noise (int numSamples, juce::int64 seed)
    {
        // The fixed seed gives the same values in [-1, 1) on each run. One generator runs on
        // through the channels, so they differ and a mixed-up channel shows.
        juce::AudioBuffer<float> buffer (4, numSamples);
        juce::Random random (seed);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        return buffer;
    }

    /** The points of a stream, computed directly from the point boundaries. */
    std::vector<std::pair<float, float>> referencePoints (const float* x, int numSamples, double samplesPerPoint)
    {
        // A point is emitted at sample 0 and then whenever the countdown, which
        // gains samplesPerPoint at each point and loses 1 per sample, runs out.
        std::vector<std::pair<float, float>> points;
        double countdown = 0.0;
        // Both start far outside the range of the input, so the first sample of a point replaces
        // them both.
        float low = 1.0e9f, high = -1.0e9f;

        for (int i = 0; i < numSamples; ++i)
        {
            low = std::min (low, x[i]);
            high = std::max (high, x[i]);

            // With 1.5 samples per point the countdown stands at 0.5 after sample 0, -0.5 after
            // sample 1 and 0 after sample 2, so samples 0, 2 and 3 emit. The test includes zero,
            // or sample 3 would be missed.
            if (countdown <= 0.0)
            {
                points.emplace_back (low, high);
                // Adding the length instead of assigning it carries the fraction into the next
                // point; otherwise 1.5 would act as 2 throughout.
                countdown += samplesPerPoint;
                low = 1.0e9f;
                high = -1.0e9f;
            }

            countdown -= 1.0;
        }

        // Samples after the last boundary belong to an unfinished point and are left out.
        return points;
    }

    // The right and bottom edges are exclusive, and an empty area counts as blank.
    bool isBlank (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
} // namespace

//==============================================================================
TEST (WaveformDisplayComponent, StartsWithAFiftyMillisecondWindowAnd256SamplesPerPoint)
{
    WaveformDisplayComponent display;
    const auto s = display.getSettings();
    EXPECT_TRUE (s.sampleFifoLengthInMs);
    EXPECT_DOUBLE_EQ (s.sampleFifoLength, 50.0);
    EXPECT_FLOAT_EQ (display.getSamplesPerPoint(), 256.0f);

    display.prepare (48000.0, 512, true);
    display.prepareFrameFifos();
    display.setVisible (true);
    // No expectation follows: this only has to run through with the default settings and nothing
    // pushed yet.
    display.handleAsyncUpdate();
}

TEST (WaveformDisplayComponent, PointsOf256SamplesStartAtOnceAfterAReset)
{
    ProbeWaveform display (64, 256.0f);
    juce::AudioBuffer<float> stream (4, 513);
    for (int i = 0; i < 513; ++i)
        for (int ch = 0; ch < 4; ++ch)
            stream.setSample (ch, i, (float) (i % 300) - 100.0f);

    // This push ends at sample 511, one short of the third point, so the unfinished minimum and
    // maximum have to survive until the next push.
    display.push (stream, 0, 512);
    auto points = display.writtenPoints();
    ASSERT_EQ (points.size(), 2u);
    EXPECT_EQ (points[0], std::make_pair (-100.0f, -100.0f)); // sample 0 alone
    EXPECT_EQ (points[1], std::make_pair (-99.0f, 156.0f));   // samples 1 .. 256

    display.push (stream, 512, 1); // sample 512 completes the third point
    points = display.writtenPoints();
    ASSERT_EQ (points.size(), 3u);
    EXPECT_EQ (points[2], std::make_pair (-100.0f, 199.0f)); // samples 257 .. 512 wrap at 300
}

TEST (WaveformDisplayComponent, FractionalPointsAlternateBetweenOneAndTwoSamples)
{
    ProbeWaveform display (64, 1.5f);
    juce::AudioBuffer<float> stream (4, 12);
    for (int i = 0; i < 12; ++i)
        for (int ch = 0; ch < 4; ++ch)
            stream.setSample (ch, i, (float) i);

    display.push (stream, 0, 12);
    // Each pair of points uses 1 + 2 samples, so 12 samples make exactly 8 points with none left
    // open.
    const std::vector<std::pair<float, float>> expected {
        { 0, 0 }, { 1, 2 }, { 3, 3 }, { 4, 5 }, { 6, 6 }, { 7, 8 }, { 9, 9 }, { 10, 11 }
    };
    EXPECT_EQ (display.writtenPoints(), expected);
}

TEST (WaveformDisplayComponent, PointsDoNotDependOnHowTheStreamIsSplitIntoBlocks)
{
    for (const auto samplesPerPoint : { 1.0f, 1.5f, 7.25f, 256.0f })
    {
        const auto input = noise (4000, 3);
        const auto expected = referencePoints (input.getReadPointer (2), 4000, samplesPerPoint);

        // At one sample per point the stream makes 4000 points, four windows' worth, and the ring
        // has to hold them all unwrapped for writtenPoints to list them.
        ProbeWaveform whole (1000, samplesPerPoint), single (1000, samplesPerPoint), uneven (1000, samplesPerPoint);
        whole.push (input, 0, 4000);

        for (int i = 0; i < 4000; ++i)
            single.push (input, i, 1);

        juce::Random random (11);
        for (int start = 0; start < 4000;)
        {
            // Lengths run from 1 to 700, and the last is cut to what remains, so the loop ends
            // exactly at sample 4000.
            const auto length = juce::jmin (4000 - start, 1 + random.nextInt (700));
            uneven.push (input, start, length);
            start += length;
        }

        // Channel 2 matches the read pointer that the expected points were computed from.
        EXPECT_EQ (whole.writtenPoints (2), expected) << samplesPerPoint;
        EXPECT_EQ (single.writtenPoints (2), expected) << samplesPerPoint;
        EXPECT_EQ (uneven.writtenPoints (2), expected) << samplesPerPoint;
    }
}

TEST (WaveformDisplayComponent, SamplesPerPointIsHeldToAUsableRange)
{
    WaveformDisplayComponent display;
    struct Case { float given, used; };
    // NaN has its own case because it fails every ordered comparison and can slip through a plain
    // clamp.
    for (const auto c : { Case { 0.0f, 1.0f }, Case { -4.0f, 1.0f }, Case { std::nanf (""), 1.0f },
                          Case { 0.25f, 1.0f }, Case { 1000.0f, 1000.0f },
                          Case { std::numeric_limits<float>::infinity(), 16777216.0f } })
    {
        display.setSamplesPerPoint (c.given);
        EXPECT_EQ (display.getSamplesPerPoint(), c.used) << c.given;
    }

    // At the extremes a push still ends and still emits its first point.
    ProbeWaveform tiny (64, -1.0f), huge (64, std::numeric_limits<float>::infinity());
    const auto input = constant (100, 0.5f);
    tiny.push (input, 0, 100);
    huge.push (input, 0, 100);
    // tiny is held to 1, so each of the 100 samples makes a point. huge emits at sample 0 and then
    // has 16777216 samples to wait for the next.
    EXPECT_EQ (tiny.writtenPoints().size(), 100u);
    EXPECT_EQ (huge.writtenPoints().size(), 1u);
}

TEST (WaveformDisplayComponent, OnlyThePointsTheRingAcceptsAreWritten)
{
    ProbeWaveform display (10); // a ring of 80 points takes at most 69 at once
    juce::AudioBuffer<float> stream (4, 200);
    for (int i = 0; i < 200; ++i)
        for (int ch = 0; ch < 4; ++ch)
            stream.setSample (ch, i, (float) (i + 1));

    // At one sample per point this offers 200 points: 69 are written and the other 131 dropped.
    display.push (stream, 0, 200);
    EXPECT_EQ (display.sampleFifos[0]->writeIndex.load(), 69);
    EXPECT_EQ (display.sampleFifoBuffer.getSample (1, 0), 1.0f); // not overwritten by later points
    // Zeros here show that the slots beyond the write index were not touched by the dropped
    // points.
    for (int slot = 69; slot < 80; ++slot)
        EXPECT_EQ (display.sampleFifoBuffer.getSample (1, slot), 0.0f) << slot;

    // Writing resumes at the first free slot.
    display.push (stream, 199, 1);
    // The value 200 belongs to sample 199, whose point the first push dropped, so finding it last
    // proves that this push wrote it.
    EXPECT_EQ (display.writtenPoints().back(), std::make_pair (200.0f, 200.0f));
}

TEST (WaveformDisplayComponent, NaNSamplesCountAsSilence)
{
    ProbeWaveform display (16, 2.0f);
    auto input = constant (8, std::nanf (""));
    display.push (input, 0, 8);
    // NaN equals nothing, itself included, so a NaN that reached the ring would fail this
    // comparison too.
    for (const auto& point : display.writtenPoints())
        EXPECT_EQ (point, std::make_pair (0.0f, 0.0f));
}

TEST (WaveformDisplayComponent, AFrameIsTheNewestWindowOfPointsOldestFirst)
{
    ProbeWaveform display (32, 2.0f);
    juce::AudioBuffer<float> stream (4, 300);
    // The step of 1000 keeps the channels' value ranges apart, so a frame row filled from the
    // wrong channel is noticed.
    for (int i = 0; i < 300; ++i)
        for (int ch = 0; ch < 4; ++ch)
            stream.setSample (ch, i, (float) (ch * 1000 + i));

    // Points end at the even samples 0 to 298, which makes 150, and sample 299 stays in an
    // unfinished one. The frame therefore holds points 118 to 149.
    display.push (stream, 0, 300);
    display.handleAsyncUpdate();

    ASSERT_EQ (display.frameMaxBuffer.getNumSamples(), 32);
    ASSERT_EQ (display.frameMinBuffer.getNumChannels(), 4);
    const auto points = display.writtenPoints (3);
    for (int k = 0; k < 32; ++k)
    {
        const auto& point = points[points.size() - 32 + (size_t) k];
        EXPECT_EQ (display.frameMinBuffer.getSample (3, k), point.first) << k;
        EXPECT_EQ (display.frameMaxBuffer.getSample (3, k), point.second) << k;
    }
    EXPECT_EQ (display.frameMaxBuffer.getSample (3, 31), 3298.0f); // samples 297 and 298
}

TEST (WaveformDisplayComponent, PushesDoNotAllocate)
{
    ProbeWaveform display (384, 10.0f);
    const auto input = noise (512, 5);
    // Created after the display and the input, so that their own allocations come before it.
    AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        display.push (input, 0, 512);
    EXPECT_EQ (counter.count(), 0);
}

//==============================================================================
TEST (WaveformDisplayComponent, AConstantDrawsAFilledStripInEachOfFourBands)
{
    ProbeWaveform display (384);
    display.setSize (384, 123);
    // The temporary buffer lives until the end of this statement, which is long enough for the
    // view that push makes. Its 384 samples fill the window exactly.
    display.push (constant (384, 0.5f), 0, 384);
    display.handleAsyncUpdate(); // restarts rendering and makes the frame
    const auto image = display.paintToImage();

    const auto colour = juce::Colour (0xffadd8e6);
    for (int band = 0; band < 4; ++band)
    {
        // Band of 30 px, centre 15 px down: the strip spans centre - 7.5 .. centre + 1.
        const auto centre = band * 30 + 15;
        for (const auto x : { 1, 100, 382 })
        {
            // In band 0 rows 8 to 15 are fully covered, and rows 6 and 16 must stay empty. Row 7
            // is only half covered, so its blended colour is not checked.
            EXPECT_EQ (image.getPixelAt (x, centre - 7), colour) << band << " " << x;
            EXPECT_EQ (image.getPixelAt (x, centre), colour) << band << " " << x;
            EXPECT_EQ (image.getPixelAt (x, centre - 9).getAlpha(), 0) << band << " " << x;
            EXPECT_EQ (image.getPixelAt (x, centre + 1).getAlpha(), 0) << band << " " << x;
        }
    }
    EXPECT_TRUE (isBlank (image, { 0, 120, 384, 3 })); // 4 x 30 leaves three rows
}

TEST (WaveformDisplayComponent, OutlinesFollowTheNewestPointAtTheRightEdge)
{
    ProbeWaveform display (384);
    display.filled = false;
    display.setSize (384, 120);
    auto input = constant (384, 0.0f);
    input.setSample (0, 383, 1.0f); // the newest point of band 0 reaches its top
    display.push (input, 0, 384);
    display.handleAsyncUpdate(); // restarts rendering and makes the frame
    const auto image = display.paintToImage();

    // With one point per pixel column, sample 383 belongs at the right edge; a frame in reverse
    // order would put the peak at column 0. Column 200 shows that the peak stays local.
    EXPECT_GT (image.getPixelAt (383, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (200, 2).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (200, 15).getAlpha(), 0); // the zero line of band 0
}

TEST (WaveformDisplayComponent, FramesOfFewerThanTwoPointsDrawNothing)
{
    // The two-point case must draw something, so the blank image at one point cannot come from a
    // display that never paints.
    for (const auto points : { 1, 2 })
    {
        ProbeWaveform display (points);
        display.setSize (100, 100);
        display.push (constant (8, 0.5f), 0, 8);
        display.handleAsyncUpdate();
        const auto image = display.paintToImage();
        EXPECT_EQ (isBlank (image, image.getBounds()), points < 2) << points;
    }
}

TEST (WaveformDisplayComponent, HugeValuesStayDrawable)
{
    ProbeWaveform display (64);
    display.setSize (64, 40);
    auto input = constant (64, std::numeric_limits<float>::infinity());
    // Band 1 swings from one infinity to the other and back, while the other bands stay at one
    // extreme.
    input.setSample (1, 10, -std::numeric_limits<float>::infinity());
    display.push (input, 0, 64);
    display.handleAsyncUpdate(); // restarts rendering and makes the frame
    const auto image = display.paintToImage(); // UBSan would flag a non-finite coordinate
    EXPECT_FALSE (isBlank (image, image.getBounds()));
}
