/*
 * Holds the shared machinery of the effect panels: creating bound controls, laying them out,
 * resetting them and passing mouse events on. Each add method appends to parallel arrays, so one
 * index finds a control, its parameter and its label or caption, and the layout, the resets and
 * the forwarding rely on that. A subclass adds its controls first and then calls
 * finishConstruction; resized later matches them by index with the boxes from getLayout. Resets
 * write the parameter and then move the control silently, so the change does not come back as a
 * user edit.
 */
#include "EffectPanel.h"

#include "ScaledCentredBounds.h"

EffectPanel::EffectPanel (KalvoraAudioProcessor& processorToEdit, bool attack)
    : SuperAudioProcessorEditor (&processorToEdit),
      processor (&processorToEdit),
      isAttack (attack)
{
}

EffectPanel::~EffectPanel()
{
    // The looks belong to the processor and outlive the panel.
    for (auto* knob : knobs)
        knob->setLookAndFeel (nullptr);

    for (auto* button : switches)
        button->setLookAndFeel (nullptr);

    for (auto* box : choiceBoxes)
        box->setLookAndFeel (nullptr);

    removeMouseListener (this);
}

//==============================================================================
juce::Slider& EffectPanel::addKnob (juce::velk::CustomAudioParameterGeneral& parameter, juce::LookAndFeel& look,
                                    const juce::String& caption, bool compactLabel)
{
    // The knob, its parameter and its label must be added together: skipping one would shift the
    // index for every later knob.
    auto* knob = knobs.add (new juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox));
    knobParameters.add (&parameter);
    knob->setLookAndFeel (&look);
    addAndMakeVisible (knob);
    // The travel is 1.5 pi, or 270 degrees, and its middle, 2 pi, points straight up.
    knob->setRotaryParameters (rotaryStart, rotaryEnd, true);
    addSlider (knob, &parameter);

    // The label is given the knob's pointer, which is why the labels are destroyed before the
    // knobs.
    addAndMakeVisible (knobLabels.add (new FlatLabel (processor, &parameter, caption, knob, compactLabel)));
    return *knob;
}

juce::ToggleButton& EffectPanel::addSwitch (juce::velk::CustomAudioParameterGeneral& parameter,
                                            juce::LookAndFeel& look, const juce::String& caption)
{
    auto* button = switches.add (new juce::ToggleButton());
    switchParameters.add (&parameter);
    addAndMakeVisible (button);
    button->setLookAndFeel (&look);
    addButton (button, &parameter);

    addAndMakeVisible (switchCaptions.add (new StaticLabel (caption)));
    return *button;
}

juce::ComboBox& EffectPanel::addChoiceBox (juce::velk::CustomAudioParameterGeneral& parameter,
                                           juce::LookAndFeel& look, const juce::String& caption)
{
    auto* box = choiceBoxes.add (new juce::ComboBox());
    choiceBoxParameters.add (&parameter);
    addAndMakeVisible (box);
    box->setLookAndFeel (&look);
    addComboBox (box, &parameter);

    addAndMakeVisible (choiceBoxCaptions.add (new StaticLabel (caption)));
    return *box;
}

void EffectPanel::finishConstruction()
{
    // The true includes nested children. Without it, events on a knob would stay with the knob and
    // its label would never hear of them.
    addMouseListener (this, true);
    startParameterSync();
}

//==============================================================================
void EffectPanel::place (juce::Component& component, Box box) const
{
    setScaledCentredBounds (component, box.centreX, box.centreY, box.width, box.height, getScale());
}

void EffectPanel::strokeConnector (juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                                   float widthInDesignUnits) const
{
    const auto s = getScale();
    g.setColour (colour);
    // Only the corner radius and the line width are scaled here. On a panel 858 wide the scale is
    // 2, so corners get a radius of 10 and a 1-unit line is 2 wide.
    g.strokePath (path.createPathWithRoundedCorners (5.0f * s),
                  juce::PathStrokeType (widthInDesignUnits * s, juce::PathStrokeType::mitered,
                                        juce::PathStrokeType::butt));
}

void EffectPanel::drawFrequencyScale (juce::Graphics& g, const juce::Font& font, float top) const
{
    const auto s = getScale();
    g.setFont (font.withHeight (10.0f * s));

    // The numbers are left edges, so each text is centred 12 units further right: "1k" at 241. A
    // factor of ten in frequency spans 129 or 130 units. They are fixed and do not follow the
    // curve editor's range, so a change of that range needs new numbers here.
    const std::pair<const char*, float> marks[] { { "30", 32.0f },  { "100", 99.0f }, { "300", 161.0f },
                                                  { "1k", 229.0f }, { "3k", 290.0f }, { "10k", 358.0f } };

    for (const auto& [text, x] : marks)
        g.drawText (text,
                    juce::Rectangle<int> (juce::roundToInt (x * s), juce::roundToInt (top * s),
                                          juce::roundToInt (24.0f * s), juce::roundToInt (13.0f * s)),
                    juce::Justification::centred, true);
}

