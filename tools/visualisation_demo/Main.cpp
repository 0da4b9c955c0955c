// kalvora_visualisation_demo: renders the module's periphery displays (spectrum
// analyser, stereo scope, spectrogram, plot, context help and a titled layout
// section) with generated signals into PNG files, so a person can look at them.
// Needs no display.

#include "velk/dsp/FFT.h"
#include "velk/files/SafeRelativePath.h"
#include "velk/interface/InteractiveHelpComponent.h"
#include "velk/interface/SuperPluginLayoutComponent.h"
#include "velk/visualisation/PlotComponent.h"
#include "velk/visualisation/SpectrogramComponent.h"
#include "velk/visualisation/SpectrumAnalyzerComponent.h"
#include "velk/visualisation/StereoScopeComponent.h"

#include <cmath>
#include <iostream>

namespace
{
    // The signal generators and the displays they feed share this rate, so a partial generated at
    // 220 Hz also belongs at 220 Hz on a display's axis. Change it here rather than in a single
    // renderer.
    constexpr double sampleRate = 48000.0;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // A FileOutputStream on an existing file writes after its present content, so without this
        // deletion a second run would append the new PNG behind the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // The encoder runs only when the stream opened; either failure gives the same message and
        // a false result.
        const auto ok = out.openedOk() && png.writeImageToStream (image, out);
        std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << '\n';
        return ok;
    }

    // Paints the component and its children into an image in memory, so no window is needed. The
    // component must have its size already, as the image takes its dimensions from it. Painting
    // can also advance a display's state, so a call counts even when its image is dropped.
    juce::Image snapshot (juce::Component& c)
    {
        // The last argument clears the image to full transparency: whatever the component leaves
        // unpainted stays transparent, which onBackground() relies on.
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    /** A dark background behind a display that draws on transparency. */
    juce::Image onBackground (const juce::Image& image, juce::Colour background)
    {
        // The result has no alpha channel, so the fill must come first and the transparent parts
        // of the image then let it show through.
        juce::Image result (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (result);
        g.fillAll (background);
        g.drawImageAt (image, 0, 0);
        return result;
    }

    /** A signal rich enough to show: three partials over a little seeded noise. */
    float demoSample (int i, juce::Random& random)
    {
        // The index counts from the start of the signal, not of the block, so a caller that keeps
        // counting gets partials without phase jumps at block borders. The amplitudes add up to at
        // most 0.5 + 0.25 + 0.1 + 0.01 = 0.86, which stays below full scale.
        const auto t = i / sampleRate;
        return (float) (0.5 * std::sin (twoPi * 220.0 * t) + 0.25 * std::sin (twoPi * 1760.0 * t)
                        + 0.1 * std::sin (twoPi * 7040.0 * t))
               + 0.01f * (random.nextFloat() * 2.0f - 1.0f);
    }

    //==============================================================================
    class DemoAnalyzer : public juce::velk::SpectrumAnalyzerComponent
    {
    public:
        DemoAnalyzer() : SpectrumAnalyzerComponent (1)
        {
            setDisplayPoints (96, 20.0f, 20000.0f);
            auto s = getSettings();
            s.sampleFifoLength = 4096.0;
            setSettings (s);
        }

        // Rendering has to stop while the object is still a DemoAnalyzer: once this body has
        // ended, a virtual call no longer reaches paintSpectrum().
        ~DemoAnalyzer() override { stopRendering(); }

    protected:
        // Bars and line take their colours from the same settings, so these are switched between
        // the two drawing calls. The line gets a fill of zero alpha, which leaves the bars beneath
        // it visible.
        void paintSpectrum (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff14181e));
            drawSpectrumBars (g);
            auto s = getAnalyzerSettings();
            s.fillColour = juce::Colour (0x00000000);
            s.lineColour = juce::Colour (0xffffc040);
            setAnalyzerSettings (s);
            drawSpectrumLine (g);
            // Put back for the next paint, which draws its bars before it touches the settings;
            // otherwise they would take the line's colours.
            s.fillColour = juce::Colour (0x6080c0ff);
            s.lineColour = juce::Colour (0xffe0e0e0);
            setAnalyzerSettings (s);
        }
    };

    // Feeds 30 blocks of 512 samples, 0.32 s of signal, by hand: each round pushes a block,
    // handles the update and paints. The display is prepared, sized and started before the first
    // push.
    void renderAnalyzer (const juce::File& folder)
    {
        DemoAnalyzer analyzer;
        analyzer.prepare (sampleRate, 512, true);
        analyzer.setSize (640, 240);
        analyzer.prepareFrameFifos();
        analyzer.startRendering();
        analyzer.setVisible (true);

        // The fixed seed gives the same noise on every run, so pictures from two runs can be
        // compared.
        juce::Random random (7);
        juce::AudioBuffer<float> block (1, 512);
        int position = 0;

        for (int frame = 0; frame < 30; ++frame)
        {
            for (int i = 0; i < 512; ++i)
                block.setSample (0, i, demoSample (position++, random));

            analyzer.pushBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
            // No message loop runs in this program, so the update is called directly instead of
            // being waited for.
            analyzer.handleAsyncUpdate();
            snapshot (analyzer); // each paint is one ballistics step
        }

        // This snapshot paints once more, so the saved picture is the 31st paint, with no new
        // samples since the 30th.
        writePng (snapshot (analyzer), folder.getChildFile ("spectrum_analyzer.png"));
    }

    //==============================================================================
    void renderScope (const juce::File& folder)
    {
        juce::velk::StereoScopeComponent scope;
        scope.setDecimationFactor (2);
        scope.setFadeAmount (0.15f);
        scope.prepare (sampleRate, 512, true);
        scope.setSize (360, 360);
        scope.prepareFrameFifos();
        scope.startRendering();
        scope.setVisible (true);

        // 800 samples are 1/60 s at 48 kHz, so each round of the loop stands for one frame of a 60
        // Hz display.
        juce::AudioBuffer<float> block (2, 800);
        int position = 0;

        for (int frame = 0; frame < 40; ++frame)
        {
            for (int i = 0; i < 800; ++i, ++position)
            {
                const auto t = position / sampleRate;
                // Left and right are mixed from a mid and a side sine of the same frequency. The
                // side's phase lead of 0.9 radians opens the figure into an ellipse; without it
                // left would peak at 0.72 and right at 0.528 in step, and the trace would be a
                // straight line.
                const auto mid = 0.6 * std::sin (twoPi * 110.0 * t);
                const auto side = 0.12 * std::sin (twoPi * 110.0 * t + 0.9);
                block.setSample (0, i, (float) (mid + side));
                block.setSample (1, i, (float) (mid - 0.6 * side));
            }

            scope.pushStereoBuffer (juce::dsp::AudioBlock<const float> (block), 1.0f);
            scope.handleAsyncUpdate();
            // The image is dropped; the call is there for the paint, as in renderAnalyzer().
            snapshot (scope);
        }

        writePng (snapshot (scope), folder.getChildFile ("stereo_scope.png"));
    }

    //==============================================================================
    void renderSpectrogram (const juce::File& folder)
    {
        // A rising chirp, analysed with 1024-point Hann frames every 512 samples.
        constexpr int order = 10, size = 1 << order, hop = 512;
        const auto seconds = 2.0;
        const auto numSamples = (int) (seconds * sampleRate);
        std::vector<float> signal ((size_t) numSamples);
        double phase = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            // The pitch rises by equal ratios in equal times: 100 Hz at the start, about 1225 Hz
            // halfway and just under 15 kHz at the end.
            const auto frequency = 100.0 * std::pow (150.0, i / (double) numSamples);
            // The phase is summed step by step because the frequency changes: multiplying the
            // current frequency by the elapsed time would sweep faster than intended.
            phase += twoPi * frequency / sampleRate;
            signal[(size_t) i] = (float) (0.8 * std::sin (phase) + 0.2 * std::sin (3.0 * phase));
        }

        juce::velk::FFT fft (order);
        // Counts only frames that lie wholly inside the signal: (96000 - 1024) / 512 rounds down
        // to 185, plus one makes 186. The last starts at sample 94720 and ends at 95744, so the
        // read below stays in range.
        const auto slices = (numSamples - size) / hop + 1;
        // The buffer serves as a matrix: a channel is a time slice and a sample index is a
        // frequency bin, here 186 by 513.
        juce::AudioBuffer<float> magnitudes (slices, size / 2 + 1);
        // Twice the frame size, because the transform works in place and leaves pairs of real and
        // imaginary parts.
        std::vector<float> data (2 * size);

        for (int s = 0; s < slices; ++s)
        {
            // The previous slice's result fills this buffer, and the windowing loop overwrites
            // only its first half.
            std::fill (data.begin(), data.end(), 0.0f);

            for (int i = 0; i < size; ++i)
                data[(size_t) i] = signal[(size_t) (s * hop + i)]
                                   * (float) (0.5 - 0.5 * std::cos (twoPi * i / (size - 1)));

            fft.performRealOnlyForwardTransform (data.data(), true);

            // An unscaled transform of a Hann-windowed sine of amplitude A peaks near A * size /
            // 4: half goes to the negative frequencies and the window halves the rest. The factor
            // 4 / size undoes this, so 0.8 gives about 204.8 and reads as 0.8 again.
            for (int b = 0; b <= size / 2; ++b)
                magnitudes.setSample (s, b, std::hypot (data[(size_t) (2 * b)], data[(size_t) (2 * b + 1)]) * 4.0f / size);
        }

        juce::velk::SpectrogramComponent spectrogram;
        spectrogram.setCaptions ("Chirp, 100 Hz to 15 kHz", "Time (s)", "Frequency (kHz)", "Level (dB)");
        spectrogram.setTimeRange (0.0, seconds, 0.5);
        spectrogram.setFrequencyRange (0.0, 20000.0, 5000.0);
        spectrogram.setDecibelRange (-160.0, 0.0, 40.0);
        spectrogram.setCombineSlices (true);
        spectrogram.setSize (720, 420);
        // Rate and frame size tell which frequency a bin stands for: bins lie 48000 / 1024 =
        // 46.875 Hz apart.
        spectrogram.setMagnitudes (magnitudes, sampleRate, size);

        writePng (onBackground (snapshot (spectrogram), juce::Colours::white), folder.getChildFile ("spectrogram.png"));
    }

    //==============================================================================
    void renderPlot (const juce::File& folder)
    {
        juce::velk::PlotComponent plot;
        juce::velk::PlotSettings s;
        s.title = "Low-pass responses";
        s.xAxisLabel = "Frequency (Hz)";
        s.yAxisLabel = "Gain (dB)";
        // In the order of the rows of y below.
        s.legendNames = { "one pole, 1 kHz", "two poles, 1 kHz", "measured" };
        s.legendPosition = (int) juce::velk::LegendPosition::leftBottom;
        s.xLogarithmic = true;
        s.xMin = 20.0;
        s.xMax = 20000.0;
        s.yMin = -60.0;
        s.yMax = 6.0;
        s.yGridStep = 6.0;
        s.yGridFromZero = true;
        s.markerShape = (int) juce::velk::MarkerShape::filledCircle;
        plot.setPlotSettings (s);

        auto style = plot.getPlotStyle();
        style.markerSize = 4.0f;
        plot.setPlotStyle (style);

        std::vector<float> x;
        std::vector<std::vector<float>> y (3);

        for (int i = 0; i <= 30; ++i)
        {
            // Even steps on the logarithmic axis, ten to a decade: i = 0, 10, 20 and 30 give 20,
            // 200, 2000 and 20000 Hz.
            const auto f = 20.0 * std::pow (1000.0, i / 30.0);
            const auto ratio = f / 1000.0;
            x.push_back ((float) f);
            y[0].push_back ((float) (-10.0 * std::log10 (1.0 + ratio * ratio)));
            // Both curves pass -3 dB at 1 kHz, but this one falls twice as steeply: at 2 kHz it is
            // at -12.3 dB and the one-pole curve at -7 dB.
            y[1].push_back ((float) (-10.0 * std::log10 (1.0 + std::pow (ratio, 4.0))));
            // A measurement with a dropout: the gap breaks the line.
            y[2].push_back (i == 17 ? std::numeric_limits<float>::quiet_NaN()
                                    : (float) (-10.0 * std::log10 (1.0 + ratio * ratio) - 3.0 + std::sin (i)));
        }

        plot.setData (x, y);
        plot.setSize (720, 420);
        writePng (onBackground (snapshot (plot), juce::Colours::white), folder.getChildFile ("plot.png"));
    }

    //==============================================================================
    juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
    {
        // A made-up event with no buttons, clicks or drag; the position is relative to the given
        // component.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 0,
                                 false);
    }

    void renderHelpAndLayout (const juce::File& folder)
    {
        juce::Component editor;
        editor.setSize (560, 300);
        editor.setOpaque (true);

        struct Backdrop : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2f36)); }
        } backdrop;
        // Added first, so it lies behind the sections and the help that follow.
        editor.addAndMakeVisible (backdrop);
        backdrop.setBounds (editor.getLocalBounds());

        juce::velk::SuperPluginLayoutComponent dynamics ("Dynamics", 28), modulation ("Modulation", 28);
        juce::Slider threshold (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
            ratio (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
            rate (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        juce::ComboBox shape;
        shape.addItemList ({ "Sine", "Triangle" }, 1);
        // Item ids start at 1 here, so this selects "Triangle".
        shape.setSelectedId (2);

        for (auto* section : { &dynamics, &modulation })
            editor.addAndMakeVisible (section);

        dynamics.setBounds (20, 20, 250, 240);
        modulation.setBounds (290, 20, 250, 240);
        dynamics.addAndMakeVisible (threshold);
        dynamics.addAndMakeVisible (ratio);
        modulation.addAndMakeVisible (rate);
        modulation.addAndMakeVisible (shape);
        // Relative to the section, not the editor: the threshold slider lands at (40, 80) in the
        // picture.
        threshold.setBounds (20, 60, 100, 120);
        ratio.setBounds (130, 60, 100, 120);
        rate.setBounds (20, 60, 100, 120);
        shape.setBounds (130, 100, 100, 26);
        for (auto* panel : { &threshold, &ratio })
            dynamics.addPanel (panel);
        // A slider and a combo box have different pointer types, and the list needs a single one
        // to be deduced.
        for (auto* panel : { static_cast<juce::Component*> (&rate), static_cast<juce::Component*> (&shape) })
            modulation.addPanel (panel);

        // Declared after the controls whose addresses it receives, so it is destroyed before them.
        juce::velk::InteractiveHelpComponent help;
        editor.addAndMakeVisible (help);
        help.setBubbleMode (true);
        help.setHelpTexts ({ "Level above which the compressor starts to reduce the gain.",
                             "How strongly levels above the threshold are reduced.",
                             "Speed of the modulation in cycles per second.", "Shape of the modulation." });
        // The number is the index of the control's text in the list above, so both must be kept in
        // step.
        help.addHelpComponent (&threshold, 0);
        help.addHelpComponent (&ratio, 1);
        help.addHelpComponent (&rate, 2);
        help.addHelpComponent (&shape, 3);

        // The mouse move and the timer's expiry are both played by hand, in the order in which
        // they would occur live. The point lies inside the 100 x 120 slider.
        help.mouseMove (mouseAt (threshold, { 50.0f, 50.0f }));
        help.timerCallback (juce::velk::InteractiveHelpComponent::showTimerId);
        writePng (snapshot (editor), folder.getChildFile ("interactive_help.png"));

        // The same editor with the modulation section hidden, its panels with it.
        help.mouseMove (mouseAt (editor, { 1.0f, 1.0f }));
        // The pointer has just moved to the editor's corner, outside both sections, so the second
        // picture is not taken with it over the threshold slider.
        help.timerCallback (juce::velk::InteractiveHelpComponent::showTimerId);
        modulation.setVisible (false);
        writePng (snapshot (editor), folder.getChildFile ("layout_section_hidden.png"));
    }
} // namespace

// Exits with 0 after rendering or --help, 1 when the folder cannot be created and 2 for a wrong
// command line.
int main (int argc, char** argv)
{
    constexpr auto usage = "usage: kalvora_visualisation_demo [FOLDER]\n"
                           "  Renders the displays into six PNG files in FOLDER (created when missing;\n"
                           "  default: the current folder).\n"
                           "  --help   print this text\n";

    juce::StringArray folders;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));

        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }

        // A folder whose name starts with a dash can still be given as ./-name.
        if (arg.startsWithChar ('-'))
        {
            std::cerr << "kalvora_visualisation_demo: unknown option " << arg << "\n" << usage;
            return 2;
        }

        folders.add (arg);
    }

    // Checked after the loop, so --help still works behind several folders.
    if (folders.size() > 1)
    {
        std::cerr << "kalvora_visualisation_demo: give one folder only\n" << usage;
        return 2;
    }

    // Must outlive every component, so it is created before the first renderer and lasts until
    // main() returns.
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = folders.isEmpty() ? juce::File::getCurrentWorkingDirectory()
                                          : juce::velk::SafeRelativePath::fromCommandLine (
                                                folders[0], juce::File::getCurrentWorkingDirectory());

    // Succeeds as well when the folder already exists.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << '\n';
        return 1;
    }

    // Each renderer builds and destroys its own components and shares no data with the others, so
    // their order is free.
    renderAnalyzer (folder);
    renderScope (folder);
    renderSpectrogram (folder);
    renderPlot (folder);
    renderHelpAndLayout (folder);
    return 0;
}
