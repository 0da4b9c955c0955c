/*
 * Checks the stereo meter from pushed samples to painted pixels. pushConstant feeds one window of
 * audio, which updates the peak and minimum holds at once; a render then brings the windowed
 * minimum, maximum and RMS up to date, moves the displayed levels by one ballistic step and draws
 * the bars. The step belongs to paint, so render (false) lets a level fall without a new frame.
 * The clip colour also depends on the meter's clock, which stands still until a test sets now.
 */
#include "support/AllocationCounter.h"
#include "velk/visualisation/StereoMeterComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using juce::velk::StereoMeterComponent;

namespace
{
    constexpr double frameRate = 60.0;

    /** The one-pole coefficient of a time in ms at the frame rate. */
    double coefficient (double ms)
    {
        // Longer times give values nearer 1 and so slower movement: 400 ms gives exp (-0.262) =
        // 0.770 and 50 ms gives 0.123. At each paint the smoothed value keeps this share of its
        // distance from the target.
        return std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (frameRate * ms));
    }

    /** A meter of 100 x 200 px on a clock the test moves, shown and rendering. */
    class ShownMeter : public StereoMeterComponent
    {
    public:
        explicit ShownMeter (float attackMs = 50.0f, float releaseMs = 400.0f,
                             std::function<void (MeterSettings&)> adjust = {})
        {
            // An empty std::function tests false, and calling it would throw, so meters built
            // without adjust keep their default MeterSettings.
            if (adjust)
            {
                // adjust edits a copy, which takes effect only through setMeterSettings.
                auto m = getMeterSettings();
                adjust (m);
                setMeterSettings (m);
            }

            auto s = getSettings();
            s.attackTime = attackMs;
            s.releaseTime = releaseMs;
            setSettings (s);
            prepare (48000.0, 512, true);
            setSize (100, 200);
            prepareFrameFifos();
            startRendering();
            setVisible (true);
            handleAsyncUpdate(); // catches up with the new ring length once
        }

        using StereoMeterComponent::displayHold;
        using StereoMeterComponent::displayPeak;
        using StereoMeterComponent::displayRms;
        using StereoMeterComponent::minHold;
        using StereoMeterComponent::peakHold;
        using StereoMeterComponent::windowMax;
        using StereoMeterComponent::windowMin;
        using StereoMeterComponent::windowRms;

        /** Pushes a 50 ms stretch (one whole window) of a constant on both channels. */
        void pushConstant (float value)
        {
            juce::AudioBuffer<float> block (2, 2400);
            // The sign alternates while the magnitude stays the same, so minimum, maximum and RMS
            // of the window all equal the given value. The window is 50 ms, 2400 samples at 48
            // kHz.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 2400; ++i)
                    block.setSample (ch, i, (i % 2 == 0 ? 1.0f : -1.0f) * value);
            pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
        }

        /** Builds a frame (when asked) and paints once, as the render timer would. */
        juce::Image render (bool newFrame = true)
        {
            // Skipped to watch the ballistics alone: the paint below still takes its step, towards
            // the levels already measured.
            if (newFrame)
                handleAsyncUpdate();

            juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics g (image);
            paint (g);
            return image;
        }

        // Milliseconds. Time passes only when a test writes here, so hold times can be checked to
        // the exact millisecond.
        juce::int64 now = 0;

    protected:
        juce::int64 currentTimeMillis() const override { return now; }
    };

    void expectRelativelyNear (double actual, double expected, const char* what)
    {
        // The tolerance scales with the expected value, as float rounding does; the small constant
        // keeps it above zero when 0 is expected.
        EXPECT_NEAR (actual, expected, 1.0e-5 * std::abs (expected) + 1.0e-12) << what;
    }
} // namespace

//==============================================================================
TEST (StereoMeterComponent, PeaksRiseAtOnceAndFallWithTheClampedRelease)
{
    // usedMs is the release after limiting to 10 .. 500000 ms, so 5 ms acts as 10 and 1.0e9 ms as
    // 500000, while 400 and 2000 pass unchanged.
    struct Case { float releaseMs; double usedMs; };
    for (const auto c : { Case { 400.0f, 400.0 }, Case { 2000.0f, 2000.0 }, Case { 5.0f, 10.0 },
                          Case { 1.0e9f, 500000.0 } })
    {
        ShownMeter meter (50.0f, c.releaseMs);
        meter.pushConstant (0.8f);
        meter.render();
        // The full 0.8 after a single paint shows that the 50 ms attack has no part in a rising
        // peak.
        EXPECT_FLOAT_EQ (meter.displayPeak[0], 0.8f) << c.releaseMs;
        EXPECT_FLOAT_EQ (meter.displayPeak[1], 0.8f) << c.releaseMs;

        meter.pushConstant (0.0f);
        meter.render();
        // At 400 ms one step leaves 0.8 * 0.770 = 0.616, and the second paint 0.474.
        expectRelativelyNear (meter.displayPeak[0], 0.8 * coefficient (c.usedMs), "one step");
        meter.render (false); // the step runs at every paint, frame or not
        expectRelativelyNear (meter.displayPeak[0], 0.8 * std::pow (coefficient (c.usedMs), 2.0), "two steps");
    }
}

