#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;

    /** What an editor does with the meter when it opens: lay it out at the design
        size, prepare the frames and start rendering. */
    void showMeter (Meter& meter)
    {
        meter.setSize (260, 40);
        meter.prepareFrameFifos();
        meter.startRendering();
        meter.setVisible (true);
    }
} // namespace

TEST (KalvoraAudioProcessorDisplays, SamplesPerPointSpanTheBeatsShownAcrossTheDisplayWidth)
{
    struct Case { int width; int beats; double bpm; float samplesPerPoint; };
    for (const auto c : { Case { 0, 4, 120.0, 250.0f },     // not laid out yet: taken as 384 wide
                          Case { 384, 4, 120.0, 250.0f },
                          Case { 500, 16, 60.0, 1536.0f },
                          Case { 768, 1, 120.0, 31.25f },
                          Case { 384, 0, 120.0, 10.0f },     // no editor has chosen the beats: the lower bound
                          Case { 1920, 1, 300.0, 10.0f } })  // 5 samples per point is raised to 10
    {
        ProcessorHarness harness (rate, 256);
        auto& display = harness.processor.getWaveformDisplay();
        harness.bpm = c.bpm;
        harness.processor.beatsShown = c.beats;
        display.renderWidth = c.width;
        harness.settle (256);
        EXPECT_FLOAT_EQ (display.getSamplesPerPoint(), c.samplesPerPoint)
            << c.width << " px, " << c.beats << " beats, " << c.bpm << " BPM";
    }
}

TEST (KalvoraAudioProcessorDisplays, TheMeterShowsOutputPushedBeforeAnyEditorOpened)
{
    ProcessorHarness harness (rate, 512);
    auto& meter = harness.processor.getOutputMeter();

    const auto input = ProcessorHarness::sine (4800, 1000.0, rate, 0.5f);
    const auto output = harness.process (input);
    ASSERT_NEAR (output.getMagnitude (0, 2400, 2400), 0.5f, 1.0e-3f);
    ASSERT_NEAR (output.getMagnitude (1, 2400, 2400), 0.5f, 1.0e-3f);

    showMeter (meter); // the editor opens after the blocks were pushed
    meter.handleAsyncUpdate();

    juce::Image image (juce::Image::ARGB, 260, 40, true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }

    // -6 dBFS reaches the third tick, about 160 of 194 units along both bars.
    for (const auto row : { 10, 28 })
    {
        EXPECT_EQ (image.getPixelAt (172, row).getARGB(), Meter::barColour) << row;
        EXPECT_EQ (image.getPixelAt (177, row).getARGB(), Meter::trackColour) << row;
    }
}
