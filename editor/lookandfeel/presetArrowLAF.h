#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A left or right caret from the icon font, for the previous and next buttons
    of the preset and impulse boxes: light grey, lighter on hover and more while
    pressed.

    The glyph is 1.2 times the button's width high, centred. Message thread;
    immutable after construction.
*/
class presetArrowLAF : public juce::LookAndFeel_V4
{
public:
    /** pointsLeft chooses the left caret (U+F0D9) over the right one (U+F0DA). */
    explicit presetArrowLAF (bool pointsLeft);
    ~presetArrowLAF() override = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** Draws one icon-font glyph centred in area, in the arrow colour for the
        given hover and press state. */
    void drawGlyph (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<int> area, bool highlighted,
                    bool down) const;

    juce::juce_wchar getGlyph() const noexcept { return glyph; }

    static constexpr juce::juce_wchar leftCaret = 0xf0d9, rightCaret = 0xf0da;

private:
    const juce::Colour arrowColour { 0xffbababc };
    const juce::juce_wchar glyph;

    JUCE_DECLARE_NON_COPYABLE (presetArrowLAF)
};
