#include "engine/KalvoraAudioProcessor.h"
#include "velk/interface/SuperAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    /** One slider per host parameter of the plug-in: about as many bound controls
        as the window, its panels, chain entries and band buttons hold together. */
    struct EveryParameterEditor
    {
        const juce::ScopedJuceInitialiser_GUI gui;

        EveryParameterEditor()
        {
            for (auto* p : processor.getParameters())
                if (auto* custom = dynamic_cast<juce::velk::CustomAudioParameterGeneral*> (p))
                    editor.addSlider (sliders.add (new juce::Slider()), custom);

            editor.updateControls ({});
        }

        KalvoraAudioProcessor processor;
        juce::OwnedArray<juce::Slider> sliders;
        juce::velk::SuperAudioProcessorEditor editor { &processor };
    };
} // namespace

/** The 50 ms poll when nothing changed: one lookup by ID per bound control. */
static void editorPollWithoutChanges (benchmark::State& state)
{
    EveryParameterEditor fixture;

    for (auto _ : state)
        fixture.editor.timerCallback();

    state.counters["controls"] = (double) fixture.sliders.size();
}
BENCHMARK (editorPollWithoutChanges)->Unit (benchmark::kMicrosecond);

/** The poll after host automation moved one parameter. */
static void editorPollWithOneChange (benchmark::State& state)
{
    EveryParameterEditor fixture;
    auto* output = fixture.processor.output;
    float value = 0.0f;

    for (auto _ : state)
    {
        value = value > 0.5f ? 0.25f : 0.75f;
        output->setValue (value);
        fixture.editor.timerCallback();
    }
}
BENCHMARK (editorPollWithOneChange)->Unit (benchmark::kMicrosecond);