void EffectPanel::resized()
{
    const auto& layout = getLayout();
    // Setting the panel's size before its controls are added trips this check, as the layout then
    // has more entries than there are controls. In a release build the jmin limits below keep the
    // indices valid, and a control without an entry keeps its old bounds.
    jassert ((int) layout.knobs.size() == knobs.size() && (int) layout.switches.size() == switches.size()
             && (int) layout.choiceBoxes.size() == choiceBoxes.size());

    for (int i = 0; i < juce::jmin ((int) layout.knobs.size(), knobs.size()); ++i)
    {
        place (*knobs[i], layout.knobs[(size_t) i].control);
        place (*knobLabels[i], layout.knobs[(size_t) i].caption);
    }

    for (int i = 0; i < juce::jmin ((int) layout.switches.size(), switches.size()); ++i)
    {
        place (*switches[i], layout.switches[(size_t) i].control);
        place (*switchCaptions[i], layout.switches[(size_t) i].caption);
    }

    for (int i = 0; i < juce::jmin ((int) layout.choiceBoxes.size(), choiceBoxes.size()); ++i)
    {
        place (*choiceBoxes[i], layout.choiceBoxes[(size_t) i].control);
        place (*choiceBoxCaptions[i], layout.choiceBoxes[(size_t) i].caption);
    }
}

//==============================================================================
void EffectPanel::writeWithoutGesture (juce::velk::CustomAudioParameterGeneral& parameter, float normalisedValue)
{
    // setValue alone changes the parameter without telling its listeners; the second call does
    // that, the host included.
    parameter.setValue (normalisedValue);
    parameter.sendValueChangedMessageToListeners (normalisedValue);
}

void EffectPanel::writeFrequency (juce::velk::CustomAudioParameterDoubleLog& parameter, double hz)
{
    writeWithoutGesture (parameter, (float) parameter.convertTo0to1 (hz));
}

void EffectPanel::writeFloat (juce::velk::CustomAudioParameterFloat& parameter, float value)
{
    // Snapping comes first, so a value out of range is held at the nearest end: with a range of
    // -12 to 12, a gain of 15 becomes 12 and is written as 1.0.
    writeWithoutGesture (parameter, parameter.getRange().convertTo0to1 (parameter.getRange().snapToLegalValue (value)));
}

void EffectPanel::resetKnob (int index)
{
    // The default is already normalised, and the knob takes the same number, so no conversion is
    // needed.
    const auto value = knobParameters[index]->getDefaultValue();
    writeWithoutGesture (*knobParameters[index], value);
    // With a notification the knob's listeners would treat the reset as a user's move and could
    // write the parameter again.
    knobs[index]->setValue ((double) value, juce::dontSendNotification);
}

void EffectPanel::resetKnobs()
{
    for (int i = 0; i < knobs.size(); ++i)
        resetKnob (i);
}

void EffectPanel::resetSwitch (int index)
{
    // Unlike a knob, a switch goes to 0 whatever its parameter's own default is.
    writeWithoutGesture (*switchParameters[index], 0.0f);
    switches[index]->setToggleState (false, juce::dontSendNotification);
}

void EffectPanel::resetChoiceBox (int index)
{
    writeWithoutGesture (*choiceBoxParameters[index], 0.0f);
    // Item ids start at 1, since 0 means no selection in a combo box, so choice 0 is id 1.
    choiceBoxes[index]->setSelectedId (1, juce::dontSendNotification);
}

//==============================================================================
template <typename Handler>
void EffectPanel::forwardToKnobLabel (const juce::MouseEvent& event, Handler&& handler)
{
    for (int i = 0; i < knobs.size(); ++i)
    {
        // Compares with the component that received the event. The value labels' own events also
        // reach the panel, but match no knob and are dropped, so a label never handles the same
        // event twice.
        if (knobs[i] == event.eventComponent)
        {
            // The event is passed on unchanged, so its position is still relative to the knob, not
            // to the label.
            handler (*knobLabels[i]);
            return;
        }
    }
}

void EffectPanel::mouseEnter (const juce::MouseEvent& event)
{
    forwardToKnobLabel (event, [&] (FlatLabel& label) { label.mouseEnter (event); });
}

void EffectPanel::mouseExit (const juce::MouseEvent& event)
{
    forwardToKnobLabel (event, [&] (FlatLabel& label) { label.mouseExit (event); });
}

void EffectPanel::mouseDrag (const juce::MouseEvent& event)
{
    forwardToKnobLabel (event, [&] (FlatLabel& label) { label.mouseDrag (event); });
}

void EffectPanel::mouseDoubleClick (const juce::MouseEvent& event)
{
    forwardToKnobLabel (event, [&] (FlatLabel& label) { label.mouseDoubleClick (event); });
}

void EffectPanel::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Component's default handler would hand the wheel move up to the parent; this override does
    // not, so a wheel move over the panel's background ends here.
    forwardToKnobLabel (event, [&] (FlatLabel& label) { label.mouseWheelMove (event, wheel); });
}
