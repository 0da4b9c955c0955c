#pragma once

#include "velk/processing/CustomAudioParameterGeneral.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::velk
{
/**
    A labelled control: one control (a slider, a scroll bar or any component), a
    name label with the parameter's name and a value label with its current value
    text, laid out in one of fourteen arrangements. The value label takes typed
    values and writes them into the parameter.

    Made with the default constructor it has no control, no parameter and no
    labels: it shows nothing and its operations do nothing. The editor base keeps
    one such instance per bound control and calls updateText on it.

    Message thread only. The control and the parameter are not owned.
*/
class SuperAudioComponent : public Component,
                            public Label::Listener,
                            public ChangeBroadcaster
{
public:
    /** Where the name and value labels go. */
    enum LabelStyle
    {
        noLabels = 0,
        nameAbove,
        nameBelow,
        valueAbove,
        valueBelow,
        nameAboveValueBelow,
        nameBelowValueAbove,
        nameLeft,
        nameRight,
        valueLeft,
        valueRight,
        nameLeftValueRight,
        nameRightValueLeft,
        nameOverControl,
        valueOverControl
    };

    /** No control, no parameter, no labels. */
    SuperAudioComponent();
    /** Labels the control (added as a child, not owned) with the parameter's name
        and value; either may be null. */
    SuperAudioComponent (Component* control, CustomAudioParameterGeneral* parameter);
    ~SuperAudioComponent() override;

    //==============================================================================
    /** Shows the parameter's current value text in the value label, unless the
        label is being edited or the text is held. Without a parameter nothing
        happens. Allocates. */
    void updateText();

    //==============================================================================
    /** The arrangement; reconfigures the labels and lays out again. Default: noLabels. */
    void setStyle (LabelStyle newStyle);
    LabelStyle getStyle() const noexcept { return style; }
    /** Largest font of the labels; default height 16. */
    void setLabelFont (const Font& newFont);
    /** Thickness of a label strip in pixels; negative (default) for 15 % of the
        component's height (vertical styles) or width (others). */
    void setLabelSize (int newSize);
    /** Gap between a strip and the control; negative (default) for 4 %. */
    void setLabelGap (int newGap);
    /** The control leaves room only on the sides that carry labels (default), or
        on both sides of the labels' axis. */
    void setReserveLabelSpace (bool shouldReserve);
    /** Full value texts with their unit (default) or the compact form. */
    void setShowUnit (bool shouldShowUnit);
    /** Largest control size in pixels; negative (default) for no limit. */
    void setMaxControlSize (int maxWidth, int maxHeight);
    /** updateText leaves the value label alone. Default: off. */
    void setHoldValueText (bool shouldHold) noexcept { holdValueText = shouldHold; }
    /** Moves the value label down by this fraction of the component's height. */
    void setValueLabelOffset (float proportionOfHeight);

    Label* getNameLabel() const noexcept { return nameLabel.get(); }
    Label* getValueLabel() const noexcept { return valueLabel.get(); }
    Component* getControl() const noexcept { return control; }
    CustomAudioParameterGeneral* getParameter() const noexcept { return parameter; }

    //==============================================================================
    void resized() override;
    void labelTextChanged (Label*) override {}
    void editorShown (Label* label, TextEditor& editor) override;
    void editorHidden (Label* label, TextEditor& editor) override;

private:
    void configureLabels();
    Rectangle<int> getThumbBand (Rectangle<int> controlBounds, bool forValueLabel) const;
    Font fontForHeight (float height) const;

    LabelStyle style = noLabels;
    Font labelFont { 16.0f };
    int labelSize = -1;
    int labelGap = -1;
    bool reserveLabelSpace = true;
    bool showUnit = true;
    int maxControlWidth = -1;
    int maxControlHeight = -1;
    bool holdValueText = false;
    float valueLabelOffset = 0.0f;
    std::unique_ptr<Label> valueLabel;
    std::unique_ptr<Label> nameLabel;
    Component* control = nullptr;
    CustomAudioParameterGeneral* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperAudioComponent)
};
} // namespace juce::velk
