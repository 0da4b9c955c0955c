/*
 * Paints a chain entry's button in two passes that JUCE calls in turn, the background and then the
 * name. Background corners scale with the height, while the name's size and position scale mainly
 * with the width. Selection comes from the toggle state, and the highlight and down arguments are
 * ignored in favour of the button's own state.
 */
#include "FXButtonLAF.h"

#include "resources/EmbeddedFonts.h"

FXButtonLAF::FXButtonLAF (ChainHalf h)
    : half (h),
      backgroundColour (h == ChainHalf::attack ? 0xb21a1214 : 0xb212191a),
      font (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 14.0f, 0.015f))
{
}

void FXButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto selected = button.getToggleState();

    // Selection is tested first, so a selected entry keeps its fill when the pointer leaves.
    if (! selected && button.getState() == juce::Button::buttonNormal && ! button.isMouseOverOrDragging())
        return;

    // Selected: the same hue and lightness, less saturated and fully opaque.
    g.setColour (selected ? backgroundColour.withSaturationHSL (0.2f).withAlpha (1.0f) : backgroundColour);

    const auto h = (float) button.getHeight();
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), h, 2.0f * h / 31.0f);
}

juce::Font FXButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Changes the shared font, so callers must use the returned copy and not rely on the member's
    // height.
    font.setHeight ((float) buttonHeight / 31.0f * 14.0f);
    return font;
}

void FXButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    const auto s = (float) w / 185.0f;

    // The height set from h is replaced at once by one from the width: 14 at width 185.
    g.setFont (getTextButtonFont (button, h).withHeight (14.0f * s));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The indents divide by k, which rounds to 0 on narrow buttons: keep it at
    // least 1 so any width paints.
    const auto k = juce::jmax (1, juce::roundToInt (3.1f * s));
    const auto corner = juce::jmin (w, h) / 2;
    // Integer divisions throughout. At 185 x 31, k = 3 and corner = 15, so the left indent is 2,
    // the right one 5 (2 when connected on the right), and the name starts at x = 33.
    const auto leftIndent = corner / (2 * k);
    const auto rightIndent = button.isConnectedOnRight() ? corner / (2 * k) : corner / k;
    const auto textWidth = w - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), juce::roundToInt (31.0f * s) + leftIndent, k, textWidth, h - 2 * k,
                          juce::Justification::left, 1);
}
