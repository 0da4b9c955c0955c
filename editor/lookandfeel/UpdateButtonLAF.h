#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The editor's update button: the embedded update icon fitted into the button's
    bounds, centred, in light grey, whatever the button's state. The button's text
    is not drawn. Message thread.
*/
class UpdateButtonLAF : public juce::LookAndFeel_V4
{
public:
    UpdateButtonLAF() = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (UpdateButtonLAF)
};
