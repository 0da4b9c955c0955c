/*
 * Measures what the meter and the waveform display cost: pushing audio blocks into them, and
 * building and painting one waveform frame. Each benchmark creates its component, prepares it for
 * 48 kHz and makes its noise before the timed loop, so only the calls inside the loop count. The
 * push benchmarks run at three block sizes.
 */
#include "editor/Meter.h"
#include "editor/WaveformDisplay.h"

#include <benchmark/benchmark.h>

namespace
{
    // The fixed seed gives the same noise in every run, so runs stay comparable; nextFloat's range
    // of 0 to 1 becomes -1 to 1.
    juce::AudioBuffer<float> noiseBlock (int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        juce::Random random (1);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        return buffer;
    }

    /** The audio thread's cost of feeding the output meter one stereo block. */
    void meterPush (benchmark::State& state)
    {
        // Declared before the meter, so JUCE's GUI set-up is still there when the meter is
        // destroyed.
        const juce::ScopedJuceInitialiser_GUI gui;
        Meter meter;
        meter.prepare (48000.0, (int) state.range (0), true);
        const auto block = noiseBlock (2, (int) state.range (0));

        for (auto _ : state)
            meter.pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);

        // Counts sample frames, not channel samples: a 512-sample stereo block adds 512.
        state.SetItemsProcessed (state.iterations() * state.range (0));
    }

    /** The audio thread's cost of feeding the waveform display one four-channel block. */
    void waveformPush (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        WaveformDisplay display;
        display.setSamplesPerPoint (250.0f);
        display.prepare (48000.0, (int) state.range (0), true);
        const auto block = noiseBlock (4, (int) state.range (0));

        for (auto _ : state)
            display.pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);

        state.SetItemsProcessed (state.iterations() * state.range (0));
    }

    /** The message thread's cost of one frame and one paint of the waveform display at its design size. */
    void waveformFrame (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        WaveformDisplay display;
        auto s = display.getSettings();
        s.sampleFifoLengthInMs = false;
        s.sampleFifoLength = 384.0;
        display.setSettings (s);
        display.setSamplesPerPoint (250.0f);
        display.prepare (48000.0, 512, true);
        display.setSize (384, 123);
        display.prepareFrameFifos();
        display.startRendering();
        display.setVisible (true);

        const auto block = noiseBlock (4, 512);
        // 200 blocks of 512 samples make 102,400; over 250 that is about 409, more than the FIFO
        // length of 384.
        for (int i = 0; i < 200; ++i)
            display.pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);

        juce::Image image (juce::Image::ARGB, 384, 123, true);
        juce::Graphics g (image);

        for (auto _ : state)
        {
            // Called directly, so the frame runs inside the timing instead of waiting for the
            // message loop.
            display.handleAsyncUpdate();
            display.paint (g);
        }

        display.stopRendering();
    }
} // namespace

BENCHMARK (meterPush)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (waveformPush)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (waveformFrame)->Unit (benchmark::kMicrosecond);
