/*
 * Times the editor's drawing work: rotary knobs and the waveform switch painted into off-screen
 * images, the decode of the background PNG, and the construction of a whole look-and-feel set.
 * Both knob benchmarks go through one template, which builds the look from the arguments passed on
 * to it and takes the knob's size in pixels from the benchmark argument.
 */
#include "editor/lookandfeel/BigKnobLAF.h"
#include "editor/lookandfeel/EditorLookAndFeelSet.h"
#include "editor/lookandfeel/MediumKnobLAF.h"
#include "editor/lookandfeel/WaveformButtonLAF.h"

#include <KalvoraBinaryData.h>
#include <benchmark/benchmark.h>

namespace
{
    // Radians clockwise from twelve o'clock: 225 to 495 degrees, a sweep of 270. The position 0.7
    // painted below lies at 1.25 + 0.7 x 1.5 = 2.3 pi, 54 degrees past the top.
    constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
    constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;

    /** One paint of a knob at a size (the glow walk dominates), message thread. */
    template <typename Look, typename... Args>
    void paintKnob (benchmark::State& state, Args... lookArguments)
    {
        // Declared first so that it is destroyed last, after the look and the slider that need
        // JUCE's GUI running.
        const juce::ScopedJuceInitialiser_GUI gui;
        Look look (lookArguments...);
        const auto size = (int) state.range (0);
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setSize (size, size);
        juce::Image image (juce::Image::ARGB, size, size, true);

        for (auto _ : state)
        {
            // Creating the context is timed too. The image is cleared only at its creation, so
            // later paints blend over earlier ones.
            juce::Graphics g (image);
            look.drawRotarySlider (g, 0, 0, size, size, 0.7f, startAngle, endAngle, knob);
        }
    }

    void mediumKnobPaint (benchmark::State& state) { paintKnob<MediumKnobLAF> (state, ChainHalf::attack, false); }
    void bigKnobPaint (benchmark::State& state) { paintKnob<BigKnobLAF> (state, ChainHalf::attack); }

    void waveformSwitchPaint (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        WaveformButtonLAF look (ChainHalf::sustain);
        juce::ToggleButton button;
        button.setSize (84, 27);
        juce::Image image (juce::Image::ARGB, 84, 27, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            look.drawToggleButton (g, button, false, false);
        }
    }

    /** What the first processor of a process pays for its background: one PNG
        decode (later processors get the cached image). */
    void backgroundDecode (benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize (juce::ImageFileFormat::loadFrom (KalvoraBinaryData::bg1_png,
                                                                       (size_t) KalvoraBinaryData::bg1_pngSize));
    }

    /** A whole set while the image is cached: ten looks and three fonts. */
    void setConstruction (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        EditorLookAndFeelSet keepsTheImageCached;

        // Each set is destroyed within its iteration, so the time covers construction and
        // destruction.
        for (auto _ : state)
            EditorLookAndFeelSet set;
    }
} // namespace

BENCHMARK (mediumKnobPaint)->Arg (48)->Arg (80)->Arg (160)->Unit (benchmark::kMicrosecond);
BENCHMARK (bigKnobPaint)->Arg (155)->Arg (310)->Unit (benchmark::kMicrosecond);
BENCHMARK (waveformSwitchPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (backgroundDecode)->Unit (benchmark::kMillisecond);
BENCHMARK (setConstruction)->Unit (benchmark::kMicrosecond);
