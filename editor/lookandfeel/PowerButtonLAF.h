#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The window's power toggle: the embedded power symbol, light grey when on and
    at half alpha when off, a little lighter on hover and more while pressed. The
    button's text is not drawn.

    The stored icon is never changed: each paint fits a copy into the button's
    bounds, so a paint at any size (zero included) leaves the next paint intact.
    Message thread.
*/
class PowerButtonLAF : public juce::LookAndFeel_V4
{
public:
    PowerButtonLAF();
    ~PowerButtonLAF() override = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

private:
    const juce::Path iconPath;

    JUCE_DECLARE_NON_COPYABLE (PowerButtonLAF)
};
