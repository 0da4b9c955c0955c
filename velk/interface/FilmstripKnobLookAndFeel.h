#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::velk
{
/**
    Draws rotary sliders as one frame of a filmstrip image: numFrames frames of
    equal size, side by side or stacked.

    On a range that starts below 0 and ends above 1 the frame follows the
    fractional part of the value, so an endless knob turns round; otherwise it
    follows the slider's position. A strip without frames or without pixels
    draws nothing.
*/
class FilmstripKnobLookAndFeel : public LookAndFeel_V4
{
public:
    FilmstripKnobLookAndFeel() = default;
    /** See setFilmstrip. */
    FilmstripKnobLookAndFeel (const Image& filmstrip, int numFrames, bool framesVertical, float scale = 1.0f);

    /** Takes a strip of numFrames frames; one frame is the image's width (or
        height, when stacked) divided by numFrames. Message thread. */
    void setFilmstrip (const Image& filmstrip, int numFrames, bool framesVertical);
    /** Drawing size of a frame relative to its size in the image. */
    void setScale (float newScale) noexcept { scale = newScale; }

    /** The frame drawn for a slider at a position proportion 0 .. 1, or -1 when the
        strip has no frames. */
    int getFrameIndex (const Slider& slider, float sliderPosProportional) const noexcept;

    void drawRotarySlider (Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, Slider& slider) override;

private:
    Image filmstrip;
    int numFrames = 0;
    int frameWidth = 0, frameHeight = 0;
    float scale = 1.0f;
    bool framesVertical = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripKnobLookAndFeel)
};
} // namespace juce::velk
