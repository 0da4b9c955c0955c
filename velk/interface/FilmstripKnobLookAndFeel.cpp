/*
 * Turns a slider's state into a frame number and draws that frame, scaled and centred in the
 * slider's area. setFilmstrip stores the frame size that drawRotarySlider later uses to find the
 * source rectangle.
 */
#include "FilmstripKnobLookAndFeel.h"

namespace juce::velk
{
FilmstripKnobLookAndFeel::FilmstripKnobLookAndFeel (const Image& image, int frames, bool vertical, float newScale)
    : scale (newScale)
{
    setFilmstrip (image, frames, vertical);
}

void FilmstripKnobLookAndFeel::setFilmstrip (const Image& image, int frames, bool vertical)
{
    filmstrip = image;
    framesVertical = vertical;
    // A negative count becomes 0, which skips the divisions below and makes getFrameIndex return
    // -1.
    numFrames = jmax (0, frames);
    frameWidth = numFrames > 0 && ! vertical ? image.getWidth() / numFrames : image.getWidth();
    frameHeight = numFrames > 0 && vertical ? image.getHeight() / numFrames : image.getHeight();
}

int FilmstripKnobLookAndFeel::getFrameIndex (const Slider& slider, float sliderPosProportional) const noexcept
{
    if (numFrames < 1)
        return -1;

    auto proportion = (double) sliderPosProportional;

    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 1.0)
    {
        const auto value = slider.getValue();
        // trunc rounds towards zero, so negative values leave a negative rest: -2.25 gives -0.25,
        // then 0.75 after adding 1. With 101 frames that is frame 75.
        proportion = value - std::trunc (value);

        if (proportion < 0.0)
            proportion += 1.0;
    }

    // Rounding a NaN or an infinity to int has no defined result, so such a position falls back to
    // frame 0.
    if (! std::isfinite (proportion))
        proportion = 0.0;

    return jlimit (0, numFrames - 1, roundToInt ((double) (numFrames - 1) * proportion));
}

void FilmstripKnobLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float, float, Slider& slider)
{
    const int frame = getFrameIndex (slider, sliderPosProportional);

    if (frame < 0 || ! filmstrip.isValid() || frameWidth < 1 || frameHeight < 1)
        return;

    const int w = roundToInt ((float) frameWidth * scale);
    const int h = roundToInt ((float) frameHeight * scale);
    const int sourceX = framesVertical ? 0 : frameWidth * frame;
    const int sourceY = framesVertical ? frameHeight * frame : 0;

    g.drawImage (filmstrip, x + (width - w) / 2, y + (height - h) / 2, w, h, sourceX, sourceY, frameWidth,
                 frameHeight);
}
} // namespace juce::velk
