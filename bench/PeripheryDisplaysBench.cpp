/*
 * Times four display components without a window: feeding the scope from the audio side, whole
 * frames of the scope and the spectrum analyzer, the rebuild of a spectrogram picture, and the
 * paint of a plot. The frame benchmarks push a block, call handleAsyncUpdate directly and then
 * paint, so all three run in sequence on one thread with no message loop in between. The noise
 * comes from fixed seeds, so every run gets the same input.
 */
#include "velk/visualisation/PlotComponent.h"
#include "velk/visualisation/SpectrogramComponent.h"
#include "velk/visualisation/SpectrumAnalyzerComponent.h"
#include "velk/visualisation/StereoScopeComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    // Fills the channels one after the other from a single generator, so left and right carry
    // different noise in the range -1 to 1.
    juce::AudioBuffer<float> stereoNoise (int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        juce::Random random (3);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        return buffer;
    }

    /** The audio thread's cost of feeding the scope one stereo block of 512, plain and decimated. */
    void scopePush (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        juce::velk::StereoScopeComponent scope (1 << 20);
        scope.setDecimationFactor ((int) state.range (0));
        scope.prepare (48000.0, 512, true);
        const auto block = stereoNoise (512);
        int pushes = 0;

        for (auto _ : state)
        {
            // The AudioBlock is only a view of the samples, so the buffer has to outlive the call;
            // one buffer serves every push.
            scope.pushStereoBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);

            // 1000 pushes of 512 are 512,000 samples per channel, below the 1 << 20 = 1,048,576
            // given to the constructor. The reset is kept out of the timing.
            if (++pushes == 1000) // keep the ring from filling up
            {
                state.PauseTiming();
                scope.resetSampleFifos();
                pushes = 0;
                state.ResumeTiming();
            }
        }

        // Counts the stereo frames pushed in, so the rates for both decimation factors refer to
        // the same input.
        state.SetItemsProcessed (state.iterations() * 512);
    }

    /** The message thread's cost of one scope frame and paint at 360 x 360. */
    void scopeFrame (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        juce::velk::StereoScopeComponent scope;
        scope.prepare (48000.0, 800, true);
        scope.setSize (360, 360);
        scope.prepareFrameFifos();
        scope.startRendering();
        scope.setVisible (true);
        // 800 samples at 48 kHz last 1/60 s, the audio that arrives during one frame of a 60 Hz
        // display.
        const auto block = stereoNoise (800);
        juce::Image image (juce::Image::ARGB, 360, 360, true);
        juce::Graphics g (image);

        for (auto _ : state)
        {
            scope.pushStereoBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
            scope.handleAsyncUpdate();
            scope.paint (g);
        }

        // Rendering ends while the scope is still whole; BenchAnalyzer does the same in its
        // destructor.
        scope.stopRendering();
    }

    // Supplies the paintSpectrum override, which draws just the spectrum line, and sets the window
    // length under test.
    class BenchAnalyzer : public juce::velk::SpectrumAnalyzerComponent
    {
    public:
        explicit BenchAnalyzer (double window) : SpectrumAnalyzerComponent (2)
        {
            setDisplayPoints (128, 20.0f, 20000.0f);
            // The settings are read, changed in one field and written back, so the others keep
            // their values.
            auto s = getSettings();
            s.sampleFifoLength = window;
            setSettings (s);
        }

        // Stopped here because once this destructor has finished, a virtual call to paintSpectrum
        // no longer reaches the override.
        ~BenchAnalyzer() override { stopRendering(); }

    protected:
        void paintSpectrum (juce::Graphics& g) override { drawSpectrumLine (g); }
    };

    /** The message thread's cost of one stereo spectrum frame (transform and paint) at 640 x 240. */
    void analyzerFrame (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        BenchAnalyzer analyzer ((double) state.range (0));
        analyzer.prepare (48000.0, 512, true);
        analyzer.setSize (640, 240);
        analyzer.prepareFrameFifos();
        analyzer.startRendering();
        analyzer.setVisible (true);
        // One frame ahead of the loop keeps any first-frame work out of the timing.
        analyzer.handleAsyncUpdate();
        const auto block = stereoNoise (512);
        juce::Image image (juce::Image::ARGB, 640, 240, true);
        juce::Graphics g (image);

        for (auto _ : state)
        {
            // Each iteration brings 512 new samples: half a window of 1024, or an eighth of one of
            // 4096.
            analyzer.pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
            analyzer.handleAsyncUpdate();
            analyzer.paint (g);
        }
    }

    /** Rebuilding a 660 x 380 spectrogram picture from 200 slices of 513 bins. */
    void spectrogramRebuild (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        // Slices are stored as channels and bins as samples; 513 bins are 1024 / 2 + 1, matching
        // the size of 1024 passed to setMagnitudes.
        juce::AudioBuffer<float> magnitudes (200, 513);
        juce::Random random (5);

        for (int s = 0; s < 200; ++s)
            for (int b = 0; b < 513; ++b)
                magnitudes.setSample (s, b, random.nextFloat());

        juce::velk::SpectrogramComponent spectrogram;
        spectrogram.setCombineSlices (state.range (0) != 0);
        spectrogram.setSize (720, 420);
        spectrogram.setMagnitudes (magnitudes, 48000.0, 1024);

        for (auto _ : state)
            spectrogram.rebuildImage();
    }

    /** Painting a 720 x 420 plot of three series of 1000 points on a log axis with grid and legend. */
    void plotPaint (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        juce::velk::PlotComponent plot;
        auto s = plot.getPlotSettings();
        // A logarithmic axis needs a lower limit above zero, here 20.
        s.xLogarithmic = true;
        s.xMin = 20.0;
        s.xMax = 20000.0;
        s.yMin = -1.5;
        s.yMax = 1.5;
        s.yGridStep = 0.5;
        s.legendNames = { "a", "b", "c" };
        plot.setPlotSettings (s);

        std::vector<float> x;
        std::vector<std::vector<float>> y (3);

        for (int i = 0; i < 1000; ++i)
        {
            // Points are evenly spaced on the log axis: i = 0 gives 20, i = 999 gives 20 x 1000 =
            // 20000, and each point is about 0.7 % above the last.
            x.push_back (20.0f * std::pow (1000.0f, (float) i / 999.0f));
            // Series k runs at k + 1 times the first one's frequency, and its peaks of 1 stay
            // inside the limits of 1.5.
            for (int k = 0; k < 3; ++k)
                y[(size_t) k].push_back (std::sin (0.01f * (float) (i * (k + 1))));
        }

        plot.setData (x, y);
        plot.setSize (720, 420);
        juce::Image image (juce::Image::ARGB, 720, 420, true);
        juce::Graphics g (image);

        for (auto _ : state)
            plot.paint (g);
    }
} // namespace

// The argument is the decimation factor, 1 for plain.
BENCHMARK (scopePush)->Arg (1)->Arg (4);
BENCHMARK (scopeFrame)->Unit (benchmark::kMicrosecond);
// The argument is the window length in samples.
BENCHMARK (analyzerFrame)->Arg (1024)->Arg (4096)->Unit (benchmark::kMicrosecond);
// 0 rebuilds with slice combining off, 1 with it on.
BENCHMARK (spectrogramRebuild)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (plotPaint)->Unit (benchmark::kMillisecond);
