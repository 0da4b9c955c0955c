#pragma once

#include "velk/interface/FontAwesomeIcons.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The update pop-up's opt-out check box: a thin rounded square, with the icon
    font's check mark inside while the box is ticked. Hover and press look the
    same as rest. Scales with the button's width (design size 16). Message thread.
*/
class DontAskLAF : public juce::LookAndFeel_V4, public juce::velk::FontAwesomeIcons
{
public:
    DontAskLAF() = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** Draws the check mark (U+F00C) centred in the area, its font as high as
        the area is wide, in black at alpha 0.5. */
    void drawCheckGlyph (juce::Graphics& g, juce::Rectangle<int> area);

private:
    JUCE_DECLARE_NON_COPYABLE (DontAskLAF)
};
