#pragma once

#include "NativeComboBoxLAF.h"
#include "velk/interface/FontAwesomeIcons.h"

/**
    A combo box drawn as a three-bar menu icon, fitted into the box with its
    proportions kept; its menus are those of NativeComboBoxLAF. The owner makes
    the box's text transparent. Message thread.
*/
class BurgerComboBoxLAF : public NativeComboBoxLAF,
                          public juce::velk::FontAwesomeIcons
{
public:
    BurgerComboBoxLAF() = default;
    ~BurgerComboBoxLAF() override = default;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;

private:
    JUCE_DECLARE_NON_COPYABLE (BurgerComboBoxLAF)
};
