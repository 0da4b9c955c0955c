/*
 * Draws a captioned button whose pointer state is held as one overlay opacity. Each mouse handler
 * picks one of three alphas, setHoverAlpha stores it and asks for a repaint, and paint lays the
 * overlay over outline and caption.
 */
#include "BigButton.h"

#include "resources/EmbeddedFonts.h"

BigButton::BigButton()
    : font (EmbeddedFonts::makeFont (EmbeddedFonts::Face::proxima, 14.0f, 0.04f))
{
}

BigButton::~BigButton() = default;

void BigButton::setHoverAlpha (float alpha)
{
    highlightAlpha = alpha;
    repaint();
}

void BigButton::setButtonText (const juce::String& text)
{
    buttonText = text;
    repaint();
}

void BigButton::mouseEnter (const juce::MouseEvent&) { setHoverAlpha (hoverAlpha); }
void BigButton::mouseExit (const juce::MouseEvent&)  { setHoverAlpha (idleAlpha); }
void BigButton::mouseDown (const juce::MouseEvent&)  { setHoverAlpha (pressedAlpha); }
// Releasing goes to the idle alpha even with the pointer still inside, so the hover tint waits for
// the next mouseEnter.
void BigButton::mouseUp (const juce::MouseEvent&)    { setHoverAlpha (idleAlpha); }

void BigButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = w / 84.0f;

    font.setHeight (14.0f * s);
    font.setExtraKerningFactor (0.04f * s);

    g.setColour (juce::Colour (0x80000000));
    g.drawRoundedRectangle (s, s, w - 2.0f * s, h - 2.0f * s, 2.0f * s, s);

    g.setColour (juce::Colour (0xb2000000));
    g.setFont (font);
    g.drawText (buttonText, getLocalBounds(), juce::Justification::centred, true);

    // Clamped before the narrowing to 8 bits, where an out-of-range value would wrap. The idle
    // 0.01 gives 2.55, rounded to 3 of 255.
    const auto alpha = highlightAlpha <= 0.0f   ? 0
                       : highlightAlpha >= 1.0f ? 255
                                                : juce::roundToInt (highlightAlpha * 255.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) alpha));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f * s);
}
