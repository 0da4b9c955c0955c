#pragma once

#include "editor/FlatLabel.h"
#include "editor/StaticLabel.h"
#include "engine/KalvoraAudioProcessor.h"
#include "velk/interface/SuperAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    The common ground of the effect panels (UI_Chorus .. UI_Vibrato): a panel is
    an editor on the processor that binds its controls to the parameters of one
    chain half and keeps them in step through the editor base's 50 ms poll.

    A subclass constructor adds its controls in knob order with addKnob (the knob
    and its value label), addSwitch and addChoiceBox (each with its caption), and
    ends with finishConstruction. Its layout is data: getLayout gives the design
    boxes of every control and caption on the 429-wide frame, which resized
    applies at the current scale. Its resetToDefaults is made of resetKnobs,
    resetSwitch, resetChoiceBox and one poll (timerCallback).

    Mouse events of every nested child reach the panel; those of a knob are passed
    to that knob's value label and to no other, all others are ignored.

    The panel owns its controls and labels; the looks are borrowed from the
    processor's EditorLookAndFeelSet and are unset before the controls go.
    Message thread only; the processor outlives the panel.
*/
class EffectPanel : public juce::velk::SuperAudioProcessorEditor
{
public:
    /** The width of the design frame every box is given in. */
    static constexpr float designWidth = 429.0f;

    /** A child's place on the design frame: centre x, centre y, width and height. */
    struct Box
    {
        float centreX, centreY, width, height;
    };

    /** Where one control and its value label or caption go. A control whose
        boxes are left empty keeps a size of 0 and is never seen. */
    struct Place
    {
        Box control, caption;
    };

    /** The places of the knobs (in knob order), the switches and the choice
        boxes (each in the order they were added). */
    struct Layout
    {
        std::vector<Place> knobs, switches, choiceBoxes;
    };

    ~EffectPanel() override;

    /** Returns the panel's parameters to their starting state: each knob parameter
        to its own default, each switch parameter and choice to 0, every value told
        to the host without a change gesture, the controls moved without
        notification, then one poll. Parameters a panel does not cover keep their
        values. */
    virtual void resetToDefaults() = 0;

    /** The panel's design boxes. */
    virtual const Layout& getLayout() const = 0;
    /** Places every control and caption of the layout at the current scale; a
        panel with children of its own places them after calling this. */
    void resized() override;

    //==============================================================================
    /** Knob-to-label forwarding: an event whose component is a knob goes to the
        same handler of that knob's value label; any other event is dropped. */
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    //==============================================================================
    /** The panel's half: true for the attack chain. */
    bool isAttackHalf() const noexcept { return isAttack; }
    ChainHalf getHalf() const noexcept { return halfOf (isAttack); }
    static constexpr ChainHalf halfOf (bool attack) noexcept { return attack ? ChainHalf::attack : ChainHalf::sustain; }

    /** The knobs in knob order, and entry i's value label. */
    int getNumKnobs() const noexcept { return knobs.size(); }
    juce::Slider& getKnob (int index) const { return *knobs[index]; }
    FlatLabel& getKnobLabel (int index) const { return *knobLabels[index]; }
    juce::velk::CustomAudioParameterGeneral& getKnobParameter (int index) const { return *knobParameters[index]; }

    /** The switches and choice boxes in the order they were added, with their
        parameters and captions. */
    int getNumSwitches() const noexcept { return switches.size(); }
    juce::ToggleButton& getSwitch (int index) const { return *switches[index]; }
    juce::velk::CustomAudioParameterGeneral& getSwitchParameter (int index) const { return *switchParameters[index]; }
    StaticLabel& getSwitchCaption (int index) const { return *switchCaptions[index]; }

    int getNumChoiceBoxes() const noexcept { return choiceBoxes.size(); }
    juce::ComboBox& getChoiceBox (int index) const { return *choiceBoxes[index]; }
    juce::velk::CustomAudioParameterGeneral& getChoiceBoxParameter (int index) const { return *choiceBoxParameters[index]; }
    StaticLabel& getChoiceBoxCaption (int index) const { return *choiceBoxCaptions[index]; }

    /** A graph panel's writes of a band value (EQ, Enhancer): the plain value
        through the parameter's own normalisation (a frequency logarithmic over its
        range; a float snapped to a legal value, then through its range, so an EQ
        gain is linear over -12..12 dB and a Q skewed so that 0.707 is the middle),
        then the host is told, without a change gesture. */
    static void writeFrequency (juce::velk::CustomAudioParameterDoubleLog& parameter, double hz);
    static void writeFloat (juce::velk::CustomAudioParameterFloat& parameter, float value);

