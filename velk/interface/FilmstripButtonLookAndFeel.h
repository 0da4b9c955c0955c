#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::velk
{
/**
    Draws buttons as one frame of a two-frame filmstrip image: frame 0 off,
    frame 1 on (the other way round when inverted). A text button shows frame 1
    while it is on or pressed; a toggle button shows its state. Nothing else is
    drawn, no text and no tick box. A strip without pixels draws nothing.
*/
class FilmstripButtonLookAndFeel : public LookAndFeel_V4
{
public:
    FilmstripButtonLookAndFeel() = default;
    /** See setFilmstrip. */
    FilmstripButtonLookAndFeel (const Image& filmstrip, bool framesVertical, float scale = 1.0f);

    /** Takes a strip of two frames of equal size, side by side or stacked. */
    void setFilmstrip (const Image& filmstrip, bool framesVertical);
    void setScale (float newScale) noexcept { scale = newScale; }
    /** Frame 1 shows the off state. Default: off. */
    void setInverted (bool shouldBeInverted) noexcept { inverted = shouldBeInverted; }

    void drawButtonBackground (Graphics& g, Button& button, const Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (Graphics& g, ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    /** The frame carries the whole look: no caption. */
    void drawButtonText (Graphics&, TextButton&, bool, bool) override {}
    /** The frame carries the whole look: no tick box. */
    void drawTickBox (Graphics&, Component&, float, float, float, float, bool, bool, bool, bool) override {}

private:
    void drawFrame (Graphics& g, const Component& button, int frame) const;

    Image filmstrip;
    int frameWidth = 0, frameHeight = 0;
    float scale = 1.0f;
    bool framesVertical = false;
    bool inverted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripButtonLookAndFeel)
};
} // namespace juce::velk
