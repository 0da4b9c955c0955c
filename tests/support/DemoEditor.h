#pragma once

#include "DemoProcessor.h"
#include "velk/interface/SuperAudioProcessorEditor.h"

/**
    A small editor on the module's editor base, bound to every parameter of a
    DemoProcessor, with a preset box and previous/next buttons as the plug-in's
    window has them. Its controls are public so that tests can drive them.
*/
class DemoEditor : public juce::velk::SuperAudioProcessorEditor
{
public:
    explicit DemoEditor (DemoProcessor& processor);
    ~DemoEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    DemoProcessor& demo;
    juce::Slider gainSlider, gainKnob, stepsSlider, frequencySlider, indexSlider;
    juce::ToggleButton enabledButton { "Enabled" };
    juce::ComboBox shapeBox;
    juce::ComboBox presetBox;
    juce::TextButton previousButton { "<" }, nextButton { ">" };
};
