#pragma once

#include "NativeComboBoxLAF.h"

/**
    A dark rounded combo box with a small triangle that points down while the
    menu is closed and up while it is open; grey text in the geometric sans. Its
    menus are those of NativeComboBoxLAF.

    Scales with the box's height (design height 27). The label font is shared by
    every box using this object; a label keeps its own copy. Message thread.
*/
class CustomComboBoxLAF : public NativeComboBoxLAF
{
public:
    CustomComboBoxLAF();
    ~CustomComboBoxLAF() override = default;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    /** Places the label at (5 d, 1, 0.66 width, height - 2), d = height / 27,
        each rounded, left-justified. */
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

private:
    juce::Font labelFont;

    JUCE_DECLARE_NON_COPYABLE (CustomComboBoxLAF)
};