TEST (StereoMeterComponent, RmsFollowsTheWindowWithTheClampedAttack)
{
    struct Case { float attackMs; double usedMs; };
    // The attack is limited to 1000 ms, so 2000 ms behaves like 1000.
    for (const auto c : { Case { 50.0f, 50.0 }, Case { 2000.0f, 1000.0 } })
    {
        ShownMeter meter (c.attackMs, 400.0f);
        meter.pushConstant (0.5f);
        meter.render();
        EXPECT_FLOAT_EQ (meter.windowRms[0], 0.5f); // RMS of a constant magnitude v is v
        // The mean square is smoothed, and the root is taken afterwards. From 0 towards 0.25 with
        // a 50 ms attack, one step reaches 0.25 * 0.877 = 0.219, shown as 0.468; smoothing the RMS
        // itself would give 0.438.
        expectRelativelyNear (meter.displayRms[0], std::sqrt (0.25 * (1.0 - coefficient (c.usedMs))), "rms");
    }
}

TEST (StereoMeterComponent, HoldsKeepTheExtremesUntilAReset)
{
    ShownMeter meter;
    meter.pushConstant (0.9f);
    meter.pushConstant (0.3f);
    // The holds are read before any render, so they follow from the pushes alone.
    EXPECT_FLOAT_EQ (meter.peakHold[0], 0.9f);
    EXPECT_FLOAT_EQ (meter.minHold[0], 0.3f);

    meter.render();
    EXPECT_FLOAT_EQ (meter.displayHold[0], 0.9f);
    // The second push fills the whole window, so the 0.9 has left it and survives only in the
    // hold.
    EXPECT_FLOAT_EQ (meter.windowMin[0], 0.3f);
    EXPECT_FLOAT_EQ (meter.windowMax[0], 0.3f);

    const auto before = meter.displayPeak[0];
    // A hand-made event passed straight to mouseDown spares the test a real window and message
    // loop.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &meter, &meter, juce::Time(), {}, juce::Time(), 1, false);
    meter.mouseDown (click);
    EXPECT_EQ (meter.peakHold[0].load(), 0.0f);
    // The minimum restarts above the levels used here so that the next push can lower it;
    // restarting at 0 would pin it there.
    EXPECT_EQ (meter.minHold[0].load(), 10.0f);

    meter.render (false); // the shown level falls with the release instead of dropping
    // One release step at 400 ms: a level of 0.3 would come down to 0.231.
    expectRelativelyNear (meter.displayPeak[0], before * coefficient (400.0), "after click");
    EXPECT_EQ (meter.displayHold[0], 0.0f);
}

TEST (StereoMeterComponent, NonFiniteSamplesLeaveTheBallisticsFinite)
{
    ShownMeter meter;
    juce::AudioBuffer<float> block (2, 64);
    // A new AudioBuffer is not zeroed, so without this the samples around the two bad ones could
    // hold anything.
    block.clear();
    block.setSample (0, 3, std::nanf (""));
    block.setSample (1, 9, std::numeric_limits<float>::infinity());
    meter.pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
    meter.render();

    // Infinity is limited to largestLevel and NaN counts as 0, so both channels keep a finite
    // maximum.
    EXPECT_EQ (meter.windowMax[1].load(), StereoMeterComponent::largestLevel);
    EXPECT_EQ (meter.windowMax[0].load(), 0.0f);

    // A NaN inside a recursive smoother would feed back into all later steps, so ordinary frames
    // follow before the displayed levels are checked.
    for (int frame = 0; frame < 5; ++frame)
    {
        meter.pushConstant (0.1f);
        meter.render();
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (std::isfinite (meter.displayRms[ch])) << ch;
        EXPECT_TRUE (std::isfinite (meter.displayPeak[ch])) << ch;
        EXPECT_LT (meter.displayRms[ch], 1.0e5f) << ch;
    }
}

TEST (StereoMeterComponent, PushesDoNotAllocate)
{
    ShownMeter meter;
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // Created after the meter and the block, so that only allocations made by the pushes are
    // counted. An audio callback must not wait for the heap.
    AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        meter.pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
    EXPECT_EQ (counter.count(), 0);
}

