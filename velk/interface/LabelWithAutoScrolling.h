#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::velk
{
/**
    A one-line label whose text, when wider than the component, slides to the left
    until its end shows, rests, slides back and rests again, for as long as the
    scrolling runs. A text that fits stays at its home position. Holding a mouse
    button on it speeds the slide up tenfold and shortens the rests to a tenth.

    Message thread only. Scrolling starts with the component (a 30 ms timer).
*/
class LabelWithAutoScrolling : public Component,
                               private Timer
{
public:
    LabelWithAutoScrolling();
    ~LabelWithAutoScrolling() override;

    //==============================================================================
    /** The text to show; its width follows from the font. Allocates. */
    void setText (const String& newText);
    const String& getText() const noexcept { return text; }
    /** The text's font; default height 15. */
    void setFont (const Font& newFont);
    /** Rest at each end, in seconds (0 or more). Default 1.5. */
    void setPauseSeconds (double seconds) noexcept { pauseSeconds = jmax (0.0, seconds); }
    /** Sliding time per pixel, in seconds (above 0). Default 0.02 (50 pixels per second). */
    void setSecondsPerPixel (double seconds) noexcept { secondsPerPixel = jmax (1.0e-6, seconds); }
    /** The text's x position at rest, in pixels. Default 0. */
    void setHomeOffset (int newHomeOffset);

    /** Starts or stops the slide; a stopped label goes back to its home position. */
    void setScrolling (bool shouldScroll, int intervalMilliseconds = 30);

    /** The label child that shows the text. */
    Label& getLabel() noexcept { return label; }
    /** The text's width in pixels in the current font. */
    int getTextWidth() const noexcept { return textWidth; }

    //==============================================================================
    void paint (Graphics&) override {}
    void resized() override;

    /** One step of the slide; the timer calls it. Public so that a caller can
        advance the slide itself. */
    void timerCallback() override;

private:
    void goHome();

    Label label;
    String text;
    Font font { 15.0f };
    double pauseSeconds = 1.5;
    double secondsPerPixel = 0.02;
    int64 lastStepTime = 0;
    double scrollOffset = 0.0;
    int textWidth = 0;
    int scrollState = 0;
    int homeOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelWithAutoScrolling)
};
} // namespace juce::velk