    /** The rotary travel of every knob: 1.25 pi to 2.75 pi, stopping at the ends. */
    static constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f;
    static constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;

protected:
    /** attack selects the half whose parameters the panel binds. */
    EffectPanel (KalvoraAudioProcessor& processor, bool attack);

    /** The parameters of the panel's half, and the processor's shared looks. */
    ChainParameters& getParameters() const noexcept { return processor->getChainParameters (getHalf()); }
    EditorLookAndFeelSet& getLooks() const noexcept { return processor->getLookAndFeelSet(); }

    //==============================================================================
    /** Adds the next knob in knob order: a rotary knob without text box in the
        given look, with the panel's rotary travel, bound to the parameter, and its
        value label showing the caption. */
    juce::Slider& addKnob (juce::velk::CustomAudioParameterGeneral& parameter, juce::LookAndFeel& look,
                           const juce::String& caption, bool compactLabel = true);
    /** Adds a toggle switch without text in the given look, bound to the
        parameter (it toggles on click), with a fixed caption. */
    juce::ToggleButton& addSwitch (juce::velk::CustomAudioParameterGeneral& parameter, juce::LookAndFeel& look,
                                   const juce::String& caption);
    /** Adds a combo box filled with the Choice parameter's texts and bound to it,
        with a fixed caption. */
    juce::ComboBox& addChoiceBox (juce::velk::CustomAudioParameterGeneral& parameter, juce::LookAndFeel& look,
                                  const juce::String& caption);
    /** The last step of every panel's constructor: takes the mouse events of all
        nested children and starts the parameter sync. */
    void finishConstruction();

    //==============================================================================
    /** The current scale: width over the design width. */
    float getScale() const noexcept { return (float) getWidth() / designWidth; }
    /** Places a child from its design box at the current scale. */
    void place (juce::Component& component, Box box) const;
    /** Draws a connector line between controls: the path (already scaled) with
        its corners rounded to 5 design units, stroked the given number of design
        units wide (1 unless a panel wants a finer line) with mitered joints and
        butt ends. */
    void strokeConnector (juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                          float widthInDesignUnits = 1.0f) const;
    /** Draws the frequency marks "30", "100", "300", "1k", "3k" and "10k" over a
        graph panel's curve editor (EQ, Enhancer) in the current colour: the font
        at 10 design units, each text centred in a 24 x 13 design box whose top is
        at the given design y. Leaves that font set. */
    void drawFrequencyScale (juce::Graphics& g, const juce::Font& font, float top) const;

    //==============================================================================
    /** Writes a normalised value into a parameter and tells the host, without a
        change gesture. */
    static void writeWithoutGesture (juce::velk::CustomAudioParameterGeneral& parameter, float normalisedValue);
    /** One knob's parameter to its own default without a gesture, the knob to it
        without notification. */
    void resetKnob (int index);
    /** resetKnob for every knob in knob order. */
    void resetKnobs();
    /** A switch's parameter to 0 and the switch off, without notification. */
    void resetSwitch (int index);
    /** A choice box's parameter to 0 and the box to its first item, without
        notification. */
    void resetChoiceBox (int index);

    /** The processor the panel was built for; hides the editor base's pointer of
        that name, which points at the same object. */
    KalvoraAudioProcessor* processor;
    /** The panel's half: true for the attack chain. */
    const bool isAttack;

private:
    template <typename Handler>
    void forwardToKnobLabel (const juce::MouseEvent& event, Handler&& handler);

    // Declared so that destruction runs: captions, value labels, choice boxes,
    // switches, knobs.
    juce::OwnedArray<juce::Slider> knobs;
    juce::Array<juce::velk::CustomAudioParameterGeneral*> knobParameters;
    juce::OwnedArray<juce::ToggleButton> switches;
    juce::Array<juce::velk::CustomAudioParameterGeneral*> switchParameters;
    juce::OwnedArray<juce::ComboBox> choiceBoxes;
    juce::Array<juce::velk::CustomAudioParameterGeneral*> choiceBoxParameters;
    juce::OwnedArray<FlatLabel> knobLabels;
    juce::OwnedArray<StaticLabel> switchCaptions;
    juce::OwnedArray<StaticLabel> choiceBoxCaptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanel)
};
