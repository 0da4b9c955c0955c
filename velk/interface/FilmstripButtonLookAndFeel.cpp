/*
 * Copies one of two frames out of an image, scales it and centres it on the button. setFilmstrip
 * works out the frame size once, the two drawing overrides choose frame 0 or 1, and drawFrame does
 * the copying for both.
 */
#include "FilmstripButtonLookAndFeel.h"

namespace juce::velk
{
FilmstripButtonLookAndFeel::FilmstripButtonLookAndFeel (const Image& image, bool vertical, float newScale)
    : scale (newScale)
{
    setFilmstrip (image, vertical);
}

void FilmstripButtonLookAndFeel::setFilmstrip (const Image& image, bool vertical)
{
    filmstrip = image;
    framesVertical = vertical;
    // Integer division: a strip 65 pixels wide gives frames of 32, and the last column is never
    // drawn.
    frameWidth = vertical ? image.getWidth() : image.getWidth() / 2;
    frameHeight = vertical ? image.getHeight() / 2 : image.getHeight();
}

void FilmstripButtonLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool,
                                                       bool shouldDrawButtonAsDown)
{
    // True when the state differs from inverted, so an inverted button that is off shows frame 1.
    // Pressing forces frame 1 in either mode.
    const bool showsOn = button.getToggleState() == ! inverted;
    drawFrame (g, button, (showsOn || shouldDrawButtonAsDown) ? 1 : 0);
}

void FilmstripButtonLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool)
{
    drawFrame (g, button, (button.getToggleState() != inverted) ? 1 : 0);
}

void FilmstripButtonLookAndFeel::drawFrame (Graphics& g, const Component& button, int frame) const
{
    if (! filmstrip.isValid() || frameWidth < 1 || frameHeight < 1)
        return;

    const int w = roundToInt ((float) frameWidth * scale);
    const int h = roundToInt ((float) frameHeight * scale);
    const int sourceX = framesVertical ? 0 : frameWidth * frame;
    const int sourceY = framesVertical ? frameHeight * frame : 0;

    // A frame larger than the button gets a negative offset and stays centred.
    g.drawImage (filmstrip, (button.getWidth() - w) / 2, (button.getHeight() - h) / 2, w, h, sourceX, sourceY,
                 frameWidth, frameHeight);
}
} // namespace juce::velk
