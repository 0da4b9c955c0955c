#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The large text button of the update pop-up: a thin rounded outline, a centred
    caption and a dark overlay that lightens the button's look on hover and
    vanishes while pressed. It reports no clicks; its owner listens to its mouse
    events.

    Scales with its width (design width 84). Message thread.
*/
class BigButton : public juce::Component
{
public:
    BigButton();
    ~BigButton() override;

    /** Sets the overlay's opacity (0..1; values outside paint no overlay or a
        fully opaque one) and repaints. */
    void setHoverAlpha (float alpha);
    /** Replaces the caption and repaints. */
    void setButtonText (const juce::String& text);

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** Overlay opacity at rest, under the pointer and while pressed. */
    static constexpr float idleAlpha = 0.01f, hoverAlpha = 0.05f, pressedAlpha = 0.0f;

private:
    juce::Font font;
    float highlightAlpha = idleAlpha;
    juce::String buttonText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BigButton)
};
