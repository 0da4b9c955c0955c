#pragma once

#include "velk/processing/CustomAudioParameterGeneral.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KalvoraAudioProcessor;

/**
    The label under a knob. At rest it shows the knob's caption; while the
    pointer is over the knob, and while the knob is dragged or wheeled, it
    cross-fades to the parameter's value and unit. A double-click on the label
    opens a text editor holding the editable number (thousands written out, so
    "2.52 kHz" opens as "2520"); Return or a loss of focus parses the typed text by
    the parameter's kind, clamps it to the range and writes it to the parameter
    with host notification, and Escape writes nothing.

    The label holds no parameter state and never binds the knob: its owner binds
    the knob and hands the knob's mouse events to the label's mouse handlers.
    Typed text that leaves no number writes nothing; on Bool and Choice parameters
    typed text is ignored.

    Message thread only. The parameter and the knob must outlive the label.
*/
class FlatLabel : public juce::Label,
                  public juce::Label::Listener
{
public:
    /** processor is kept but not used and may be null; parameter and knob must
        not be null. compact selects the font ratio: 11/15 of the height when
        true, 14/20 when false. */
    FlatLabel (KalvoraAudioProcessor* processor, juce::velk::CustomAudioParameterGeneral* parameter,
               const juce::String& caption, juce::Slider* knob, bool compact);
    ~FlatLabel() override;

    //==============================================================================
    /** The knob's events (the owner forwards them) and double-clicks on the label
        itself. Only events whose component is the knob or one of the label's own
        parts are acted on. */
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void resized() override;

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;

    //==============================================================================
    /** Fades the value out and the caption in. */
    void fadeToCaption();
    /** Sets the value text from the parameter: at most 10 characters of the
        value, then a blank and at most three letters of the unit (no unit after
        a text holding "OFF"). */
    void refreshValueText();
    /** Fills the open value editor with the editable number of the parameter's
        current value and selects it. Does nothing while no editor is open. */
    void prepareEditorText();

    /** Fade duration of the caption and value cross-fades, in milliseconds. */
    static constexpr int fadeMs = 150;

private:
    class ValueLabel;

    void fadeIn (juce::Component& component, int milliseconds);
    void fadeOut (juce::Component& component, int milliseconds);
    bool isOwnPart (const juce::Component* component) const noexcept;
    void applyTypedText (const juce::String& typed);
    void writeNormalised (float normalisedValue);

    KalvoraAudioProcessor* processor;
    std::unique_ptr<juce::Label> captionLabel;
    std::unique_ptr<ValueLabel> valueLabel;
    juce::Font font;
    juce::String caption;
    juce::velk::CustomAudioParameterGeneral* parameter;
    juce::Slider* knob = nullptr;
    juce::ComponentAnimator animator;
    bool compact;
    juce::NormalisableRange<float> floatRange;
    juce::NormalisableRange<float> intRange;
    juce::NormalisableRange<double> logRange;
    bool isFloat = false, isInt = false, isDoubleLog = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatLabel)
};
