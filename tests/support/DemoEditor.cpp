/*
 * Ties a set of controls to a DemoProcessor's parameters through the editor base class. The
 * constructor does all the wiring, then sets the size, which runs the layout, and starts the
 * parameter sync last. Clicks arrive in buttonClicked, which handles the two preset buttons and
 * passes other buttons to the base class.
 */
#include "DemoEditor.h"

DemoEditor::DemoEditor (DemoProcessor& p) : SuperAudioProcessorEditor (&p), demo (p)
{
    for (auto* slider : { &gainSlider, &stepsSlider, &frequencySlider, &indexSlider })
        slider->setSliderStyle (juce::Slider::LinearHorizontal);

    gainKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);

    addSlider (&gainSlider, demo.gain);
    // A second control on the parameter gainSlider already has, so one value drives both.
    addSlider (&gainKnob, demo.gain);
    addSlider (&stepsSlider, demo.steps);
    addSlider (&frequencySlider, demo.frequency);
    addSlider (&indexSlider, demo.index);
    addButton (&enabledButton, demo.enabled);
    addComboBox (&shapeBox, demo.shape);

    addAndMakeVisible (presetBox);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);
    // These two buttons stand for no parameter, so the editor itself listens to them and the
    // destructor removes it again.
    previousButton.addListener (this);
    nextButton.addListener (this);
    setPresetMenuItemNames ("Save", "Save As...", "Delete...");
    setPresetComboBox (&presetBox);

    setSize (400, 300);
    startParameterSync();
}

DemoEditor::~DemoEditor()
{
    previousButton.removeListener (this);
    nextButton.removeListener (this);
}

void DemoEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey);
}

void DemoEditor::resized()
{
    auto area = getLocalBounds().reduced (10);
    auto top = area.removeFromTop (30);
    previousButton.setBounds (top.removeFromLeft (30));
    nextButton.setBounds (top.removeFromRight (30));
    presetBox.setBounds (top.reduced (5, 0));

    for (auto* c : std::initializer_list<juce::Component*> { &gainSlider, &stepsSlider, &frequencySlider, &indexSlider,
                                                             &enabledButton, &shapeBox })
        c->setBounds (area.removeFromTop (30));

    // At 400 x 300, the margins leave 380 x 280; the top row and six rows of 30 take 210, so the
    // knob gets 60 x 70.
    gainKnob.setBounds (area.removeFromLeft (60));
}

void DemoEditor::buttonClicked (juce::Button* button)
{
    if (button == &previousButton)
        selectPreviousPreset();
    else if (button == &nextButton)
        selectNextPreset();
    else
        SuperAudioProcessorEditor::buttonClicked (button);
}
