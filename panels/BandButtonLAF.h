#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The look of an EQ band button's number button: a rounded tinted strip, dark
    when lit, shown while unlit only under the mouse or while pressed, with the
    band's number near its top.

    Scales from the button's size (design size 28 x 66). Message thread.
*/
class BandButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit BandButtonLAF (bool isAttack);
    ~BandButtonLAF() override = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColourToUse,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** The number's font: 14 at a height of 28, scaled with the height. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    const juce::Colour backgroundColour;

private:
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE (BandButtonLAF)
};
