#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Plain text buttons: the text alone in the geometric sans at 11/12 of the
    button's height, centred on one line over the button's whole width, without
    a box behind it. Buttons with this look may overlap (the convolution panel's
    two file buttons do) without one covering the other's text. The font's
    height follows the last button asked for. Message thread.
*/
class PlainTextButtonLAF : public juce::LookAndFeel_V4
{
public:
    PlainTextButtonLAF();
    ~PlainTextButtonLAF() override = default;

    /** The font at buttonHeight / 12 * 11 pixels. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** Draws nothing: the text stands on the panel's own background. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}

    /** The text in the button's on or off text colour (half alpha when
        disabled), centred on one line in the whole button, neither indented nor
        squeezed. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;

private:
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE (PlainTextButtonLAF)
};
