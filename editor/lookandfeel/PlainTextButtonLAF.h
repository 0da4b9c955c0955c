#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Plain text buttons in the geometric sans at 11/12 of the button's height;
    everything else is the standard look. The font's height follows the last
    button asked for. Message thread.
*/
class PlainTextButtonLAF : public juce::LookAndFeel_V4
{
public:
    PlainTextButtonLAF();
    ~PlainTextButtonLAF() override = default;

    /** The font at buttonHeight / 12 * 11 pixels. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

private:
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE (PlainTextButtonLAF)
};
