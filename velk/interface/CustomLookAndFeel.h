#pragma once

#include "CustomLookAndFeelGeneral.h"

namespace juce::velk
{
/**
    The module's general look-and-feel: draws the N-way switch as a column of
    radio boxes, can word-wrap label texts, and draws toggle buttons with their
    tick box at the left (or centred when the button has no text).
*/
class CustomLookAndFeel : public LookAndFeel_V4,
                          public CustomLookAndFeelGeneral
{
public:
    CustomLookAndFeel();

    /** Labels drawn with drawWrappedText instead of fitted text. Default: off. */
    void setWrapLabelText (bool shouldWrap) noexcept { wrapLabelText = shouldWrap; }
    bool getWrapLabelText() const noexcept { return wrapLabelText; }

    //==============================================================================
    void drawSwitchNComponent (Graphics& g, SwitchNComponent& component) override;
    void drawLabel (Graphics& g, Label& label) override;
    void drawToggleButton (Graphics& g, ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    Slider::SliderLayout getSliderLayout (Slider& slider) override;

private:
    bool wrapLabelText = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
} // namespace juce::velk