//==============================================================================
TEST (StereoMeterComponent, AFullScalePeakDrawsAClipBarThatStaysRedForTheHoldTime)
{
    ShownMeter meter (50.0f, 400.0f, [] (auto& m) { m.drawRms = false; });
    // Channel 0's bar: x 6 .. 43, y 4 .. 195.
    meter.pushConstant (1.0f);
    // This paint at time 0 sees the clip and starts the hold that the later clock values are
    // measured against.
    auto image = meter.render();
    EXPECT_EQ (image.getPixelAt (20, 4), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (20, 195), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (20, 2).getAlpha(), 0);

    meter.pushConstant (0.0f);
    meter.now = 900;
    // One release step takes 1.0 to 0.770, about -2.3 dB, so the top row empties while the colour
    // is still held at 900 ms.
    image = meter.render();
    EXPECT_EQ (image.getPixelAt (20, 195), juce::Colour (0xffff0000)); // falling, still red
    EXPECT_EQ (image.getPixelAt (20, 4).getAlpha(), 0);

    // The limit itself counts as expired: at exactly 1000 ms the bar is back to its normal colour.
    meter.now = 1000;
    image = meter.render();
    EXPECT_EQ (image.getPixelAt (20, 195), juce::Colour (0xff78c678));
}

TEST (StereoMeterComponent, BarsMapDecibelsOntoTheirHeight)
{
    ShownMeter meter (50.0f, 400.0f, [] (auto& m)
    {
        m.minDecibels = -60.0f;
        m.maxDecibels = 6.0f;
        m.drawRms = false;
    });

    // (-60 + 6) / 2 = -27 dB is an amplitude of 0.0447. Half of 192 px is 96, so row 4 + 96 = 100
    // is the first filled one.
    meter.pushConstant (std::pow (10.0f, -27.0f / 20.0f)); // halfway between -60 and 6 dB
    const auto image = meter.render();
    // The bar is 192 px high from y 4: the lower 96 px are filled.
    EXPECT_EQ (image.getPixelAt (20, 99).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 100), juce::Colour (0xff78c678));
    EXPECT_EQ (image.getPixelAt (70, 195), juce::Colour (0xff78c678)); // channel 1 from x 56
    EXPECT_EQ (image.getPixelAt (50, 195).getAlpha(), 0);              // the gap between the bars
}

TEST (StereoMeterComponent, RmsBarIsDrawnOverThePeakBarWithItsOffset)
{
    // The very short attack brings the RMS practically to its target in one paint. Over a 12 dB
    // range, the 6 dB offset of the RMS bar is worth half the height, 96 px.
    ShownMeter meter (0.01f, 400.0f, [] (auto& m)
    {
        m.minDecibels = -12.0f;
        m.maxDecibels = 0.0f;
    });

    meter.pushConstant (0.5f); // peak and RMS -6 dB; the RMS bar shows -12 dB, its floor
    auto image = meter.render();
    // An RMS of 0.5 is -6.02 dB, and the offset takes it to -12.04 dB, just under the floor, so
    // the colour seen here is the peak bar's.
    EXPECT_EQ (image.getPixelAt (20, 195), juce::Colour (0xff78c678));
    EXPECT_EQ (image.getPixelAt (20, 99).getAlpha(), 0);

    meter.pushConstant (1.0f); // RMS 1.0 draws at -6 dB, half the bar, over a clipping peak
    image = meter.render();
    // The darker red is the RMS bar in front; the brighter red near the top is the peak bar,
    // visible where the RMS bar does not reach.
    EXPECT_EQ (image.getPixelAt (20, 195), juce::Colour (0xffd40000));
    EXPECT_EQ (image.getPixelAt (20, 5), juce::Colour (0xffff0000));
}

TEST (StereoMeterComponent, InvertedMetersRestAtUnityAndHangFromTheTop)
{
    // Inverted, the displayed level follows the window's minimum, and the bar grows as that level
    // drops.
    ShownMeter meter (50.0f, 400.0f, [] (auto& m) { m.inverted = true; });
    auto image = meter.render(); // rings rest at 1.0: no bar
    EXPECT_FLOAT_EQ (meter.displayPeak[0], 1.0f);
    EXPECT_EQ (image.getPixelAt (20, 100).getAlpha(), 0);

    meter.pushConstant (0.0f); // a minimum below 1e-10 shows as 0: a full bar
    image = meter.render();
    // Exactly 0 after a single paint: in this mode a drop from 1.0 is taken at once and not
    // smoothed by the 400 ms release.
    EXPECT_EQ (meter.displayPeak[0], 0.0f);
    EXPECT_EQ (image.getPixelAt (20, 100), juce::Colour (0xffff0000));
}
