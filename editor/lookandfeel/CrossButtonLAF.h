#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The small remove cross of a chain entry: two white strokes at half alpha,
    the same in every state. Scales with the button's width (design width 16).
    Message thread; no state.
*/
class CrossButtonLAF : public juce::LookAndFeel_V4
{
public:
    CrossButtonLAF() = default;
    ~CrossButtonLAF() override = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (CrossButtonLAF)
};
